/*
 * Builds the payment form of a sale and keeps it in step with a controller that holds the form's
 * state. User input goes to the controller's setters; its change signal, and that of the sale's
 * view model, run refresh(), which copies the state back into the widgets. The panes are built
 * once and shown according to the payment method, while the method cards are rebuilt when their
 * list changes. Confirming, cancelling and the small dialogs are coroutines that check, after
 * waiting, that this dialog still exists. A completed sale closes the form and opens the ticket
 * dialog.
 */
#include "ui/checkout/checkout_dialog.h"

#include "core/utils/app_formatters.h"
#include "data/services/prosegur_cash_service.h"
#include "data/services/storage_service.h"
#include "ui/checkout/bancoestado_pos_dialog.h"
#include "ui/checkout/nuevo_cliente_rapido_dialog.h"
#include "ui/checkout/prosegur_cash_dialog.h"
#include "ui/checkout/terminal_dialogs.h"
#include "ui/checkout/ticket_success_dialog.h"
#include "ui/checkout/transbank_c2c_dialog.h"
#include "ui/common/fit_label.h"
#include "ui/common/flow_layout.h"
#include "ui/common/form_widgets.h"
#include "ui/common/navigator.h"
#include "ui/common/number_text.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/ui_format.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

namespace orvia {

namespace {

const QColor kPaidGreen = Theme::Emerald600;
constexpr int kSideMargin = 28; // the form's

QLabel* paneLabel(const QString& text, int px, QFont::Weight w, const QColor& c, QWidget* parent,
                  const QString& name = {}) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(px, w));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(c)));
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A wrapped notice in a dialog whose height is capped: the layout would squeeze it to one line. The
// label's own measure leaves out part of its style sheet's padding and border.
void keepWholeHeight(QLabel* l, int width) {
    constexpr int kFrame = 8;
    // An empty label gets a minimum of 0, so it does not reserve room. Otherwise the wrapped
    // height for the given width plus 8 is enforced: a text that needs 34 px gets 42.
    l->setMinimumHeight(l->text().isEmpty() ? 0 : l->heightForWidth(width) + kFrame);
}

QLabel* heading(const QString& text, QWidget* parent) {
    return paneLabel(text, 13, QFont::Bold, Theme::Navy, parent);
}

QLineEdit* paneField(const QString& name, const QString& hint, QWidget* parent) {
    return touchLineEdit(name, hint, Theme::Slate300, parent);
}

// A labelled field in a column.
QLineEdit* labelled(QVBoxLayout* col, const QString& text, const QString& name, const QString& hint,
                    QWidget* parent) {
    col->addWidget(paneLabel(text, 12, QFont::DemiBold, Theme::Slate500, parent));
    QLineEdit* e = paneField(name, hint, parent);
    col->addWidget(e);
    return e;
}

QPushButton* optionChip(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Chips are checkable by default, for choices such as the tip percentage. Chips that just
    // perform an action, such as adding an amount or filling in a text, are made non-checkable by
    // the code that creates them.
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(40);
    b->setFont(Theme::textFont(13, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                    " border-radius: 10px; padding: 4px 12px; }"
                                    "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                         .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Navy),
                              Theme::rgba(Theme::Slate300), Theme::rgba(Theme::Navy),
                              Theme::rgba(Theme::White)));
    return b;
}

QWidget* section(QWidget* parent, const QString& name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(8);
    return w;
}

QVBoxLayout* colOf(QWidget* w) {
    // The cast is unchecked, so it holds for widgets made by section(), which installs a
    // QVBoxLayout, and must not be used on others.
    return static_cast<QVBoxLayout*>(w->layout());
}

void setTextKeepingCursor(QLineEdit* e, const QString& text) {
    // setText() moves the cursor to the end, so it is skipped when nothing changed. While the user
    // types in the middle of a field, the controller stores the text and refresh() comes back with
    // the same one, which leaves the cursor alone. A differing text, such as one set by a chip, is
    // written. setText() does not emit textEdited, so this does not feed back into the controller.
    if (e->text() != text)
        e->setText(text);
}

QString cardName(const checkout::MedioCard& c) {
    // Joins the numeric code of the method and, if there is one, the gateway: code 7 with gateway
    // x would give medioCard_7_x, and without a gateway medioCard_7. The result is both the
    // button's object name and part of the key by which rebuildCards() notices a change.
    return QStringLiteral("medioCard_") + QString::number(codigoDe(c.medio)) +
           (c.gateway ? QStringLiteral("_") + *c.gateway : QString());
}

// The cheque date picker: a calendar limited to the allowed range.
class FechaChequeDialog : public ModalDialog {
public:
    FechaChequeDialog(QDate initial, QDate min, QDate max) {
        setObjectName(QStringLiteral("chequeFechaDialog"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(20, 20, 20, 16);
        auto* cal = new QCalendarWidget(this);
        cal->setObjectName(QStringLiteral("chequeCalendario"));
        cal->setMinimumDate(min);
        cal->setMaximumDate(max);
        cal->setSelectedDate(initial);
        col->addWidget(cal);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
        cancel->setObjectName(QStringLiteral("chequeFechaCancelar"));
        Theme::styleTextButton(cancel, Theme::Slate500);
        auto* ok = new QPushButton(QStringLiteral("Aceptar"), this);
        ok->setObjectName(QStringLiteral("chequeFechaAceptar"));
        Theme::styleFilledButton(ok, Theme::Navy, Theme::White);
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);
        connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
        // Accepting returns the date in a QVariant, while cancelling passes no value.
        // elegirFechaCheque() tells the two apart by whether the answer is valid.
        connect(ok, &QPushButton::clicked, this, [this, cal] { done(QVariant(cal->selectedDate())); });
    }
};

// The "$ " in front of an amount field.
void addPesoPrefix(QLineEdit* field) {
    auto* prefix = new PlainLabel(QStringLiteral("$ "), field);
    prefix->setFont(Theme::textFont(15, QFont::Bold));
    prefix->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                              .arg(Theme::rgba(Theme::Slate500)));
    // The label must take its final size before it is measured in the next two statements: its
    // height centres it within a field of MinTouch height, and its width sets the left text
    // margin, so typed digits start 4 px after the prefix's own width.
    prefix->adjustSize();
    prefix->move(12, (Theme::MinTouch - prefix->height()) / 2);
    field->setTextMargins(prefix->width() + 4, 0, 0, 0);
}

} // namespace

