/*
 * Shows a list of sales as cards and lets the user validate a cash payment, reprint a ticket, open
 * a PDF or void a sale. The chips, the search field and the card buttons pass their input to the
 * controller, which holds the filters, the loaded sales and the running operations. Its changed
 * signal leads back to refresh(), which brings the chips in line and has the cards rebuilt from
 * that state. The dialog is also registered as the controller's view: pedirPin(),
 * confirmarAnulacion() and confirmarEfectivo() are coroutines that put a question to the user and
 * suspend until it is answered. The first load starts after the dialog has been shown, and the
 * destructor withdraws the view while the controller is still alive.
 */
#include "ui/history/historial_ventas_dialog.h"

#include "core/utils/app_formatters.h"
#include "ui/common/back_office_icons.h"
#include "ui/common/back_office_widgets.h"
#include "ui/common/form_widgets.h"
#include "ui/common/navigator.h"
#include "ui/common/pin_auth_dialog.h"
#include "ui/common/shell.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace orvia {

namespace {

// These colours are shared by the cards and the confirmation boxes further down: a voided card has
// the same red ground and border as the box that lists the effects of voiding, and a pending card
// has the same amber border as the cash summary.
const QColor kRedSoft = Theme::Red50;
const QColor kRedBorder = Theme::Red400;
const QColor kAmberBorder = Theme::Amber;

// One colour gives both parts of the tag: the text takes it at full strength, the ground takes it
// at alpha 28 of 255, about 11 percent. A new kind of tag therefore needs a single colour that
// stays readable on a pale tint of itself.
QLabel* tag(const QString& text, const QColor& color, QWidget* parent) {
    auto* l = backoffice::label(text, 11, QFont::Bold, color, parent);
    l->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 2px 8px;")
            .arg(Theme::rgba(color), Theme::rgba(QColor(color.red(), color.green(), color.blue(), 28))));
    return l;
}

// A square button of a card that shows a ring while its operation runs.
QToolButton* cardButton(BackOfficeIcon icon, const QString& tooltip, const QString& name, const QColor& color,
                        bool busy, QWidget* parent) {
    QToolButton* b =
        backoffice::iconButton(backOfficeIcon(icon, Theme::White, 22), tooltip, name, color, parent, 44);
    // Disabling the button keeps a second click from starting the same operation again. The icon
    // is removed because the ring is drawn over the same spot. The ring is a child of the button,
    // so it goes when the card is rebuilt.
    if (busy) {
        b->setEnabled(false);
        b->setIcon(QIcon());
        auto* ring = new Spinner(b, 22, Theme::White, 2.5);
        // Centres the ring: the button is 44 wide and the ring 22, so (44 - 22) / 2 = 11 on both
        // axes. Changing either size means changing this offset.
        ring->move(11, 11);
    }
    return b;
}

// The sale's number and state, in a box at the card's start.
QFrame* ventaNumberBadge(const VentaCard& c, bool anulada, bool pendiente, QWidget* w) {
    auto* badge = new QFrame(w);
    // The same width on all cards makes the information columns start at the same place, however
    // long the number is.
    badge->setFixedWidth(96);
    // The style rule selects by this name because QLabel derives from QFrame: a bare QFrame rule
    // would also draw the border around the two labels inside the badge.
    badge->setObjectName(QStringLiteral("ventaBadge"));
    badge->setStyleSheet(QStringLiteral("QFrame#ventaBadge { background: white; border: 1px solid %1;"
                                        " border-radius: 10px; }")
                             .arg(Theme::rgba(Theme::Slate200)));
    auto* badgeCol = new QVBoxLayout(badge);
    badgeCol->setContentsMargins(6, 6, 6, 6);
    badgeCol->setSpacing(2);
    // The voided state is tested first and so wins over the pending one. A sale that is neither
    // gets a navy number but a green state, which is why the two colours are worked out
    // separately.
    const QColor numberColor = anulada ? Theme::Red600 : pendiente ? Theme::Amber600 : Theme::Navy;
    const QColor stateColor = anulada ? Theme::Red600 : pendiente ? Theme::Amber600 : Theme::BrightGreen;
    auto* numero = backoffice::label(c.numero, 16, QFont::Black, numberColor, badge);
    numero->setAlignment(Qt::AlignCenter);
    badgeCol->addWidget(numero);
    auto* estado = backoffice::label(c.estado, 10, QFont::Bold, stateColor, badge);
    estado->setObjectName(QStringLiteral("ventaEstado"));
    estado->setAlignment(Qt::AlignCenter);
    badgeCol->addWidget(estado);
    return badge;
}

