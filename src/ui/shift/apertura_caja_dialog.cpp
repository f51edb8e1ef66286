/*
 * Shows the form that opens a cash shift and keeps its data in a controller: edits and
 * quick-amount taps go to the controller, and its changed signal runs refresh(), which copies the
 * amount, the chip marks and the busy state back to the widgets. Submitting starts _abrirCaja(),
 * which awaits the controller and hands the outcome to turno_ui::apply(). Callers come in through
 * open(), which avoids a second dialog.
 */
#include "ui/shift/apertura_caja_dialog.h"

#include "ui/common/flow_layout.h"
#include "ui/common/navigator.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/shell.h"
#include "ui/common/theme.h"
#include "ui/common/turno_icons.h"
#include "ui/shift/turno_dialog_parts.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/shift/apertura_caja_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

namespace orvia {

namespace {

constexpr int kAperturaCajaWidth = 540;
const QColor kOpenGreen = Theme::BrightGreen;

// Gives nullopt when no branch is selected. The constructor calls it once, so a branch chosen
// later doesn't reach a form that is already open.
std::optional<qint64> selectedBranch(Shell& shell) {
    const auto& s = shell.authViewModel().selectedSucursal();
    return s ? std::optional<qint64>(s->id) : std::nullopt;
}

// Place %4 is used twice, so a checked chip's border takes the colour of its fill.
QString montoChipStyle() {
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px;"
               " padding: 6px 14px; }"
               "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
        .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Slate800), Theme::rgba(Theme::Slate200),
             Theme::rgba(kOpenGreen), Theme::rgba(Theme::White));
}

} // namespace

// The amount field and the submit button have to exist before the closing refresh(), which uses
// both without a null check.
AperturaCajaDialog::AperturaCajaDialog(Shell& shell, QWidget* parent)
    : ModalDialog(parent), m_shell(shell),
      m_form(new AperturaCajaController(shell.turnoViewModel(), selectedBranch(shell), this)) {
    setObjectName(kObjectName);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(26, 24, 26, 22);
    col->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(turno_ui::heading(turnoIcon(TurnoIcon::LockOpen, kOpenGreen, 28), kOpenGreen,
                                     QStringLiteral("APERTURA DE TURNO DE CAJA"),
                                     QStringLiteral("Ingrese el fondo inicial en efectivo en la gaveta"),
                                     content),
                   1);
    auto* close = new QToolButton(content);
    close->setObjectName(QStringLiteral("aperturaCloseButton"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setIcon(turnoIcon(TurnoIcon::Close, Theme::Slate500, 22));
    close->setIconSize(QSize(22, 22));
    close->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    // Tapping a button without focus leaves the keyboard focus in the field being filled in.
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    top->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(top);
    col->addSpacing(22);

    buildChips(col, content);

    std::tie(m_monto, m_notas) =
        turno_ui::amountAndText(col,
                                {.amountLabel = QStringLiteral("Fondo Inicial Personalizado (CLP):"),
                                 .amountName = QStringLiteral("aperturaMontoField"),
                                 .textLabel = QStringLiteral("Notas u Observaciones (Opcional)"),
                                 .textHint = QStringLiteral("Ej: Turno mañana, billetes de $1.000 y $2.000"),
                                 .textName = QStringLiteral("aperturaNotasField")},
                                content);
    col->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(QStringLiteral("CANCELAR / CERRAR"), content);
    cancel->setObjectName(QStringLiteral("aperturaCancelButton"));
    cancel->setMinimumHeight(Theme::ButtonHeight);
    cancel->setFont(Theme::textFont(14, QFont::Bold));
    cancel->setFocusPolicy(Qt::NoFocus);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 12px; padding: 8px 12px; }")
            .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Slate500), Theme::rgba(Theme::Slate200)));
    buttons->addWidget(cancel, 1);
    m_submit = new BusyButton(QStringLiteral("INICIAR TURNO DE CAJA"), content);
    m_submit->setObjectName(QStringLiteral("aperturaSubmitButton"));
    m_submit->setFill(kOpenGreen, Theme::White);
    // The stretches are 1 and 2, so submit gets about twice the width of cancel. If the content
    // takes the full 540 px, 488 remain inside the margins and 476 after the gap: about 159 and
    // 317.
    buttons->addWidget(m_submit, 2);
    col->addLayout(buttons);

    m_scroll = new ScrollingContent(this, content);
    setFixedWidth(kAperturaCajaWidth);

    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    // The explicit refresh() makes the chip marks follow typed amounts as well. The notes need
    // none, as refresh() shows nothing that depends on them.
    connect(m_monto, &QLineEdit::textChanged, this, [this](const QString& s) {
        m_form->monto = s;
        refresh();
    });
    connect(m_notas, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->notas = s; });
    // Enter goes through click(), so it takes the button's own path and does nothing while the
    // button is disabled.
    connect(m_monto, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        // A QCoro coroutine runs on after its Task object is destroyed, so letting the task go
        // here doesn't cancel the opening.
        auto t = _abrirCaja();
        Q_UNUSED(t);
    });
    connect(m_form, &AperturaCajaController::changed, this, &AperturaCajaDialog::refresh);
    tellWhenGone(m_form);
    refresh();
}