MedioPagoCard::MedioPagoCard(const QString& text, QWidget* parent)
    : QPushButton(plainButtonText(text), parent), m_label(text) {
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::textFont(kMaxPx, QFont::Bold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MedioPagoCard::setInk(const QColor& ink) {
    if (m_ink == ink)
        return;
    m_ink = ink;
    update();
}

QRect MedioPagoCard::textRect() const {
    // The sides leave 2 px more than the top and bottom. Both the fit test and the painting use
    // this rectangle, so they work on the same space.
    return rect().adjusted(kPadding + 2, kPadding, -(kPadding + 2), -kPadding);
}

bool MedioPagoCard::textoCompleto() const {
    // Runs the fit with the same font limits and the same two lines as paintEvent(), so the answer
    // matches what is drawn at the present size. It changes with the width of the card.
    return !FitLabel::fit(m_label, font(), textRect().width(), kMaxPx, kMinPx, 2).elided;
}

void MedioPagoCard::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The style draws the background and border with no text; the label is then painted on top,
    // sized to fit. Leaving the text in would draw it twice.
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    // Until setInk() has been given a valid colour, the button text colour of the palette is used.
    p.setPen(m_ink.isValid() ? m_ink : palette().buttonText().color());
    FitLabel::draw(&p, textRect(), m_label, font(), kMaxPx, kMinPx, 2, Qt::AlignCenter);
}

CheckoutDialog::CheckoutDialog(Shell& shell, PosViewModel& pos, std::optional<ConfigModel> config,
                               QWidget* parent)
    : ScrollingDialog(kWidth, parent), m_shell(shell),
      m_form(new CheckoutController(pos, std::move(config), shell.authViewModel(), shell.turnoViewModel(),
                                    &shell.payments(), &shell.cuentas(), &shell.kitchen(), this)) {
    setObjectName(QStringLiteral("checkoutDialog"));
    // Registers the dialog as the controller's view. The destructor takes this back, because the
    // controller may outlast the dialog.
    m_form->setView(this);
    // Closed from outside (the session ended) with money taken and no sale stored: the controller
    // stays to cancel the payment where the peer can.
    connect(this, &ModalDialog::finished, this, [this] { m_form->abandonar(); });

    buildHeader();
    buildBody();
    buildFooter();

    // The overlay is a child of the dialog but in none of its layouts, so it can cover header,
    // body and footer. Its size therefore has to be set by hand, in resizeEvent() and again in
    // refresh() when it is shown.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("checkoutOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("QWidget#checkoutOverlay { background: rgba(255,255,255,230);"
                                            " border-radius: %1px; }")
                                 .arg(Theme::DialogRadius));
    auto* ov = new QVBoxLayout(m_overlay);
    ov->setAlignment(Qt::AlignCenter);
    ov->setSpacing(10);
    ov->addWidget(new Spinner(m_overlay, 48), 0, Qt::AlignHCenter);
    auto* t1 = paneLabel(QStringLiteral("PROCESANDO VENTA..."), 20, QFont::Bold, Theme::Navy, m_overlay);
    t1->setAlignment(Qt::AlignCenter);
    ov->addWidget(t1);
    m_overlayLinea = paneLabel(QString(), 14, QFont::Normal, Theme::Slate500, m_overlay,
                               QStringLiteral("checkoutOverlayLinea"));
    m_overlayLinea->setAlignment(Qt::AlignCenter);
    ov->addWidget(m_overlayLinea);
    auto* t3 = paneLabel(QStringLiteral("Por favor espere un momento."), 13, QFont::Normal, Theme::Slate500,
                         m_overlay);
    t3->setAlignment(Qt::AlignCenter);
    ov->addWidget(t3);
    m_overlay->hide();

    // Two sources lead to the same refresh: the form's own state and the sale behind it, whose
    // changes can alter the amounts. Both connections have the dialog as receiver, so Qt drops
    // them when it is destroyed.
    connect(m_form, &CheckoutController::changed, this, &CheckoutDialog::refresh);
    connect(&pos, &PosViewModel::changed, this, &CheckoutDialog::refresh);
    // The labels were created empty and the panes all visible; this first pass fills them and
    // hides what does not apply before the dialog is shown.
    refresh();
}

CheckoutDialog::~CheckoutDialog() {
    if (m_form)
        m_form->setView(nullptr);
}

CheckoutDialog* CheckoutDialog::open(Shell& shell, PosViewModel& pos, std::optional<ConfigModel> config) {
    auto* dialog = new CheckoutDialog(shell, pos, std::move(config));
    ModalOptions options = ModalOptions::dialog(false);
    options.maxHeightFraction = kMaxHeightFraction;
    shell.navigator().modalHost()->open(dialog, options);
    return dialog;
}

void CheckoutDialog::showEvent(QShowEvent* e) {
    ScrollingDialog::showEvent(e);
    if (m_started)
        return;
    // Show events can repeat; the flag makes the loads start once per dialog.
    m_started = true;
    // Both loads start after the first frame; neither is awaited.
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The returned task is dropped on purpose: a QCoro coroutine starts running at the call
        // and goes on after its Task object is gone. The same holds for the other tasks in this
        // file that are stored in a local and marked unused.
        auto gateways = self->m_form->cargarPasarelas();
        Q_UNUSED(gateways);
        auto accounts = self->m_form->cargarCuentasCredito();
        Q_UNUSED(accounts);
    });
}

void CheckoutDialog::resizeEvent(QResizeEvent* e) {
    ScrollingDialog::resizeEvent(e);
    // The test covers a resize that arrives before the constructor has created the overlay.
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

bool CheckoutDialog::eventFilter(QObject* watched, QEvent* event) {
    // The cheque date is read-only, so a tap opens the calendar in place of a cursor. The release
    // is consumed here and does not reach the field.
    if (watched == m_chequeFecha && event->type() == QEvent::MouseButtonRelease) {
        auto t = elegirFechaCheque();
        Q_UNUSED(t);
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        // A tap on an amount or a receiver field selects its whole text.
        if (auto* e = qobject_cast<QLineEdit*>(watched); e && e != m_chequeFecha) {
            QPointer<QLineEdit> guard(e);
            // Selecting is put off until the current event is done. When focus comes from a mouse
            // press, the line edit handles the press after the focus event and places the cursor,
            // which would clear a selection made right away.
            QTimer::singleShot(0, e, [guard] {
                if (guard)
                    guard->selectAll();
            });
        }
    }
    // Focus events are observed and passed on, so the field still handles them itself.
    return ScrollingDialog::eventFilter(watched, event);
}

void CheckoutDialog::buildHeader() {
    QVBoxLayout* h = headerLayout();
    h->setContentsMargins(kSideMargin, 24, kSideMargin, 12);
    h->setSpacing(4);
    // Title, document line, caption and amount start without text, and the amount gets its colour
    // in refresh() as well, because the controller may change it along with the state.
    m_titulo = paneLabel(QString(), 22, QFont::Bold, Theme::Navy, this, QStringLiteral("checkoutTitulo"));
    m_documento =
        paneLabel(QString(), 13, QFont::Normal, Theme::Slate500, this, QStringLiteral("checkoutDocumento"));
    h->addWidget(m_titulo);
    h->addWidget(m_documento);
    h->addSpacing(8);
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("checkoutMontoBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#checkoutMontoBox { background: %1; border-radius: 16px; }")
                           .arg(Theme::rgba(Theme::Navy)));
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(20, 12, 20, 12);
    bl->setSpacing(2);
    m_leyenda =
        paneLabel(QString(), 12, QFont::DemiBold, Theme::Slate400, box, QStringLiteral("checkoutLeyenda"));
    m_leyenda->setAlignment(Qt::AlignCenter);
    m_monto = new NumberLabel(box);
    m_monto->setObjectName(QStringLiteral("checkoutMonto"));
    m_monto->setAlignment(Qt::AlignCenter);
    m_monto->setFont(Theme::displayFont(44, 1));
    bl->addWidget(m_leyenda);
    bl->addWidget(m_monto);
    h->addWidget(box);
}