// The sale's document, folio and state tags, its customer and its date.
QVBoxLayout* ventaInfoColumn(const VentaCard& c, QWidget* w) {
    auto* info = new QVBoxLayout;
    info->setSpacing(4);
    auto* tags = new QHBoxLayout;
    tags->setSpacing(6);
    // The document tag is shown on all cards, grey for an internal document and blue otherwise.
    // The folio, to-be-collected and credit note tags that follow are left out when they do not
    // apply, so code looking one of them up by its object name must expect to find none.
    QLabel* doc = tag(c.documento, c.documentoInterno ? Theme::Slate600 : Theme::Blue600, w);
    doc->setObjectName(QStringLiteral("ventaDocumento"));
    tags->addWidget(doc);
    if (!c.folio.isEmpty()) {
        QLabel* f = tag(c.folio, Theme::Navy, w);
        f->setObjectName(QStringLiteral("ventaFolio"));
        tags->addWidget(f);
    }
    if (c.porCobrar)
        tags->addWidget(tag(QStringLiteral("POR COBRAR EN CAJA"), Theme::Amber600, w));
    if (!c.notaCredito.isEmpty()) {
        QLabel* nc = tag(c.notaCredito, Theme::Red600, w);
        nc->setObjectName(QStringLiteral("ventaNotaCredito"));
        tags->addWidget(nc);
    }
    // Takes up the spare width, so the tags keep their own size and stay at the left.
    tags->addStretch(1);
    info->addLayout(tags);
    auto* cliente = backoffice::label(c.cliente, 13, QFont::Medium, Theme::Slate800, w);
    cliente->setObjectName(QStringLiteral("ventaCliente"));
    // A long customer and payment line wraps rather than widening the card past the list.
    cliente->setWordWrap(true);
    info->addWidget(cliente);
    auto* fecha = backoffice::label(c.fecha, 12, QFont::Normal, Theme::Slate500, w);
    fecha->setObjectName(QStringLiteral("ventaFecha"));
    info->addWidget(fecha);
    return info;
}

// The total, struck out when it no longer stands, and the tip.
QVBoxLayout* ventaAmountsColumn(const VentaCard& c, QWidget* w) {
    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    auto* total =
        backoffice::label(c.total, 18, QFont::Black, c.totalTachado ? Theme::Slate400 : Theme::Navy, w);
    total->setObjectName(QStringLiteral("ventaTotal"));
    // The label's font is copied, changed and set back, since font() gives read-only access. The
    // size and weight chosen above are kept and the strike-out alone is altered.
    QFont tf = total->font();
    tf.setStrikeOut(c.totalTachado);
    total->setFont(tf);
    total->setAlignment(Qt::AlignRight);
    amounts->addWidget(total);
    if (!c.propina.isEmpty()) {
        auto* propina = backoffice::label(c.propina, 12, QFont::DemiBold, Theme::Slate500, w);
        propina->setAlignment(Qt::AlignRight);
        amounts->addWidget(propina);
    }
    return amounts;
}

} // namespace

