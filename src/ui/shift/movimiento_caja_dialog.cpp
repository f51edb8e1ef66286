/*
 * Builds a form with two kind buttons, an amount and a reason, and keeps what is entered in a
 * controller rather than in the widgets. Each keystroke or kind press writes to the controller,
 * and refresh() reads the kind, colours, hint and busy state back from it and repaints. Submitting
 * starts a coroutine that waits for the controller's outcome and hands it to turno_ui::apply,
 * unless the dialog has gone or finished in the meantime.
 */
#include "ui/shift/movimiento_caja_dialog.h"

#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/shell.h"
#include "ui/common/theme.h"
#include "ui/common/turno_icons.h"
#include "ui/shift/turno_dialog_parts.h"
#include "viewmodels/shift/movimiento_caja_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

namespace orvia {

namespace {

constexpr int kMovimientoWidth = 500;
const QColor kRetiroBorder = Theme::Red600;
const QColor kIngresoBorder = Theme::BrightGreen;

// The unchosen look ignores `accent` and `fill`: white, grey text, a 1px border. The chosen one
// uses the accent for both its text and its 2px border, which is why %2 appears twice.
QString kindStyle(bool chosen, const QColor& accent, const QColor& fill) {
    if (chosen)
        return QStringLiteral(
                   "QPushButton { background: %1; color: %2; border: 2px solid %2; border-radius: 12px;"
                   " padding: 8px 10px; }")
            .arg(Theme::rgba(fill), Theme::rgba(accent));
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
               " padding: 8px 10px; }")
        .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Slate500), Theme::rgba(Theme::Slate200));
}

} // namespace

// The controller is a child of the dialog, so Qt deletes it along with the dialog.
MovimientoCajaDialog::MovimientoCajaDialog(Shell& shell, QWidget* parent)
    : ModalDialog(parent), m_shell(shell),
      m_form(new MovimientoCajaController(shell.turnoViewModel(), this)) {
    setObjectName(kObjectName);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(26, 24, 26, 22);
    col->setSpacing(0);

    buildTitle(col, content);
    buildKinds(col, content);

    // Both results are QLineEdit pointers, so swapping the names here would still compile and
    // would cross amount and reason. The text hint is left empty because refresh() sets it for the
    // chosen kind.
    std::tie(m_monto, m_motivo) =
        turno_ui::amountAndText(col,
                                {.amountLabel = QStringLiteral("Monto (CLP):"),
                                 .amountName = QStringLiteral("movimientoMontoField"),
                                 .textLabel = QStringLiteral("Motivo / Justificación:"),
                                 .textHint = QString(),
                                 .textName = QStringLiteral("movimientoMotivoField")},
                                content);
    col->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), content);
    cancel->setObjectName(QStringLiteral("movimientoCancelButton"));
    Theme::styleTextButton(cancel, Theme::Slate500);
    // Without focus of its own, the button leaves the keyboard focus in the field being typed in
    // when it is pressed.
    cancel->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(cancel);
    m_submit = new BusyButton(QStringLiteral("REGISTRAR MOVIMIENTO"), content);
    m_submit->setObjectName(QStringLiteral("movimientoSubmitButton"));
    m_submit->setMinimumWidth(240);
    buttons->addWidget(m_submit);
    col->addLayout(buttons);

    // sizeHint() dereferences m_scroll, so this has to be set before anything asks for the
    // dialog's size.
    m_scroll = new ScrollingContent(this, content);
    setFixedWidth(kMovimientoWidth);

    // A checkable button toggles itself before `clicked` arrives, so pressing the kind already
    // chosen unchecks it. The refresh() call here puts the check back even when the kind did not
    // change.
    connect(m_retiro, &QPushButton::clicked, this, [this] {
        m_form->setTipo(MovimientoCajaController::kRetiro);
        refresh();
    });
    connect(m_ingreso, &QPushButton::clicked, this, [this] {
        m_form->setTipo(MovimientoCajaController::kIngreso);
        refresh();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    // The raw text goes to the controller as typed; nothing is parsed or checked here.
    connect(m_monto, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->monto = s; });
    connect(m_motivo, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->motivo = s; });
    // Enter in the reason takes the same path as the button. click() does nothing on a disabled
    // button, so Enter cannot send a second time while the first is busy.
    connect(m_motivo, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
    // The task object is dropped on purpose: a QCoro coroutine starts at once and keeps running
    // without it.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        auto t = _guardarMovimiento();
        Q_UNUSED(t);
    });
    connect(m_form, &MovimientoCajaController::changed, this, &MovimientoCajaDialog::refresh);
    tellWhenGone(m_form);
    // Gives the kind buttons their first check and style and the icon its picture. It touches
    // nearly every widget member, so it must come after all of them are built.
    refresh();
}