// A row of chips, each writing its text into `member` of the form.
QWidget* CheckoutDialog::textChips(QWidget* parent, const QString& namePrefix,
                                   std::initializer_list<const char*> texts,
                                   void (CheckoutController::*setter)(const QString&)) {
    auto* chips = new QWidget(parent);
    auto* flow = new FlowLayout(chips);
    for (const char* t : texts) {
        // The literals hold accented letters in UTF-8 (Itaú, Degustación), so they are decoded
        // explicitly.
        const QString text = QString::fromUtf8(t);
        QPushButton* bt = optionChip(text, namePrefix + text, chips);
        bt->setCheckable(false);
        // The chip writes to the controller and not to the field beside it. The field follows when
        // the controller's change signal runs refresh(), so the controller's copy and the shown
        // text cannot drift apart.
        connect(bt, &QPushButton::clicked, this, [this, text, setter] { (m_form->*setter)(text); });
        flow->addWidget(bt);
    }
    return chips;
}

QWidget* CheckoutDialog::buildChequePane(QWidget* parent) {
    m_cheque = section(parent, QStringLiteral("chequeSection"));
    QVBoxLayout* c = colOf(m_cheque);
    c->addWidget(heading(QStringLiteral("DATOS DEL CHEQUE BANCARIO"), m_cheque));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* c1 = new QVBoxLayout;
    auto* c2 = new QVBoxLayout;
    auto* c3 = new QVBoxLayout;
    m_chequeNumero = labelled(c1, QStringLiteral("N° de Cheque / Folio *"),
                              QStringLiteral("chequeNumeroField"), QStringLiteral("Ej: 9482014"), m_cheque);
    m_chequeNumero->setInputMethodHints(Qt::ImhDigitsOnly);
    m_chequeBanco = labelled(c2, QStringLiteral("Banco Emisor *"), QStringLiteral("chequeBancoField"),
                             QStringLiteral("Ej: Banco de Chile, Santander, BCI..."), m_cheque);
    m_chequeFecha = labelled(c3, QStringLiteral("Fecha Cobro"), QStringLiteral("chequeFechaField"),
                             QStringLiteral("DD/MM/AAAA"), m_cheque);
    // Typing is blocked, so the user changes the date through the picker that eventFilter() opens,
    // which keeps it within the picker's range and in one format.
    m_chequeFecha->setReadOnly(true);
    m_chequeFecha->installEventFilter(this);
    // The stretch factors 1, 2 and 1 give the bank half of the spare width and the number and the
    // date a quarter each.
    row->addLayout(c1, 1);
    row->addLayout(c2, 2);
    row->addLayout(c3, 1);
    c->addLayout(row);
    c->addWidget(textChips(m_cheque, QStringLiteral("bancoChip_"),
                           {"Banco de Chile", "BancoEstado", "Santander", "BCI", "Scotiabank", "Itaú",
                            "Banco BICE", "Banco Security"},
                           &CheckoutController::setChequeBanco));
    c->addWidget(
        paneLabel(QStringLiteral("Práctica contable: El cheque se custodia en caja como documento valorado. "
                                 "No distorsiona el conteo físico de billetes."),
                  12, QFont::Normal, Theme::Slate500, m_cheque));
    // textEdited fires for the user's edits and not for setText(), so the values written by
    // refresh() do not come back as input.
    connect(m_chequeNumero, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_form->setChequeNumero(t); });
    connect(m_chequeBanco, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_form->setChequeBanco(t); });
    return m_cheque;
}

QWidget* CheckoutDialog::buildCortesiaPane(QWidget* parent) {
    m_cortesia = section(parent, QStringLiteral("cortesiaSection"));
    QVBoxLayout* c = colOf(m_cortesia);
    c->addWidget(heading(QStringLiteral("REGISTRO DE CONSUMO POR CORTESÍA ($0)"), m_cortesia));
    c->addWidget(
        paneLabel(QStringLiteral("Consumo 100% bonificado para el cliente ($0 recaudado). Se descontará el "
                                 "inventario e insumos de cocina normalmente, sin generar IVA ni boleta "
                                 "fiscal."),
                  12, QFont::Normal, Theme::Slate500, m_cortesia));
    m_motivo = labelled(
        c, QStringLiteral("Motivo o Autorización de Cortesía *"), QStringLiteral("motivoCortesiaField"),
        QStringLiteral("Ej: Atención de la casa, Invitación gerencia, Degustación..."), m_cortesia);
    c->addWidget(textChips(m_cortesia, QStringLiteral("motivoChip_"),
                           {"Atención de la Casa", "Invitación Gerencia", "Degustación / Muestra",
                            "Compensación Cliente", "Consumo Personal / Turno"},
                           &CheckoutController::setMotivoCortesia));
    // The field and the chips share one setter, so a chip's text can be edited further and the
    // last input wins.
    connect(m_motivo, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_form->setMotivoCortesia(t); });
    return m_cortesia;
}

QWidget* CheckoutDialog::buildPropinaPane(QWidget* parent) {
    m_propina = section(parent, QStringLiteral("propinaSection"));
    QVBoxLayout* c = colOf(m_propina);
    auto* head = new QHBoxLayout;
    head->addWidget(heading(QStringLiteral("PROPINA VOLUNTARIA (EXENTA DE IVA):"), m_propina), 1);
    m_propinaBadge =
        paneLabel(QString(), 13, QFont::Bold, kPaidGreen, m_propina, QStringLiteral("propinaBadge"));
    m_propinaBadge->setWordWrap(false);
    head->addWidget(m_propinaBadge);
    c->addLayout(head);
    auto* chips = new QWidget(m_propina);
    auto* flow = new FlowLayout(chips);
    // The value -1 marks the free-amount chip; the others are percentages. refreshPropina()
    // compares the same numbers with the controller's current percentage, so -1 has to keep this
    // meaning in both places.
    for (int p : {0, 10, 15, 20, -1}) {
        QPushButton* bt = optionChip(
            QString(), p < 0 ? QStringLiteral("propinaChipOtro") : QStringLiteral("propinaChip%1").arg(p),
            chips);
        connect(bt, &QPushButton::clicked, this, [this, p] {
            if (p < 0)
                m_form->setPropinaCustom(m_form->propinaManual());
            else
                m_form->setPropinaPorcentaje(p);
        });
        // The chip is stored with its number because its caption depends on the subtotal and is
        // written later by refreshPropina().
        m_propinaChips.append({bt, p});
        flow->addWidget(bt);
    }
    c->addWidget(chips);
    m_propinaManualRow = new QWidget(m_propina);
    auto* row = new QHBoxLayout(m_propinaManualRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* mc = new QVBoxLayout;
    m_propinaManual =
        labelled(mc, QStringLiteral("Monto de Propina Exacto"), QStringLiteral("propinaManualField"),
                 QStringLiteral("Ej: 3000"), m_propinaManualRow);
    m_propinaManual->setInputMethodHints(Qt::ImhDigitsOnly);
    addPesoPrefix(m_propinaManual);
    row->addLayout(mc, 1);
    for (int n : {1000, 2000, 3000, 5000}) {
        QPushButton* bt = optionChip(QStringLiteral("+") + money(n), QStringLiteral("propinaMas%1").arg(n),
                                     m_propinaManualRow);
        bt->setCheckable(false);
        connect(bt, &QPushButton::clicked, this,
                [this, n] { m_form->setPropinaCustom(m_form->propinaManual() + n); });
        row->addWidget(bt, 0, Qt::AlignBottom);
    }
    c->addWidget(m_propinaManualRow);
    m_propinaError =
        paneLabel(QString(), 13, QFont::DemiBold, Theme::RedDark, m_propina, QStringLiteral("propinaError"));
    c->addWidget(m_propinaError);
    connect(m_propinaManual, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_form->setPropinaTexto(t); });
    return m_propina;
}

