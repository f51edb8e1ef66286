/*
 * Shows a modal form that registers a payment against a customer's account and reports whether it
 * was registered. The controller holds the form's state: the widgets copy each edit into it, and
 * refresh() copies the resulting balance, selected payment method and busy state back to the
 * screen. Confirming starts a coroutine that waits for the controller's outcome, shows its notice
 * if there is one and closes the dialog only when the outcome says so. Callers use the static
 * show(), which waits for the dialog and turns its result into a plain bool.
 */
#include "ui/accounts/abono_dialog.h"

#include "core/utils/app_formatters.h"
#include "ui/accounts/cuentas_palette.h"
#include "ui/common/back_office_icons.h"
#include "ui/common/back_office_widgets.h"
#include "ui/common/form_widgets.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvia {

namespace {

// Shared by the constructor's fixed width and by sizeHint(), which asks for the content height at
// this width. The two must agree or the height would be worked out for different line wrapping.
constexpr int kAbonoWidth = 480;

} // namespace

// The controller is created first because the build steps read the account from it, and it is a
// child of the dialog. The build steps must run before the connections and the first refresh(),
// since they create the widgets those use.
AbonoDialog::AbonoDialog(CuentasContext context, CuentaCorrienteModel cuenta, QWidget* parent)
    : ModalDialog(parent), m_ctrl(new AbonoController(context, std::move(cuenta), this)) {
    setObjectName(QStringLiteral("abonoDialog"));
    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(12);

    buildHead(col);
    buildMonto(col);
    buildMedios(col);
    buildFooter(col);

    m_scroll = new ScrollingContent(this, m_content);
    setFixedWidth(kAbonoWidth);

    // Fires for typing and for setText() alike, so the amount chips reach the controller through
    // this same path.
    connect(m_monto, &QLineEdit::textChanged, this, [this](const QString& s) {
        m_ctrl->monto = s;
        refresh();
    });
    // The note changes nothing that refresh() displays, so it is only stored.
    connect(m_nota, &QLineEdit::textChanged, this, [this](const QString& s) { m_ctrl->nota = s; });
    // buildFooter() ticks the box before this connection exists, so that first tick is not passed
    // on. Until the user toggles it, the controller's own starting value counts, and the two have
    // to agree.
    connect(m_imprimir, &QCheckBox::toggled, this, [this](bool on) { m_ctrl->imprimir = on; });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_ctrl->isSubmitting())
            dismiss();
    });
    // The local task object goes away at the end of the lambda, but a QCoro task is not cancelled
    // by that: the coroutine runs on by itself, which is why _confirmar() guards against the
    // dialog disappearing.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        auto run = _confirmar();
        Q_UNUSED(run);
    });
    connect(m_ctrl, &AbonoController::changed, this, &AbonoDialog::refresh);
    tellWhenGone(m_ctrl);
    // Fills the balance label, which is built empty, and marks the initial payment method before
    // anything is edited.
    refresh();
}

// The name and the debt are read from the controller once, here. refresh() does not update them,
// so they stay as they were when the dialog was built.
void AbonoDialog::buildHead(QVBoxLayout* col) {
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new PlainLabel(m_content);
    icon->setPixmap(backOfficeIcon(BackOfficeIcon::Payment, cuentas_palette::kOkGreen, 30).pixmap(30, 30));
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(backoffice::label(QStringLiteral("Registrar Abono a Cuenta"), 19, QFont::Bold,
                                        Theme::Navy, m_content));
    auto* nombre =
        backoffice::label(m_ctrl->cuenta().nombre, 14, QFont::DemiBold, Theme::Slate500, m_content);
    nombre->setObjectName(QStringLiteral("abonoCuentaNombre"));
    titles->addWidget(nombre);
    titleRow->addLayout(titles, 1);
    col->addLayout(titleRow);

    auto* deuda = new QFrame(m_content);
    deuda->setObjectName(QStringLiteral("abonoDeudaBox"));
    // The selector names the object because QLabel derives from QFrame: a plain QFrame rule would
    // also draw the border and background around each label inside the box.
    deuda->setStyleSheet(QStringLiteral("QFrame#abonoDeudaBox { background: %1; border: 1px solid %2;"
                                        " border-radius: 12px; }")
                             .arg(Theme::rgba(Theme::Red50), Theme::rgba(cuentas_palette::kDebtBorder)));
    auto* deudaRow = new QHBoxLayout(deuda);
    deudaRow->setContentsMargins(14, 10, 14, 10);
    deudaRow->addWidget(backoffice::label(QStringLiteral("Deuda Actual:"), 14, QFont::DemiBold,
                                          cuentas_palette::kDebtRed, deuda));
    deudaRow->addStretch(1);
    auto* deudaValue = backoffice::label(AppFormatters::formatCurrency(m_ctrl->deuda()), 18, QFont::Black,
                                         cuentas_palette::kDebtRed, deuda);
    deudaValue->setObjectName(QStringLiteral("abonoDeudaValue"));
    deudaRow->addWidget(deudaValue);
    col->addWidget(deuda);
}