// The controller is a child of the dialog and lives as long as it does, but it works on objects
// that belong to the shell, whose addresses it is given here. Those must outlive the dialog.
HistorialVentasDialog::HistorialVentasDialog(Shell& shell, QWidget* parent)
    : ModalDialog(parent), m_shell(shell),
      m_ctrl(new HistorialVentasController(HistorialContext{&shell.posViewModel(), &shell.authViewModel(),
                                                            &shell.turnoViewModel(), &shell.printer(),
                                                            &shell.kitchen()},
                                           this)) {
    setObjectName(QStringLiteral("historialVentasDialog"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);

    QHBoxLayout* header = backoffice::heading(
        backOfficeIcon(BackOfficeIcon::History, Theme::Amber, 34).pixmap(34, 34),
        QStringLiteral("VENTAS DE LA SUCURSAL"), QStringLiteral("historialTitle"),
        QStringLiteral("Valida pagos en efectivo de Tótem, reimprime comprobantes y gestiona "
                       "anulaciones con DTE Nota de Crédito"),
        this);
    auto* close = backoffice::iconButton(backOfficeIcon(BackOfficeIcon::Close, Theme::Slate500, 24),
                                         QStringLiteral("Cerrar"), QStringLiteral("historialCloseButton"),
                                         Theme::White, this, 44);
    header->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(header);

    // Builds the chip rows before the search row is added, which puts them above it. Their checked
    // state is not set here; it comes from the refresh() at the end of this constructor.
    buildFilters(col);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = backoffice::searchField(QStringLiteral("N° Ticket, Folio DTE o Cliente..."),
                                       QStringLiteral("historialSearchField"), this);
    m_clear = fieldIcon(m_search, backOfficeIcon(BackOfficeIcon::Close, Theme::Slate500, 18), true,
                        QStringLiteral("historialSearchClear"));
    m_clear->setToolTip(QStringLiteral("Limpiar búsqueda"));
    searchRow->addWidget(m_search, 1);
    auto* reloadButton = backoffice::iconButton(
        backOfficeIcon(BackOfficeIcon::Refresh, Theme::White, 22), QStringLiteral("Actualizar lista"),
        QStringLiteral("historialReloadButton"), Theme::Navy, this, 46);
    searchRow->addWidget(reloadButton);
    col->addLayout(searchRow);

    QLabel* empty = backoffice::label(QStringLiteral("No se encontraron ventas en este período."), 16,
                                      QFont::DemiBold, Theme::Slate500, this);
    empty->setObjectName(QStringLiteral("historialEmpty"));
    m_cards = new backoffice::CardList(QStringLiteral("historial"), Theme::Amber, 8, empty, this);
    col->addWidget(m_cards, 1);

    // From here on the controller can put its questions to this dialog. The destructor takes the
    // pointer back.
    m_ctrl->setView(this);

    connect(m_ctrl, &HistorialVentasController::changed, this, &HistorialVentasDialog::refresh);
    connect(m_ctrl, &HistorialVentasController::notified, this,
            [this](const Notice& n) { backoffice::showNotice(this, n); });
    // Typing stores the text in the controller and shows or hides the clear button, but does not
    // load. Loading waits for Enter, the clear button or the reload button, so a half-typed word
    // starts no query.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_ctrl->search = t;
        m_clear->setVisible(!t.isEmpty());
    });
    connect(m_search, &QLineEdit::returnPressed, this, &HistorialVentasDialog::reload);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // The order matters: clear() emits textChanged at once, so the handler above has already
        // emptied the controller's search text when reload() runs.
        m_search->clear();
        reload();
    });
    connect(reloadButton, &QToolButton::clicked, this, &HistorialVentasDialog::reload);
    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
    tellWhenGone(m_ctrl);
    // Shows the controller's starting filters on the chips and hides the clear button, before the
    // first load has begun.
    refresh();
}

// Each chip keeps its filter value twice: captured in its click handler, which passes it to the
// controller, and as a property, which refresh() compares with the controller's current value. A
// new filter needs one more entry in the list and no change in refresh().
void HistorialVentasDialog::buildFilters(QVBoxLayout* col) {
    auto* filters = new QHBoxLayout;
    filters->setSpacing(6);
    const QList<std::pair<QString, int>> dias = {
        {QStringLiteral("Hoy"), 1}, {QStringLiteral("Ayer y Hoy"), 2}, {QStringLiteral("Últimos 3 Días"), 3}};
    for (const auto& [text, value] : dias) {
        QPushButton* b = backoffice::chip(text, QStringLiteral("diasChip%1").arg(value), Theme::Navy, this);
        b->setProperty("dias", value);
        connect(b, &QPushButton::clicked, this, [this, value] {
            // The filter is set before the load is started, because cargarHistorial() takes no
            // arguments and works from the controller's state.
            m_ctrl->setDias(value);
            reload();
        });
        m_diasChips.append(b);
        filters->addWidget(b);
    }
    filters->addSpacing(8);
    const QList<std::pair<QString, QString>> estados = {
        {QStringLiteral("Todas"), HistorialVentasController::kTodas},
        {QStringLiteral("Efectivo Pend."), HistorialVentasController::kPendientes},
        {QStringLiteral("Emitidas"), HistorialVentasController::kCompletadas},
        {QStringLiteral("Anuladas"), HistorialVentasController::kAnuladas}};
    for (const auto& [text, value] : estados) {
        QPushButton* b = backoffice::chip(text, QStringLiteral("estadoChip_") + value, Theme::Amber, this);
        // The property name must match the one read in refresh(). With a different name the value
        // would read back as an empty string and the chip would not follow the filter.
        b->setProperty("estado", value);
        connect(b, &QPushButton::clicked, this, [this, value] {
            m_ctrl->setFiltroEstado(value);
            reload();
        });
        m_estadoChips.append(b);
        filters->addWidget(b);
    }
    col->addLayout(filters);
}