QWidget* CheckoutDialog::buildMaquinaPane(QWidget* parent) {
    m_maquina = section(parent, QStringLiteral("maquinaSection"));
    m_maquina->setAttribute(Qt::WA_StyledBackground);
    // The selector is limited to this object name, so the border and background do not spread to
    // the labels in the pane.
    m_maquina->setStyleSheet(QStringLiteral("QWidget#maquinaSection { background: %1; border: 1px solid %2;"
                                            " border-radius: 12px; }")
                                 .arg(Theme::rgba(Theme::Amber50), Theme::rgba(Theme::Amber600)));
    colOf(m_maquina)->setContentsMargins(14, 12, 14, 12);
    colOf(m_maquina)->addWidget(heading(QStringLiteral("Cobro por Máquina de Efectivo Prosegur"), m_maquina));
    m_maquinaTexto =
        paneLabel(QString(), 13, QFont::Normal, Theme::Navy, m_maquina, QStringLiteral("maquinaTexto"));
    colOf(m_maquina)->addWidget(m_maquinaTexto);
    return m_maquina;
}

QWidget* CheckoutDialog::buildEfectivoPane(QWidget* parent) {
    m_efectivo = section(parent, QStringLiteral("efectivoSection"));
    QVBoxLayout* c = colOf(m_efectivo);
    c->addWidget(heading(QStringLiteral("Billetes Rápidos Recibidos:"), m_efectivo));
    auto* chips = new QWidget(m_efectivo);
    auto* flow = new FlowLayout(chips);
    QPushButton* exacto = optionChip(QStringLiteral("Exacto"), QStringLiteral("exactoChip"), chips);
    exacto->setCheckable(false);
    // Leaves the amount to the controller, which knows the total with the tip, so the chip needs
    // no update when the tip changes.
    connect(exacto, &QPushButton::clicked, this, [this] { m_form->exacto(); });
    flow->addWidget(exacto);
    for (double v : {1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        QPushButton* bt = optionChip(money(v), QStringLiteral("billete%1").arg(qint64(v)), chips);
        bt->setCheckable(false);
        // The chips and the typed field both end up in the controller; the field shows the outcome
        // through refresh(), and the change to give back is computed there too.
        connect(bt, &QPushButton::clicked, this, [this, v] { m_form->agregarMonto(v); });
        flow->addWidget(bt);
    }
    c->addWidget(chips);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* rc = new QVBoxLayout;
    m_recibido = labelled(rc, QStringLiteral("Monto Recibido:"), QStringLiteral("recibidoField"), QString(),
                          m_efectivo);
    m_recibido->setInputMethodHints(Qt::ImhDigitsOnly);
    // Sends the field's focus events to eventFilter(), which selects the whole text so that a new
    // amount replaces the old one.
    m_recibido->installEventFilter(this);
    addPesoPrefix(m_recibido);
    m_recibidoError = paneLabel(QString(), 13, QFont::DemiBold, Theme::RedDark, m_efectivo,
                                QStringLiteral("recibidoError"));
    rc->addWidget(m_recibidoError);
    row->addLayout(rc, 1);
    auto* vc = new QVBoxLayout;
    vc->addWidget(
        paneLabel(QStringLiteral("VUELTO A ENTREGAR:"), 12, QFont::Bold, Theme::Slate500, m_efectivo));
    m_vuelto = new NumberLabel(m_efectivo);
    m_vuelto->setObjectName(QStringLiteral("vueltoValor"));
    m_vuelto->setFont(Theme::displayFont(34, 1));
    m_vuelto->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(kPaidGreen)));
    vc->addWidget(m_vuelto);
    vc->addStretch(1);
    row->addLayout(vc, 1);
    c->addLayout(row);
    connect(m_recibido, &QLineEdit::textEdited, this, [this](const QString& t) { m_form->setRecibido(t); });
    return m_efectivo;
}