void AbonoDialog::buildMonto(QVBoxLayout* col) {
    col->addWidget(backoffice::label(QStringLiteral("Monto a Abonar ($)"), 13, QFont::DemiBold,
                                     Theme::Slate800, m_content));
    auto* montoFrame = new QFrame(m_content);
    montoFrame->setObjectName(QStringLiteral("abonoMontoFrame"));
    montoFrame->setFixedHeight(52);
    montoFrame->setStyleSheet(QStringLiteral("QFrame#abonoMontoFrame { background: %1; border: 1px solid %2;"
                                             " border-radius: 12px; }"
                                             "QLineEdit { background: transparent; border: none; padding: 0;"
                                             " color: %3; }")
                                  .arg(Theme::rgba(cuentas_palette::kFieldBg), Theme::rgba(Theme::Slate200),
                                       Theme::rgba(Theme::Navy)));
    auto* montoRow = new QHBoxLayout(montoFrame);
    montoRow->setContentsMargins(14, 0, 14, 0);
    montoRow->setSpacing(0);
    auto* prefix = backoffice::label(QStringLiteral("$ "), 17, QFont::DemiBold, Theme::Slate500, montoFrame);
    montoRow->addWidget(prefix);
    m_monto = new QLineEdit(montoFrame);
    m_monto->setObjectName(QStringLiteral("abonoMontoField"));
    // Only a hint: while the field is empty the controller's monto is empty too, not this figure.
    m_monto->setPlaceholderText(m_ctrl->deudaEntera());
    // Affects which on-screen keyboard is offered and does not validate. Whatever text is entered
    // goes to the controller as it stands.
    m_monto->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_monto->setFont(Theme::textFont(17, QFont::Bold));
    // Routes the field's events through eventFilter(), which selects the whole amount on a tap.
    m_monto->installEventFilter(this);
    montoRow->addWidget(m_monto, 1);
    col->addWidget(montoFrame);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    int i = 0;
    for (const AbonoController::Chip& c : m_ctrl->chips()) {
        QPushButton* b = backoffice::chip(c.label, QStringLiteral("abonoChip_%1").arg(i++),
                                          cuentas_palette::kOkGreen, m_content);
        // These chips are actions that fill the field, not choices, so a click must not leave one
        // looking selected.
        b->setCheckable(false);
        // Copied so that the lambda owns its text; c is a loop reference and is gone long before a
        // click.
        const QString value = c.value;
        connect(b, &QPushButton::clicked, this, [this, value] { m_monto->setText(value); });
        chips->addWidget(b);
    }
    chips->addStretch(1);
    col->addLayout(chips);
}

// No button group keeps the choice exclusive. The controller's medio is the single truth, and
// refresh() checks the matching chip and unchecks the others.
void AbonoDialog::buildMedios(QVBoxLayout* col) {
    col->addWidget(backoffice::label(QStringLiteral("Medio de Pago del Abono:"), 13, QFont::DemiBold,
                                     Theme::Slate800, m_content));
    auto* medios = new QHBoxLayout;
    medios->setSpacing(8);
    const QList<std::pair<QString, MedioPago>> opciones = {
        {QStringLiteral("Efectivo"), MedioPago::Efectivo},
        {QStringLiteral("Tarjeta"), MedioPago::Tarjeta},
        {QStringLiteral("Transf."), MedioPago::Transferencia}};
    for (const auto& [text, medio] : opciones) {
        QPushButton* b = backoffice::chip(text, QStringLiteral("abonoMedio%1").arg(codigoDe(medio)),
                                          Theme::Navy, m_content);
        // refresh() turns this code back into a MedioPago to find the chip to mark, so a new
        // option needs a code that converts both ways.
        b->setProperty("medio", codigoDe(medio));
        // A click flips a checkable button by itself, so tapping the chip already selected would
        // switch it off. The refresh() sets it on again.
        connect(b, &QPushButton::clicked, this, [this, medio] {
            m_ctrl->medio = medio;
            refresh();
        });
        m_medios.append(b);
        medios->addWidget(b);
    }
    medios->addStretch(1);
    col->addLayout(medios);
}