// The controller is destroyed later, with the other children of the dialog, so it is still valid
// here. Withdrawing the view now keeps it from calling into a dialog that is already being taken
// down.
HistorialVentasDialog::~HistorialVentasDialog() {
    m_ctrl->screenGone();
    m_ctrl->setView(nullptr);
}

ModalOptions HistorialVentasDialog::modalOptions() {
    ModalOptions o = ModalOptions::dialog(true);
    o.maxHeightFraction = 0.9;
    return o;
}

// Builds a new dialog with its own controller on each call, so the filters and the search text of
// an earlier opening are not carried over.
void HistorialVentasDialog::open(Shell& shell) {
    shell.navigator().modalHost()->open(new HistorialVentasDialog(shell), modalOptions());
}

QSize HistorialVentasDialog::sizeHint() const {
    return {kWidth, 820};
}

void HistorialVentasDialog::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // A widget gets a show event whenever it is shown again, for instance after being hidden. The
    // flag limits the automatic load to the first one; later loads come from the user's input.
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    // The zero timer lets the current event finish and starts the load from the event loop. With
    // the dialog as its context, the call is dropped if the dialog is destroyed before then.
    QTimer::singleShot(0, this, &HistorialVentasDialog::reload);
}

// Starts the load and returns without waiting for it. The result is not handed back here: it is
// read from the controller in rebuildCards(), once the changed signal has brought refresh() to
// run.
void HistorialVentasDialog::reload() {
    auto run = m_ctrl->cargarHistorial();
    Q_UNUSED(run);
}

// Assigns the checked state from the controller instead of trusting what a click left behind.
// Clicking the chip that is already active, for example, leaves it checked, since its value still
// equals the controller's.
void HistorialVentasDialog::refresh() {
    for (QPushButton* b : m_diasChips)
        b->setChecked(b->property("dias").toInt() == m_ctrl->dias());
    for (QPushButton* b : m_estadoChips)
        b->setChecked(b->property("estado").toString() == m_ctrl->filtroEstado());
    m_clear->setVisible(!m_search->text().isEmpty());
    // The rebuild is handed to the list as a callback, so it must take what it needs from the
    // controller when it runs and not from values worked out here.
    m_cards->rebuildSoon([this] { rebuildCards(); });
}

// Rebuilds the list from nothing, so no state may be kept in the card widgets themselves: busy
// rings and button states are read from the controller anew. While a load runs no cards are added,
// even if the controller still holds sales.
void HistorialVentasDialog::rebuildCards() {
    const bool loading = m_ctrl->isLoading();
    m_cards->reset(loading, m_ctrl->ventas().isEmpty());
    if (loading)
        return;
    for (const VentaHistorialModel& v : m_ctrl->ventas())
        m_cards->add(card(v));
}