void MovimientoCajaDialog::buildTitle(QVBoxLayout* col, QWidget* content) {
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    m_icon = new PlainLabel(content);
    m_icon->setObjectName(QStringLiteral("movimientoIcon"));
    m_icon->setFixedSize(48, 48);
    m_icon->setAlignment(Qt::AlignCenter);
    top->addWidget(m_icon);
    auto* title = new PlainLabel(QStringLiteral("MOVIMIENTO DE CAJA CHICA"), content);
    title->setObjectName(QStringLiteral("movimientoTitle"));
    title->setWordWrap(true);
    title->setFont(Theme::textFont(19, QFont::ExtraBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    top->addWidget(title, 1);
    col->addLayout(top);
    col->addSpacing(20);
}

void MovimientoCajaDialog::buildKinds(QVBoxLayout* col, QWidget* content) {
    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(10);
    // No button group ties the two together; refresh() keeps exactly one of them checked.
    auto kindButton = [content](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, content);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(Theme::ButtonHeight);
        b->setFont(Theme::textFont(14, QFont::Bold));
        return b;
    };
    m_retiro = kindButton(QStringLiteral("RETIRO / EGRESO"), QStringLiteral("movimientoRetiroButton"));
    m_ingreso = kindButton(QStringLiteral("INGRESO / SENCILLO"), QStringLiteral("movimientoIngresoButton"));
    kinds->addWidget(m_retiro, 1);
    kinds->addWidget(m_ingreso, 1);
    col->addLayout(kinds);
    col->addSpacing(20);
}

// Child objects are deleted later, in the QObject base destructor, so the controller is still
// alive for this call.
MovimientoCajaDialog::~MovimientoCajaDialog() {
    m_form->screenGone();
}

MovimientoCajaDialog* MovimientoCajaDialog::open(Shell& shell) {
    return turno_ui::openOnce<MovimientoCajaDialog>(shell, true,
                                                    [&] { return new MovimientoCajaDialog(shell); });
}

// The height is measured at the same width the constructor fixes; the two must stay equal or
// wrapped text would be measured wrongly.
QSize MovimientoCajaDialog::sizeHint() const {
    return {kMovimientoWidth, m_scroll->contentHeight(kMovimientoWidth)};
}

// The event loop runs during the wait, so the dialog may be deleted or finished before the outcome
// arrives. `self` is tested first because isDone() needs a living dialog. In either case the
// outcome is discarded, its notice included.
QCoro::Task<> MovimientoCajaDialog::_guardarMovimiento() {
    QPointer self(this);
    Shell& shell = m_shell;
    const TurnoDialogOutcome outcome = co_await m_form->guardarMovimiento();
    if (!self || isDone())
        co_return;
    turno_ui::apply(this, shell, outcome);
}

// Safe to repeat, since it only copies controller state to the widgets: setChecked() emits
// `toggled` but not `clicked`, so the kind handlers do not run again.
void MovimientoCajaDialog::refresh() {
    const bool retiro = m_form->esRetiro();
    m_retiro->setChecked(retiro);
    m_ingreso->setChecked(!retiro);
    m_retiro->setStyleSheet(kindStyle(retiro, kRetiroBorder, Theme::Red100));
    m_ingreso->setStyleSheet(kindStyle(!retiro, kIngresoBorder, Theme::Green100));
    // `soft` is a copy at 12% opacity for the box behind the icon; the icon itself is drawn in the
    // full colour.
    QColor soft = m_form->colorTipo();
    soft.setAlphaF(0.12);
    m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(Theme::rgba(soft)));
    m_icon->setPixmap(
        turnoIcon(retiro ? TurnoIcon::MoneyOff : TurnoIcon::Money, m_form->colorTipo(), 28).pixmap(28, 28));
    m_motivo->setPlaceholderText(m_form->pistaMotivo());
    m_submit->setFill(m_form->colorTipo(), Theme::White);
    m_submit->setBusy(m_form->isBusy());
}

} // namespace orvia