QWidget* CheckoutDialog::buildCreditoPane(QWidget* parent) {
    m_credito = section(parent, QStringLiteral("creditoSection"));
    QVBoxLayout* c = colOf(m_credito);
    auto* head = new QHBoxLayout;
    head->addWidget(heading(QStringLiteral("VENTA A CRÉDITO / FIADO / CONVENIO"), m_credito), 1);
    auto* nuevo = new QPushButton(QStringLiteral("Nuevo Cliente / Fiado"), m_credito);
    nuevo->setObjectName(QStringLiteral("nuevoClienteButton"));
    nuevo->setMinimumHeight(40);
    Theme::styleFilledButton(nuevo, Theme::Violet600, Theme::White);
    connect(nuevo, &QPushButton::clicked, this, [this] {
        auto t = _dialogNuevoClienteRapido();
        Q_UNUSED(t);
    });
    head->addWidget(nuevo);
    c->addLayout(head);
    m_cuentasSpinner = new Spinner(m_credito, 32, Theme::Violet600);
    m_cuentasSpinner->setObjectName(QStringLiteral("cuentasSpinner"));
    c->addWidget(m_cuentasSpinner, 0, Qt::AlignHCenter);
    // Holds the parts that depend on the list of accounts, so refreshCredito() can swap them as
    // one for the spinner while the accounts load. The heading and the new-client button stay
    // outside and remain usable meanwhile.
    m_creditoBody = new QWidget(m_credito);
    auto* cb = new QVBoxLayout(m_creditoBody);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(6);
    cb->addWidget(paneLabel(QStringLiteral("Seleccionar Cliente / Empresa *"), 12, QFont::DemiBold,
                            Theme::Slate500, m_creditoBody));
    m_cuenta = new QComboBox(m_creditoBody);
    m_cuenta->setObjectName(QStringLiteral("cuentaCombo"));
    m_cuenta->setMinimumHeight(Theme::MinTouch);
    m_cuenta->setPlaceholderText(QStringLiteral("Seleccionar cuenta..."));
    cb->addWidget(m_cuenta);
    m_beneficiarioBox = new QWidget(m_creditoBody);
    auto* bb = new QVBoxLayout(m_beneficiarioBox);
    bb->setContentsMargins(0, 0, 0, 0);
    bb->addWidget(paneLabel(QStringLiteral("Trabajador / Beneficiario"), 12, QFont::DemiBold, Theme::Slate500,
                            m_beneficiarioBox));
    m_beneficiario = new QComboBox(m_beneficiarioBox);
    m_beneficiario->setObjectName(QStringLiteral("beneficiarioCombo"));
    m_beneficiario->setMinimumHeight(Theme::MinTouch);
    m_beneficiario->setPlaceholderText(QStringLiteral("Opcional / Seleccionar..."));
    bb->addWidget(m_beneficiario);
    cb->addWidget(m_beneficiarioBox);
    m_cifras = new QWidget(m_creditoBody);
    auto* fr = new QHBoxLayout(m_cifras);
    fr->setContentsMargins(0, 4, 0, 0);
    // Makes one captioned figure and stores its value label in the member passed by reference, so
    // that refreshCredito() can write to it.
    auto figure = [&](const QString& caption, QLabel*& value, const QString& name, const QColor& color) {
        auto* col = new QVBoxLayout;
        col->addWidget(paneLabel(caption, 11, QFont::Bold, Theme::Slate500, m_cifras));
        value = paneLabel(QString(), 17, QFont::Bold, color, m_cifras, name);
        col->addWidget(value);
        fr->addLayout(col, 1);
    };
    figure(QStringLiteral("DEUDA ACTUAL"), m_deuda, QStringLiteral("deudaValor"), Theme::Red600);
    figure(QStringLiteral("LÍMITE TOTAL"), m_limite, QStringLiteral("limiteValor"), Theme::Navy);
    figure(QStringLiteral("CUPO DISPONIBLE"), m_cupo, QStringLiteral("cupoValor"), kPaidGreen);
    cb->addWidget(m_cifras);
    m_cupoAviso =
        paneLabel(QString(), 13, QFont::DemiBold, Theme::RedDark, m_creditoBody, QStringLiteral("cupoAviso"));
    cb->addWidget(m_cupoAviso);
    c->addWidget(m_creditoBody);
    // activated is emitted when the user picks an entry, not when code sets the index.
    // refreshCredito() sets the index on each run, so currentIndexChanged would loop back into the
    // controller. The index passed is the position in the controller's list of accounts, which the
    // combo box mirrors in the same order.
    connect(m_cuenta, &QComboBox::activated, this, [this](int index) { m_form->seleccionarCuenta(index); });
    connect(m_beneficiario, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_beneficiario->itemData(index);
        // The first entry, for no particular worker, carries no data, so its QVariant is invalid
        // and becomes an empty optional. The others carry the beneficiary's id.
        m_form->seleccionarBeneficiario(id.isValid() ? std::optional(id.toLongLong()) : std::nullopt);
    });
    return m_credito;
}

QWidget* CheckoutDialog::buildReceptorPane(QWidget* parent) {
    m_receptor = section(parent, QStringLiteral("receptorSection"));
    QVBoxLayout* c = colOf(m_receptor);
    c->addWidget(heading(QStringLiteral("DATOS TRIBUTARIOS DEL CLIENTE (RECEPTOR)"), m_receptor));
    auto* r1 = new QHBoxLayout;
    auto* a = new QVBoxLayout;
    auto* bcol = new QVBoxLayout;
    m_rut = labelled(a, QStringLiteral("RUT Empresa (11111111-1) *"), QStringLiteral("receptorRut"),
                     QStringLiteral("76123456-K"), m_receptor);
    a->addWidget(paneLabel(QStringLiteral("Sin puntos y con guión (ej: 76123456-K)"), 11, QFont::Normal,
                           Theme::Slate500, m_receptor));
    m_razon = labelled(bcol, QStringLiteral("Razón Social *"), QStringLiteral("receptorRazonSocial"),
                       QStringLiteral("Ej: Empresa SpA"), m_receptor);
    bcol->addStretch(1);
    r1->addLayout(a, 1);
    r1->addLayout(bcol, 1);
    c->addLayout(r1);
    auto* r2 = new QHBoxLayout;
    auto* g = new QVBoxLayout;
    auto* d = new QVBoxLayout;
    m_giro = labelled(g, QStringLiteral("Giro Comercial *"), QStringLiteral("receptorGiro"),
                      QStringLiteral("Ej: Servicios Tecnológicos"), m_receptor);
    m_direccion = labelled(d, QStringLiteral("Dirección Fiscal *"), QStringLiteral("receptorDireccion"),
                           QStringLiteral("Ej: Av. Providencia 1234"), m_receptor);
    r2->addLayout(g, 1);
    r2->addLayout(d, 1);
    c->addLayout(r2);
    auto* r3 = new QHBoxLayout;
    auto* co = new QVBoxLayout;
    auto* ma = new QVBoxLayout;
    m_comuna = labelled(co, QStringLiteral("Comuna *"), QStringLiteral("receptorComuna"),
                        QStringLiteral("Ej: Providencia"), m_receptor);
    m_correo = labelled(ma, QStringLiteral("Correo para Envío de DTE"), QStringLiteral("receptorCorreo"),
                        QStringLiteral("facturacion@empresa.cl"), m_receptor);
    m_correo->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    r3->addLayout(co, 1);
    r3->addLayout(ma, 1);
    c->addLayout(r3);
    // All six receiver fields get the select-on-focus behaviour of eventFilter().
    for (QLineEdit* e : {m_rut, m_razon, m_giro, m_direccion, m_comuna, m_correo})
        e->installEventFilter(this);
    // The setters share one signature, so a member pointer is enough to join each field to its
    // own. A new receiver field needs a line here and one in refresh(), or it would not be stored
    // or not be restored.
    auto bind = [this](QLineEdit* e, void (CheckoutController::*setter)(const QString&)) {
        connect(e, &QLineEdit::textEdited, this, [this, setter](const QString& t) { (m_form->*setter)(t); });
    };
    bind(m_rut, &CheckoutController::setRut);
    bind(m_razon, &CheckoutController::setRazonSocial);
    bind(m_giro, &CheckoutController::setGiro);
    bind(m_direccion, &CheckoutController::setDireccion);
    bind(m_comuna, &CheckoutController::setComuna);
    bind(m_correo, &CheckoutController::setCorreo);
    // Formatting waits for Enter and does not happen while typing, since rewriting a half-typed
    // number would move the cursor.
    connect(m_rut, &QLineEdit::returnPressed, this, [this] { m_form->formatearRut(); });
    return m_receptor;
}