// Builds the card from two sources: what is shown, and which optional buttons exist, comes mostly
// from the VentaCard that the controller derives, while the buttons hand the controller the sale
// itself or its link.
QWidget* HistorialVentasDialog::card(const VentaHistorialModel& venta) {
    const VentaCard c = HistorialVentasController::cardOf(venta);
    // Both flags come from the one look value, so at most one of them is true. When neither is,
    // the card is white with a thin slate border.
    const bool anulada = c.look == VentaCard::Look::Anulada;
    const bool pendiente = c.look == VentaCard::Look::Pendiente;
    auto* w = new QFrame(m_cards->content());
    // The id makes the name unique to the sale, and the style rule below selects by it. For id 17
    // the rule reads QFrame#ventaCard_17, so the ground and border do not spread to the badge or
    // the labels, which are frames too.
    w->setObjectName(QStringLiteral("ventaCard_%1").arg(venta.id));
    const QColor ground = anulada ? kRedSoft : pendiente ? Theme::Amber50 : Theme::White;
    const QColor border = anulada ? kRedBorder : pendiente ? kAmberBorder : Theme::Slate200;
    // The placeholders are filled in order over three calls: name and ground take %1 and %2, the
    // number takes %3, the border colour %4. A voided or pending card gets a border of 2px, any
    // other 1px.
    w->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: %3px solid %4; border-radius: 14px; }")
            .arg(w->objectName(), Theme::rgba(ground))
            .arg(anulada || pendiente ? 2 : 1)
            .arg(Theme::rgba(border)));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);

    row->addWidget(ventaNumberBadge(c, anulada, pendiente, w), 0, Qt::AlignVCenter);

    // The stretch of 1 gives this column the spare width, which pushes the amounts and the buttons
    // to the right edge.
    row->addLayout(ventaInfoColumn(c, w), 1);

    row->addLayout(ventaAmountsColumn(c, w));

    using Op = HistorialVentasController::Operacion;
    const qint64 id = venta.id;
    if (c.validar) {
        // Busy is asked per operation and per sale: validating sale 17 puts the ring on that
        // button alone and leaves the other cards, and the print button of the same card, as they
        // are.
        const bool busy = m_ctrl->isBusy(Op::Validar, id);
        auto* validar = new QPushButton(busy ? QString() : QStringLiteral("Validar Efectivo"), w);
        validar->setObjectName(QStringLiteral("validarButton_%1").arg(id));
        validar->setMinimumSize(150, 44);
        validar->setFont(Theme::textFont(13, QFont::Bold));
        validar->setStyleSheet(Theme::filledButtonStyle(Theme::Amber600, Theme::White, 10));
        validar->setEnabled(!busy);
        if (busy) {
            auto* ring = new Spinner(validar, 22, Theme::White, 2.5);
            // Centres the ring in the button at its minimum size of 150 by 44: (150 - 22) / 2 = 64
            // and (44 - 22) / 2 = 11. The text is left empty while busy, so nothing lies under the
            // ring.
            ring->move(64, 11);
        } else {
            validar->setIcon(backOfficeIcon(BackOfficeIcon::Cash, Theme::White, 20));
        }
        // The sale is captured by value. The parameter refers to an element of the controller's
        // list, and a later load may replace that list while this button still exists.
        connect(validar, &QPushButton::clicked, this, [this, venta] {
            auto run = m_ctrl->confirmarPagoEfectivoTotem(venta);
            Q_UNUSED(run);
        });
        row->addWidget(validar, 0, Qt::AlignVCenter);
    }
    // Reprinting is offered on all cards, whatever their state; the validate, PDF and void buttons
    // depend on flags of the VentaCard.
    QToolButton* print = cardButton(BackOfficeIcon::Print, QStringLiteral("Reimprimir Ticket Térmico"),
                                    QStringLiteral("reimprimirButton_%1").arg(id), Theme::Navy,
                                    m_ctrl->isBusy(Op::Reimprimir, id), w);
    connect(print, &QToolButton::clicked, this, [this, venta] {
        auto run = m_ctrl->reimprimirTicket(venta);
        Q_UNUSED(run);
    });
    row->addWidget(print, 0, Qt::AlignVCenter);
    if (c.pdf) {
        QToolButton* pdf = cardButton(BackOfficeIcon::Pdf, QStringLiteral("Abrir PDF Boleta/Factura DTE"),
                                      QStringLiteral("pdfButton_%1").arg(id), Theme::Blue600, false, w);
        // A sale without a link gives an empty string here. The handler keeps just this string and
        // not the whole sale.
        const QString link = venta.dteLinkPdf.value_or(QString());
        connect(pdf, &QToolButton::clicked, this, [this, link] { m_ctrl->abrirPdf(link); });
        row->addWidget(pdf, 0, Qt::AlignVCenter);
    }
    if (c.anular) {
        QToolButton* anular = cardButton(
            BackOfficeIcon::Void, QStringLiteral("Anular Venta y Emitir Nota de Crédito"),
            QStringLiteral("anularButton_%1").arg(id), Theme::Red600, m_ctrl->isBusy(Op::Anular, id), w);
        connect(anular, &QToolButton::clicked, this, [this, venta] {
            auto run = m_ctrl->solicitarAnulacion(venta);
            Q_UNUSED(run);
        });
        row->addWidget(anular, 0, Qt::AlignVCenter);
    }
    return w;
}