void AperturaCajaDialog::buildChips(QVBoxLayout* col, QWidget* content) {
    col->addWidget(turno_ui::fieldLabel(QStringLiteral("Montos Rápidos Sugeridos:"), content));
    col->addSpacing(10);
    auto* chipsBox = new QWidget(content);
    auto* chips = new FlowLayout(chipsBox, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    for (double monto : AperturaCajaController::montosRapidos()) {
        auto* chip = new QPushButton(AperturaCajaController::chipLabel(monto), chipsBox);
        // The cast keeps decimals out of the object name: 20000.0 gives "aperturaChip20000".
        chip->setObjectName(QStringLiteral("aperturaChip%1").arg(qint64(monto)));
        chip->setCheckable(true);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setMinimumHeight(Theme::MinTouch - 8);
        chip->setFont(Theme::textFont(14, QFont::DemiBold));
        chip->setStyleSheet(montoChipStyle());
        // refresh() reads the amount back from this property to decide whether the chip is marked.
        chip->setProperty("monto", monto);
        connect(chip, &QPushButton::clicked, this, [this, monto] { m_form->seleccionarMonto(monto); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    col->addWidget(chipsBox);
    col->addSpacing(20);
}

// The controller is a child of the dialog, and QObject deletes children after this body has run,
// so m_form is still valid here.
AperturaCajaDialog::~AperturaCajaDialog() {
    m_form->screenGone();
}

AperturaCajaDialog* AperturaCajaDialog::open(Shell& shell, std::function<void()> onRefresh,
                                             bool dismissible) {
    return turno_ui::openOnce<AperturaCajaDialog>(shell, dismissible, [&] {
        auto* dialog = new AperturaCajaDialog(shell);
        // An empty callback is left unconnected, since calling one throws std::bad_function_call.
        // With the dialog as context, the connection ends when the dialog is destroyed.
        if (onRefresh)
            connect(dialog, &AperturaCajaDialog::refreshRequested, dialog, std::move(onRefresh));
        return dialog;
    });
}

QSize AperturaCajaDialog::sizeHint() const {
    return {kAperturaCajaWidth, m_scroll->contentHeight(kAperturaCajaWidth)};
}

QCoro::Task<> AperturaCajaDialog::_abrirCaja() {
    // The dialog may be destroyed during the await, so the guard and the shell reference are taken
    // as locals beforehand. Afterwards self is tested first, because isDone() needs a living
    // dialog.
    QPointer self(this);
    Shell& shell = m_shell;
    const TurnoDialogOutcome outcome = co_await m_form->abrirCaja();
    // Closed meanwhile: the controller dropped the answer; nothing shows and nothing refreshes.
    if (!self || isDone())
        co_return;
    turno_ui::apply(this, shell, outcome, [this] { emit refreshRequested(); });
}

void AperturaCajaDialog::refresh() {
    // setText() fires textChanged, which calls refresh() again. If the controller has "20000" and
    // the field "5000", the inner call finds both equal and the recursion ends. The test also
    // spares the cursor, which setText() would move to the end on each keystroke.
    if (m_monto->text() != m_form->monto)
        m_monto->setText(m_form->monto);
    // setChecked() doesn't emit clicked, so marking a chip can't select its amount again.
    for (QPushButton* chip : m_chips)
        chip->setChecked(m_form->chipSeleccionado(chip->property("monto").toDouble()));
    m_submit->setBusy(m_form->isBusy());
}

} // namespace orvia