void AbonoDialog::buildFooter(QVBoxLayout* col) {
    col->addWidget(backoffice::label(QStringLiteral("Observación / Nota (Opcional)"), 13, QFont::DemiBold,
                                     Theme::Slate800, m_content));
    m_nota = new QLineEdit(m_content);
    m_nota->setObjectName(QStringLiteral("abonoNotaField"));
    m_nota->setStyleSheet(formFieldStyle());
    m_nota->setFixedHeight(48);
    col->addWidget(m_nota);

    m_imprimir = new QCheckBox(QStringLiteral("Imprimir Comprobante de Abono en ticket térmico"), m_content);
    m_imprimir->setObjectName(QStringLiteral("abonoImprimirSwitch"));
    m_imprimir->setFont(Theme::textFont(14, QFont::Medium));
    m_imprimir->setChecked(true);
    m_imprimir->setMinimumHeight(Theme::MinTouch - 8);
    col->addWidget(m_imprimir);

    auto* saldoRow = new QHBoxLayout;
    saldoRow->addWidget(backoffice::label(QStringLiteral("Nuevo Saldo Deudor:"), 15, QFont::DemiBold,
                                          Theme::Slate800, m_content));
    saldoRow->addStretch(1);
    // Created without text; refresh() supplies both the amount and its colour, replacing the green
    // given here.
    m_nuevoSaldo = backoffice::label(QString(), 20, QFont::Black, cuentas_palette::kOkGreen, m_content);
    m_nuevoSaldo->setObjectName(QStringLiteral("abonoNuevoSaldo"));
    m_nuevoSaldo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Reserves room so that short and long amounts sit in the same right-aligned space while the
    // user types.
    m_nuevoSaldo->setMinimumWidth(180);
    saldoRow->addWidget(m_nuevoSaldo);
    col->addLayout(saldoRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), m_content);
    m_cancel->setObjectName(QStringLiteral("abonoCancel"));
    Theme::styleTextButton(m_cancel, Theme::Slate500);
    buttons->addWidget(m_cancel);
    m_confirm = new QPushButton(QStringLiteral("CONFIRMAR ABONO"), m_content);
    m_confirm->setObjectName(QStringLiteral("abonoConfirm"));
    m_confirm->setMinimumHeight(Theme::MinTouch);
    m_confirm->setFont(Theme::textFont(15, QFont::Bold));
    m_confirm->setStyleSheet(Theme::filledButtonStyle(cuentas_palette::kOkGreen, Theme::White, 12) +
                             QStringLiteral("QPushButton { padding: 0 20px; }"));
    buttons->addWidget(m_confirm);
    col->addLayout(buttons);
}

// The controller is a QObject child and is deleted only after this body, in the base destructor,
// so it is still valid here. The call lets it know the screen is gone even if a payment is still
// under way.
AbonoDialog::~AbonoDialog() {
    m_ctrl->screenGone();
}

QSize AbonoDialog::sizeHint() const {
    return {kAbonoWidth, m_scroll->contentHeight(kAbonoWidth)};
}

// The account, context and callback are taken by value because a coroutine outlives its caller's
// temporaries once it suspends. The widget pointer is used only before the first suspension.
// Without a host nothing is created, the callback is dropped and the answer is false, the same as
// when the dialog ends without a result.
QCoro::Task<bool> AbonoDialog::show(QWidget* context, CuentasContext ctx, CuentaCorrienteModel cuenta,
                                    std::function<void()> trasCerrar) {
    ModalHost* host = ModalHost::of(context);
    if (!host)
        co_return false;
    auto* dialog = new AbonoDialog(ctx, std::move(cuenta));
    dialog->m_ctrl->alRegistrarTrasCerrar = std::move(trasCerrar);
    const std::optional<bool> r = co_await host->execFor<bool>(dialog, ModalOptions::dialog(true));
    co_return r.value_or(false);
}

// The selection is posted for the next turn of the event loop because the field handles the
// release after this filter and could otherwise change it. With the field as the timer's context,
// the call is dropped if the field is destroyed first. The event is not consumed here.
bool AbonoDialog::eventFilter(QObject* watched, QEvent* event) {
    // A tap selects the whole amount, so what is typed replaces it.
    if (watched == m_monto && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, m_monto, [field = m_monto] { field->selectAll(); });
    return ModalDialog::eventFilter(watched, event);
}

QCoro::Task<> AbonoDialog::_confirmar() {
    // The dialog can be destroyed or finished while the payment is awaited. The guarded pointer is
    // tested first, since isDone() may be called only on a living object.
    QPointer self(this);
    const AbonoController::Outcome outcome = co_await m_ctrl->confirmar();
    if (!self || isDone())
        co_return;
    // Comes before done() so that the notice is raised while the dialog is still open. An outcome
    // of another kind leaves the form up with its values, ready for another try.
    if (outcome.notice)
        backoffice::showNotice(this, *outcome.notice);
    if (outcome.kind == AbonoController::Outcome::Kind::Close)
        done(true);
}

// Runs after edits of the amount or method and whenever the controller signals a change. It cannot
// trigger itself: it does not write to the amount field, and setChecked() does not emit clicked,
// the signal the method chips listen to.
void AbonoDialog::refresh() {
    m_nuevoSaldo->setText(AppFormatters::formatCurrency(m_ctrl->nuevoSaldo()));
    m_nuevoSaldo->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(m_ctrl->nuevoSaldoColor())));
    for (QPushButton* b : m_medios)
        b->setChecked(medioPagoDeCodigo(b->property("medio").toLongLong()) == m_ctrl->medio);
    // While the payment is on its way the dialog stays: closing it would hide whether it was taken.
    const bool enviando = m_ctrl->isSubmitting();
    // Disabling the buttons covers only those two; setDismissBlocked() is told the same state for
    // the dialog's other ways out. All three are lifted by the refresh that finds the controller
    // no longer submitting.
    m_confirm->setEnabled(!enviando);
    m_cancel->setEnabled(!enviando);
    setDismissBlocked(enviando);
}

} // namespace orvia