// The texts are taken by value so that they live in the coroutine's own frame while the PIN dialog
// is open; references to a caller's temporaries could be dead by then.
QCoro::Task<std::optional<MozoModel>> HistorialVentasDialog::pedirPin(QString titulo, QString subtitulo) {
    Shell* s = &m_shell;
    co_return co_await PinAuthDialog::show(this, &s->mesasViewModel(), &s->authViewModel(), titulo,
                                           subtitulo);
}

bool HistorialVentasDialog::openUrl(const QUrl& url) {
    // Started without waiting; the system's opener never goes through a command shell.
    return QDesktopServices::openUrl(url);
}

// Returns the reason when the user confirms, and nullopt on a refusal, when no modal host is found
// or when this dialog is gone by the time the answer comes. A reason field that was emptied gives
// an empty string, which is not nullopt, so a caller must tell the two apart.
QCoro::Task<std::optional<QString>> HistorialVentasDialog::confirmarAnulacion(VentaHistorialModel v) {
    ModalHost* host = ModalHost::of(this);
    if (!host)
        co_return std::nullopt;
    // The reason is held outside the text field because the field may no longer exist once the
    // alert has closed. The coroutine and the field's handler share the string. It starts with the
    // default text, since filling the field in its constructor triggers no handler: confirming
    // without typing returns that default.
    auto motivo = std::make_shared<QString>(QStringLiteral("Error de cobro / Anulación cliente"));
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* text = backoffice::label(QStringLiteral("¿Está seguro de que desea anular la Venta #") +
                                       QString::number(v.id) + QStringLiteral(" por un total de ") +
                                       AppFormatters::formatCurrency(v.total) + QStringLiteral("?"),
                                   14, QFont::Normal, Theme::Slate800, content);
    text->setWordWrap(true);
    col->addWidget(text);
    auto* box = new QFrame(content);
    box->setObjectName(QStringLiteral("anulacionEfectos"));
    box->setStyleSheet(QStringLiteral("QFrame#anulacionEfectos { background: %1; border: 1px solid %2;"
                                      " border-radius: 10px; }")
                           .arg(Theme::rgba(kRedSoft), Theme::rgba(kRedBorder)));
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(12, 10, 12, 10);
    boxCol->setSpacing(4);
    boxCol->addWidget(
        backoffice::label(QStringLiteral("Efectos de la anulación:"), 13, QFont::Bold, Theme::Red600, box));
    QStringList efectos{QStringLiteral("• Se revertirá el stock de los productos al inventario.")};
    // A folio that is present but empty counts as none. The list then has two effects instead of
    // three, leaving out the credit note.
    if (v.folioDte && !v.folioDte->isEmpty())
        efectos << QStringLiteral("• Se generará automáticamente la Nota de Crédito SII (DTE 61).");
    efectos << QStringLiteral("• Las transacciones de pasarela se marcarán como devueltas.");
    for (const QString& e : efectos) {
        QLabel* l = backoffice::label(e, 13, QFont::Normal, Theme::Slate800, box);
        l->setObjectName(QStringLiteral("anulacionEfecto"));
        l->setWordWrap(true);
        boxCol->addWidget(l);
    }
    col->addWidget(box);
    col->addWidget(backoffice::label(QStringLiteral("Motivo de Anulación:"), 13, QFont::DemiBold,
                                     Theme::Slate800, content));
    auto* field = new QLineEdit(*motivo, content);
    field->setObjectName(QStringLiteral("anulacionMotivoField"));
    field->setPlaceholderText(QStringLiteral("Ej: Devolución de mercadería, duplicado..."));
    field->setMinimumHeight(44);
    col->addWidget(field);
    // With content as the context the connection ends when that widget is destroyed. The handler
    // touches the shared string alone and not this dialog, which may go first.
    connect(field, &QLineEdit::textChanged, content, [motivo](const QString& t) { *motivo = t; });

    QList<AlertButton> buttons;
    buttons << AlertButton{QStringLiteral("Cancelar"), false, QColor(), Theme::Slate500,
                           QStringLiteral("anulacionCancel")}
            << AlertButton{QStringLiteral("Confirmar y Anular"), true, Theme::Red600, Theme::White,
                           QStringLiteral("anulacionConfirm")};
    auto* alert = new AlertDialog(QStringLiteral("Confirmar Anulación de Venta"), QString(), buttons);
    alert->setObjectName(QStringLiteral("anulacionDialog"));
    alert->setContent(content);
    // This dialog can be destroyed while the alert is open, and the coroutine would then resume
    // with a dangling this. The guarded pointer turns null in that case and is tested first; after
    // the wait no member may be used before that test.
    QPointer self(this);
    const QVariant answer = co_await host->exec(alert, ModalOptions::dialog(true));
    if (!self || !answer.toBool())
        co_return std::nullopt;
    co_return *motivo;
}