void CheckoutDialog::buildBody() {
    QVBoxLayout* b = bodyLayout();
    b->setContentsMargins(kSideMargin, 8, kSideMargin, 8);
    b->setSpacing(6);
    // First in the form: the form scrolls back to it when it comes up.
    m_sinConfirmar = paneLabel(QString(), 14, QFont::Bold, Theme::Amber700, body(),
                               QStringLiteral("checkoutVentaSinConfirmar"));
    m_sinConfirmar->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %1;"
                                                 " border-radius: 10px; padding: 10px;")
                                      .arg(Theme::rgba(Theme::Amber700), Theme::rgba(Theme::Amber50)));
    // Starts hidden explicitly: refresh() uses isHidden() to notice the moment this notice first
    // appears.
    m_sinConfirmar->hide();
    b->addWidget(m_sinConfirmar);
    QWidget* parent = body();

    b->addWidget(heading(QStringLiteral("SELECCIONA MEDIO DE PAGO:"), parent));
    m_cards = new QWidget(parent);
    m_cards->setObjectName(QStringLiteral("medioCards"));
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(8);
    b->addWidget(m_cards);
    m_aviso = paneLabel(QString(), 13, QFont::DemiBold, Theme::Blue600, parent,
                        QStringLiteral("checkoutAvisoTerminal"));
    b->addWidget(m_aviso);
    m_pagoAprobado =
        paneLabel(QString(), 14, QFont::Bold, kPaidGreen, parent, QStringLiteral("checkoutPagoAprobado"));
    m_pagoAprobado->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %1;"
                                                 " border-radius: 10px; padding: 10px;")
                                      .arg(Theme::rgba(kPaidGreen), Theme::rgba(Theme::Emerald50)));
    b->addWidget(m_pagoAprobado);

    // The panes are added in a fixed order whatever the method is. refresh() shows those that
    // apply, and the hidden ones take no room in the layout.
    b->addWidget(buildChequePane(parent));

    b->addWidget(buildCortesiaPane(parent));

    b->addWidget(buildPropinaPane(parent));

    b->addWidget(buildMaquinaPane(parent));

    b->addWidget(buildEfectivoPane(parent));

    b->addWidget(buildCreditoPane(parent));

    b->addWidget(buildReceptorPane(parent));
}

void CheckoutDialog::buildFooter() {
    QVBoxLayout* f = footerLayout();
    f->setContentsMargins(28, 12, 28, 20);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("checkoutCancel"));
    m_cancel->setMinimumHeight(Theme::ButtonHeight);
    Theme::styleTextButton(m_cancel, Theme::Slate500);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        auto t = cancelar();
        Q_UNUSED(t);
    });
    row->addWidget(m_cancel);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("checkoutConfirm"));
    m_confirm->setMinimumHeight(Theme::ButtonHeight + 4);
    m_confirm->setFont(Theme::textFont(16, QFont::Bold));
    // The button has a layout of its own to centre a spinner inside it. refresh() clears the text
    // while the spinner is visible, so the two do not overlap.
    auto* cl = new QHBoxLayout(m_confirm);
    cl->setAlignment(Qt::AlignCenter);
    m_confirmSpinner = new Spinner(m_confirm, 22, Theme::White, 3);
    cl->addWidget(m_confirmSpinner);
    // The outcome is dealt with inside the coroutine, so the click handler has nothing to wait
    // for.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        auto t = _completarVenta();
        Q_UNUSED(t);
    });
    row->addWidget(m_confirm, 1);
    f->addLayout(row);
}

void CheckoutDialog::rebuildCards() {
    const QList<checkout::MedioCard> cards = m_form->tarjetas();
    QString key;
    // The key strings together the name and label of the cards in list order. An equal key means
    // the present buttons can stay, so the frequent calls from refresh() do not destroy and
    // recreate them; refreshCards() then updates just their colours.
    for (const checkout::MedioCard& c : cards)
        key += cardName(c) + c.label + QLatin1Char('|');
    if (key == m_cardsKey)
        return;
    m_cardsKey = key;
    // Emptied before the buttons are deleted, because the list holds plain pointers to them.
    m_cardButtons.clear();
    while (QLayoutItem* item = m_cardsLayout->takeAt(0)) {
        if (QLayout* l = item->layout()) {
            // A layout does not own the widgets placed in it, so deleting the row alone would
            // leave its buttons on screen as children of m_cards. For a stretch item widget() is
            // null, and deleting null does nothing.
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    for (int r = 1; r <= 2; ++r) {
        QList<checkout::MedioCard> inRow;
        for (const checkout::MedioCard& c : cards)
            if (c.row == r)
                inRow.append(c);
        // Both divisions round up, to spread the cards evenly over as few lines as needed. If
        // kCardsPerLine were 4, five cards would give (5 + 3) / 4 = 2 lines and (5 + 1) / 2 = 3
        // per line, so 3 and 2 instead of 4 and 1; the last line then gets one stretch. An empty
        // row gives 0 for both, and the loop below does not run, so there is no division by zero.
        const int lines = (int(inRow.size()) + kCardsPerLine - 1) / kCardsPerLine;
        const int perLine = lines > 0 ? (int(inRow.size()) + lines - 1) / lines : 0;
        QHBoxLayout* line = nullptr;
        for (int i = 0; i < inRow.size(); ++i) {
            if (i % perLine == 0) {
                line = new QHBoxLayout;
                line->setSpacing(8);
                m_cardsLayout->addLayout(line);
            }
            const checkout::MedioCard& c = inRow[i];
            auto* bt = new MedioPagoCard(c.label, m_cards);
            bt->setObjectName(cardName(c));
            connect(bt, &QPushButton::clicked, this,
                    [this, c] { m_form->seleccionarMedio(c.medio, c.gateway); });
            line->addWidget(bt, 1);
            m_cardButtons.append({bt, c});
        }
        // A short last line keeps the width of the cards above it.
        if (line && lines > 1)
            for (int i = int(inRow.size()); i < lines * perLine; ++i)
                line->addStretch(1);
    }
}

void CheckoutDialog::refresh() {
    // Data flows one way here, from the controller to the widgets. Calling a setter of the
    // controller from this method could raise its change signal again and re-enter it.
    CheckoutController* f = m_form;
    const MedioPago medio = f->medioPago();

    m_titulo->setText(f->titulo());
    m_documento->setText(f->lineaDocumento());
    m_leyenda->setText(f->leyendaMonto());
    m_monto->setText(f->montoTexto());
    m_monto->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(f->montoColor())));

    refreshCards(medio);
    const auto aviso = f->avisoTerminal();
    m_aviso->setVisible(bool(aviso));
    m_aviso->setText(aviso.value_or(QString()));

    const bool pendiente = bool(f->pagoAprobado());
    m_pagoAprobado->setVisible(pendiente);
    m_pagoAprobado->setText(f->avisoPagoAprobado());
    // Read before the next line changes the visibility. It is true just on the refresh where the
    // notice goes from hidden to shown, so the form scrolls once and later refreshes leave the
    // user's scroll position alone.
    const bool aparece = f->ventaSinConfirmar() && m_sinConfirmar->isHidden();
    m_sinConfirmar->setVisible(f->ventaSinConfirmar());
    m_sinConfirmar->setText(f->avisoVentaSinConfirmar());
    // The width left for a notice: the dialog, less the form's margin on both sides (2 * 28 = 56),
    // less a scroll bar. Counting the bar even when it is absent errs towards the narrower width,
    // and so towards more height and not too little.
    const int ancho =
        kWidth - 2 * kSideMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Both calls come after the texts are set, since the height is measured from them.
    keepWholeHeight(m_pagoAprobado, ancho);
    keepWholeHeight(m_sinConfirmar, ancho);
    if (aparece)
        QTimer::singleShot(0, this, [this] { scrollArea()->ensureWidgetVisible(m_sinConfirmar); });
    // With the money already taken, or a post whose outcome is unknown, only the post may happen again:
    // the form stays as it was sent, so the ticket shows what the server got.
    const bool fijo = pendiente || f->ventaSinConfirmar();
    m_cards->setEnabled(!fijo);
    m_propina->setEnabled(!fijo);
    m_efectivo->setEnabled(!fijo);

    m_cheque->setVisible(medio == MedioPago::Cheque);
    setTextKeepingCursor(m_chequeNumero, f->chequeNumero());
    setTextKeepingCursor(m_chequeBanco, f->chequeBanco());
    setTextKeepingCursor(m_chequeFecha, f->fechaChequeTexto());

    m_cortesia->setVisible(medio == MedioPago::Cortesia);
    setTextKeepingCursor(m_motivo, f->motivoCortesia());

    refreshPropina(medio);

    // The machine pane and the cash pane below exclude each other: the cash pane needs
    // usaMaquina() to be false, so money is either counted by the machine or typed in by hand.
    m_maquina->setVisible(f->usaMaquina());
    m_maquinaTexto->setText(f->textoMaquina());

    m_efectivo->setVisible(medio == MedioPago::Efectivo && !f->usaMaquina());
    setTextKeepingCursor(m_recibido, f->recibido());
    // The empty field hints at the exact amount due, tip included, rounded to whole pesos. The
    // cast to an integer keeps decimals out of the text.
    m_recibido->setPlaceholderText(QString::number(qint64(AppFormatters::roundPesos(f->totalConPropina()))));
    const auto er = f->errorRecibido();
    m_recibidoError->setVisible(bool(er));
    m_recibidoError->setText(er.value_or(QString()));
    m_vuelto->setText(money(f->vuelto()));

    refreshCredito(medio);

    m_receptor->setVisible(f->muestraReceptor());
    setTextKeepingCursor(m_rut, f->rut());
    setTextKeepingCursor(m_razon, f->razonSocial());
    setTextKeepingCursor(m_giro, f->giro());
    setTextKeepingCursor(m_direccion, f->direccion());
    setTextKeepingCursor(m_comuna, f->comuna());
    setTextKeepingCursor(m_correo, f->correo());

    const bool enabled = f->confirmarHabilitado();
    m_confirm->setEnabled(enabled);
    // While confirming is not possible the label is emptied and the spinner takes its place; both
    // follow from the same flag, so the button shows one or the other.
    m_confirm->setText(enabled ? f->etiquetaConfirmar() : QString());
    m_confirmSpinner->setVisible(!enabled);
    m_confirm->setStyleSheet(Theme::filledButtonStyle(f->colorConfirmar(), Theme::White, 14));

    m_overlay->setVisible(f->procesando());
    if (f->procesando()) {
        m_overlayLinea->setText(f->lineaOverlay());
        // Sized and raised each time it applies, so it covers the dialog at its present size and
        // lies above the other children.
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
    if (auto* sc = scrollArea())
        sc->updateGeometry();
    // The visible panes decide how tall the form is, so the scroll area and then the dialog
    // announce that their size hints may have changed.
    updateGeometry();
}

void CheckoutDialog::refreshCards(MedioPago medio) {
    CheckoutController* f = m_form;
    // Must come first: it may replace the buttons, and the loop below has to work on the current
    // ones.
    rebuildCards();
    for (const auto& [bt, c] : m_cardButtons) {
        const bool on = cardSeleccionada(c, medio, f->gatewaySeleccionado());
        // A selected card takes its own brand colour, or navy if it has none. Unselected ones
        // share the page background.
        const QColor fill =
            on ? QColor::fromRgba(c.brand.value_or(Theme::Navy.rgba())) : Theme::PageBackground;
        bt->setProperty("selected", on);
        // The card paints its label itself, so the colour has to be passed here; the one in the
        // style sheet does not reach that text.
        bt->setInk(on ? Theme::White : Theme::Slate500);
        bt->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 12px; padding: 6px; }")
                              .arg(Theme::rgba(fill), Theme::rgba(on ? Theme::White : Theme::Slate500),
                                   Theme::rgba(on ? fill : Theme::Slate300)));
    }
}

void CheckoutDialog::refreshPropina(MedioPago medio) {
    CheckoutController* f = m_form;
    // A courtesy is not charged, so it offers no tip.
    m_propina->setVisible(medio != MedioPago::Cortesia);
    const double propina = f->montoPropina();
    m_propinaBadge->setVisible(propina > 0);
    m_propinaBadge->setText(QStringLiteral("+ ") + money(propina));
    for (const auto& [bt, p] : m_propinaChips) {
        if (p == 0)
            bt->setText(QStringLiteral("Sin Propina (0%)"));
        else if (p < 0)
            bt->setText(QStringLiteral("Otro Monto ($)"));
        else
            bt->setText(QStringLiteral("%1% (").arg(p) + money(f->subtotal() * p / 100.0) +
                        QStringLiteral(")"));
        // Sets the mark from the controller, which overrides the toggle a checkable button makes
        // by itself when clicked. A second tap on the chosen chip therefore does not leave it
        // unmarked once a refresh has run.
        bt->setChecked(f->porcentajePropina() == p);
    }
    m_propinaManualRow->setVisible(f->porcentajePropina() == -1);
    setTextKeepingCursor(m_propinaManual, f->propinaTexto());
    const auto ep = f->errorPropina();
    m_propinaError->setVisible(bool(ep));
    m_propinaError->setText(ep.value_or(QString()));
}