// Same course as confirmarAnulacion(), but with a plain yes or no: a missing modal host gives
// false, so the payment is not taken as received when the question could not be asked.
QCoro::Task<bool> HistorialVentasDialog::confirmarEfectivo(VentaHistorialModel v) {
    ModalHost* host = ModalHost::of(this);
    if (!host)
        co_return false;
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* text = backoffice::label(QStringLiteral("¿Confirma que recibió el pago en efectivo de la Venta #") +
                                       QString::number(v.id) + QStringLiteral("?"),
                                   14, QFont::Normal, Theme::Slate800, content);
    text->setWordWrap(true);
    col->addWidget(text);
    auto* box = new QFrame(content);
    box->setObjectName(QStringLiteral("efectivoResumen"));
    box->setStyleSheet(QStringLiteral("QFrame#efectivoResumen { background: %1; border: 1px solid %2;"
                                      " border-radius: 10px; }")
                           .arg(Theme::rgba(Theme::Amber50), Theme::rgba(kAmberBorder)));
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(12, 10, 12, 10);
    boxCol->setSpacing(4);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(backoffice::label(QStringLiteral("Total a cobrar en caja:"), 13, QFont::DemiBold,
                                          Theme::Slate800, box));
    totalRow->addStretch(1);
    totalRow->addWidget(
        backoffice::label(AppFormatters::formatCurrency(v.total), 18, QFont::Black, Theme::Amber600, box));
    boxCol->addLayout(totalRow);
    boxCol->addWidget(backoffice::label(QStringLiteral("Cliente: ") + v.comprador, 13, QFont::Normal,
                                        Theme::Slate800, box));
    boxCol->addWidget(
        backoffice::label(QStringLiteral("Documento: ") + HistorialVentasController::documentoDe(v), 13,
                          QFont::Normal, Theme::Slate800, box));
    col->addWidget(box);
    auto* note = backoffice::label(
        QStringLiteral("Al confirmar, la orden pasará a Efectivo Pagado, se descontará inventario y "
                       "se emitirá la Boleta/Factura DTE si corresponde."),
        12, QFont::Normal, Theme::Slate500, content);
    note->setWordWrap(true);
    col->addWidget(note);

    QList<AlertButton> buttons;
    buttons << AlertButton{QStringLiteral("Cancelar"), false, QColor(), Theme::Slate500,
                           QStringLiteral("efectivoCancel")}
            << AlertButton{QStringLiteral("Confirmar Pago Recibido"), true, Theme::BrightGreen, Theme::White,
                           QStringLiteral("efectivoConfirm")};
    auto* alert = new AlertDialog(QStringLiteral("Validar Pago en Efectivo (Tótem)"), QString(), buttons);
    alert->setObjectName(QStringLiteral("efectivoDialog"));
    alert->setContent(content);
    QPointer self(this);
    const QVariant answer = co_await host->exec(alert, ModalOptions::dialog(true));
    // A dialog that is gone counts as a no. So does an answer without a value, because an invalid
    // QVariant converts to false.
    co_return self&& answer.toBool();
}

} // namespace orvia