void CheckoutDialog::refreshCredito(MedioPago medio) {
    CheckoutController* f = m_form;
    m_credito->setVisible(medio == MedioPago::Credito);
    m_cuentasSpinner->setVisible(f->cargandoCuentas());
    m_creditoBody->setVisible(!f->cargandoCuentas());
    {
        QStringList items;
        for (const CuentaCorrienteModel& c : f->cuentas())
            items << f->etiquetaCuenta(c);
        QStringList current;
        for (int i = 0; i < m_cuenta->count(); ++i)
            current << m_cuenta->itemText(i);
        // The list is refilled only when a label differs. Clearing it on each refresh would reset
        // the box, possibly while the user has it open.
        if (items != current) {
            m_cuenta->clear();
            m_cuenta->addItems(items);
        }
        // With no account chosen, or one that is not in the list, the index stays -1 and the box
        // shows its placeholder.
        int sel = -1;
        if (f->cuentaSeleccionada())
            sel = int(f->cuentas().indexOf(*f->cuentaSeleccionada()));
        m_cuenta->setCurrentIndex(sel);
    }
    const auto& cuenta = f->cuentaSeleccionada();
    // Workers belong to company accounts, so for other accounts, or with none chosen, the box is
    // hidden.
    m_beneficiarioBox->setVisible(cuenta && cuenta->esEmpresa());
    {
        const QList<BeneficiarioModel> activos = f->beneficiariosActivos();
        m_beneficiario->clear();
        m_beneficiario->addItem(QStringLiteral("Sin trabajador específico"));
        int sel = 0;
        for (const BeneficiarioModel& b : activos) {
            m_beneficiario->addItem(b.nombre + QStringLiteral(" ") +
                                        (b.rut && !b.rut->isEmpty()
                                             ? QStringLiteral("(") + *b.rut + QStringLiteral(")")
                                             : QString()),
                                    QVariant(b.id));
            if (f->beneficiarioSeleccionado() && f->beneficiarioSeleccionado()->id == b.id)
                sel = m_beneficiario->count() - 1;
        }
        // With no beneficiary chosen the box goes back to its placeholder and not to the first
        // entry. If the chosen one is no longer among the active ones, sel is still 0 and the
        // first entry is shown.
        m_beneficiario->setCurrentIndex(f->beneficiarioSeleccionado() ? sel : -1);
    }
    m_cifras->setVisible(bool(cuenta));
    if (cuenta) {
        m_deuda->setText(money(cuenta->saldoDeudor));
        // A limit of zero or less counts as no limit, and then the available credit is shown as
        // unlimited too, whatever number the account carries.
        const bool limitada = cuenta->limiteCredito > 0;
        m_limite->setText(limitada ? money(cuenta->limiteCredito) : QStringLiteral("ILIMITADO"));
        m_cupo->setText(limitada ? money(cuenta->cupoDisponible) : QStringLiteral("ILIMITADO"));
    }
    const auto cupo = f->advertenciaCupo();
    m_cupoAviso->setVisible(bool(cupo));
    m_cupoAviso->setText(cupo.value_or(QString()));
}

void CheckoutDialog::snack(const QString& text, const QColor& color) {
    // Without a snack bar host the message is dropped. An invalid colour selects the standard
    // background, so callers can pass on an outcome's colour without checking it.
    if (SnackBarHost* host = m_shell.navigator().snackBars())
        host->show(text, color.isValid() ? color : Theme::SnackBackground, 4000);
}

QCoro::Task<> CheckoutDialog::_completarVenta() {
    QPointer self(this);
    const CheckoutController::Outcome o = co_await m_form->completarVenta();
    // The sale can take a while, and the dialog may have been destroyed or finished in the
    // meantime. self has to be tested before isDone(), which is a member call.
    if (!self || isDone())
        co_return;
    using Kind = CheckoutController::Outcome::Kind;
    // A refusal or a failure is reported and the form stays open with its data, so the user can
    // correct it or try again.
    if (o.kind == Kind::Refused || o.kind == Kind::Failed) {
        snack(o.message, o.color);
        co_return;
    }
    // Any other outcome, or a completed one that carries no sale, ends here without a message and
    // leaves the dialog open.
    if (o.kind != Kind::Completed || !o.venta)
        co_return;
    // Taken out before done(), so that nothing is read from this dialog once it has been told to
    // finish. The sale lives in the coroutine's own local o.
    Shell& shell = m_shell;
    done();
    TicketSuccessDialog::open(shell, *o.venta);
}

QCoro::Task<> CheckoutDialog::cancelar() {
    // A second tap while the exit is being settled, or a tap while a sale is being processed, is
    // ignored; otherwise two exits could run at once.
    if (m_cancelando || m_form->procesando())
        co_return;
    QPointer self(this);
    // With an approved payment and no sale, leaving needs a decision about the money, so salir()
    // settles it and says whether the dialog may go. Without such a payment the dialog closes
    // directly.
    if (m_form->pagoAprobado()) {
        m_cancelando = true;
        const CobroTerminal::Salida salida = co_await m_form->salir();
        if (!self)
            co_return;
        // Reset before the result is examined, so that the user can cancel again if the answer is
        // to stay.
        m_cancelando = false;
        if (!salida.sale)
            co_return;
        // The notice goes to the navigator's snack bar host and not to this dialog, so it can be
        // issued just before closing.
        if (salida.aviso)
            snack(*salida.aviso, Theme::RedDark);
    }
    dismiss();
}

QCoro::Task<std::optional<PaymentStatusResult>> CheckoutDialog::abrirTerminal(TerminalRequest req) {
    co_return co_await abrirDialogoTerminal(m_shell, this, std::move(req), timings);
}

QCoro::Task<bool> CheckoutDialog::confirmarCierre(bool sinConfirmar, QString texto) {
    // A sale the server may have recorded keeps its payment: closing cancels nothing.
    const QString title = sinConfirmar ? QStringLiteral("¿Cerrar sin confirmar la venta?")
                                       : QStringLiteral("¿Cerrar sin registrar la venta?");
    const QList<AlertButton> buttons = AlertDialog::volverO(
        sinConfirmar ? QStringLiteral("Cerrar sin anular") : QStringLiteral("Cerrar y anular"),
        Theme::RedDark, QStringLiteral("cierre"), QStringLiteral("Anular"));
    QPointer dialog(this);
    const QVariant answer = co_await AlertDialog::ask(this, title, texto, buttons, false);
    // Gone meanwhile: the abandoned controller settles the payment itself.
    co_return dialog&& answer.toBool();
}

QCoro::Task<> CheckoutDialog::_dialogNuevoClienteRapido() {
    QPointer self(this);
    // Stays empty when no branch is selected, and the client dialog is opened with that.
    std::optional<qint64> sucursalId;
    if (m_shell.authViewModel().selectedSucursal())
        sucursalId = m_shell.authViewModel().selectedSucursal()->id;
    const std::optional<CuentaCorrienteModel> cuenta = co_await NuevoClienteRapidoDialog::show(
        this, &m_shell.cuentas(), sucursalId, NuevoClienteRapidoOrigen::Checkout);
    // An empty result means that no client was created, and the list of accounts is left as it is.
    if (!self || isDone() || !cuenta)
        co_return;
    m_form->agregarCuentaNueva(*cuenta);
}

QCoro::Task<> CheckoutDialog::elegirFechaCheque() {
    QPointer self(this);
    // One reading of the clock serves both limits, so they agree even if midnight passes between
    // the two calls.
    const QDateTime now = QDateTime::currentDateTime();
    auto* picker = new FechaChequeDialog(m_form->fechaCobroCheque().date(), checkout::fechaChequeMinima(now),
                                         checkout::fechaChequeMaxima(now));
    const QVariant v = co_await m_shell.navigator().modalHost()->exec(picker, ModalOptions::dialog(true));
    if (!self || isDone() || !v.isValid())
        co_return;
    // Replaces the day and keeps the time of day that the controller already held, since the
    // calendar returns a date alone.
    m_form->setFechaCobroCheque(QDateTime(v.toDate(), m_form->fechaCobroCheque().time()));
}

} // namespace orvia
