/*
 * Shows the progress of a card charge and lets the user cancel it, retry it or free the terminal.
 * show builds the dialog and awaits it in the modal host, and the first showEvent starts the
 * TransbankC2CController. From then on the buttons call the controller, which answers with
 * changed, so that refresh redraws the dialog from the current phase, or with closeRequested,
 * which ends it. The widgets are created once and afterwards only updated, shown or hidden, so
 * every build method must have run before the first refresh.
 */
#include "ui/checkout/transbank_c2c_dialog.h"

#include "core/utils/app_formatters.h"
#include "ui/checkout/terminal_dialog_parts.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

using C2CPhase = TransbankC2CController::Phase;

// Drawn in grid units, so the mark keeps its proportions at both sizes used here: 30 in the header
// box and 72 in the body.
QPixmap c2cCheckIcon(int size, const QColor& c) {
    return terminal::icon24(size, [&](QPainter& p) {
        p.setPen(terminal::stroke(c, 2.6));
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
    });
}

// Draws the gateway's symbol in strokes of 1.8 grid units. A value that matches none of the tested
// icons gets the cloud.
QPixmap gatewayIcon(PaymentGateway::Icono icon, int size, const QColor& c) {
    using Icono = PaymentGateway::Icono;
    return terminal::icon24(size, [&](QPainter& p) {
        p.setPen(terminal::stroke(c, 1.8));
        if (icon == Icono::Dispositivo) { // a point-of-sale device
            p.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
            p.drawRect(QRectF(8.5, 5, 7, 5));
            // Six keys in two rows, at x 9, 12 and 15 and y 13.5 and 16.5. The pen's round cap
            // turns each point into a dot as wide as the stroke.
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 3; ++k)
                    p.drawPoint(QPointF(9 + k * 3, 13.5 + r * 3));
        } else if (icon == Icono::SinContacto) { // contactless waves
            // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock, so starting at -60 and spanning 120 gives a curve that bulges to the right.
            // The boxes are 8, 14, 20 and 26 high, all centred on y 12, and each starts 3.5
            // further right than the one before.
            for (int k = 0; k < 4; ++k)
                p.drawArc(QRectF(4 + k * 3.5 - 6, 12 - (4 + k * 3), 2 * (4 + k * 3) - 4, 2 * (4 + k * 3)),
                          -60 * 16, 120 * 16);
        } else if (icon == Icono::Tarjeta) { // a card
            p.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 2, 2);
            p.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
            p.drawLine(QPointF(6, 15), QPointF(10, 15));
        } else { // a cloud with an upward arrow
            QPainterPath cloud;
            cloud.moveTo(7, 18.5);
            cloud.cubicTo(2, 18.5, 2, 11, 7, 11);
            cloud.cubicTo(7.5, 5, 16.5, 5, 17, 10);
            cloud.cubicTo(22, 10, 22, 18.5, 17, 18.5);
            p.drawPath(cloud);
            p.drawLine(QPointF(12, 20.5), QPointF(12, 12));
            p.drawPolyline(QPolygonF({QPointF(9, 15), QPointF(12, 12), QPointF(15, 15)}));
        }
    });
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumHeight(Theme::ButtonHeight);
    b->setFont(Theme::textFont(15, QFont::DemiBold));
    // The button never takes keyboard focus, so neither Tab nor a click moves the focus to it and
    // a stray Space does not press it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The controller is created in the initializer list because the builders below already read its
// look and its amount. Nothing is charged yet at this point; that waits for showEvent.
TransbankC2CDialog::TransbankC2CDialog(PaymentService* service, QString gatewayId, qint64 sucursalId,
                                       double monto, std::optional<QString> terminalId,
                                       TransbankC2CController::Timings timings, QWidget* parent)
    : ModalDialog(parent), m_charge(new TransbankC2CController(service, std::move(gatewayId), sucursalId,
                                                               monto, std::move(terminalId), timings, this)) {
    setObjectName(QStringLiteral("transbankC2CDialog"));

    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(0);

    buildHeader(col);
    col->addSpacing(18);

    // Amount: the whole pesos the terminal is asked for.
    col->addWidget(terminal::amountPanel(
        m_content, QStringLiteral("c2c"),
        QStringLiteral("background: %1; border-radius: 16px;").arg(Theme::rgba(Theme::PageBackground)),
        u'$' + AppFormatters::groupThousands(AppFormatters::roundPesos(m_charge->monto())), Theme::Navy));
    col->addSpacing(20);

    buildState(col);
    col->addSpacing(20);

    buildButtons(col);

    // Wraps the content once it is complete. sizeHint and refresh both rely on m_scroll, so it
    // must exist before the first refresh below.
    m_scroll = new ScrollingContent(this, m_content);
    setFixedWidth(kWidth);

    // The buttons talk straight to the controller and change nothing in the dialog themselves.
    // Even "Cerrar" only asks: the dialog goes away when the controller answers with
    // closeRequested.
    connect(m_cancel, &QPushButton::clicked, m_charge, &TransbankC2CController::cancelar);
    connect(m_close, &QPushButton::clicked, m_charge, &TransbankC2CController::cerrar);
    connect(m_retry, &QPushButton::clicked, m_charge, &TransbankC2CController::reintentar);
    connect(m_unlock, &QPushButton::clicked, m_charge, &TransbankC2CController::desbloquear);
    connect(m_charge, &TransbankC2CController::changed, this, &TransbankC2CDialog::refresh);
    // Ends the dialog with the controller's result, or with an empty QVariant when there is none,
    // which show then passes on as no answer.
    connect(m_charge, &TransbankC2CController::closeRequested, this, [this] {
        const auto& r = m_charge->result();
        done(r ? QVariant::fromValue(*r) : QVariant());
    });
    connect(m_charge, &TransbankC2CController::notice, this, [this](const QString& text, bool ok) {
        // The host is looked up for each notice, and a notice that finds none is dropped.
        if (SnackBarHost* snacks = SnackBarHost::of(this))
            snacks->show(text, ok ? Theme::SuccessGreen : Theme::SnackBackground, 3000);
    });
    // Puts the widgets in their initial state, since no changed signal has arrived to do it.
    refresh();
}

// Header: icon box, title, terminal, elapsed seconds.
void TransbankC2CDialog::buildHeader(QVBoxLayout* col) {
    const auto& look = m_charge->look();
    const terminal::Header header =
        terminal::header(m_content, QStringLiteral("c2cIcon"), QStringLiteral("c2cTitle"), look.title, 2);
    m_icon = header.icon;
    // Gives the box its brand colour from the start; refresh rewrites this style and turns the box
    // green on approval.
    m_icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 14px;").arg(Theme::rgba(look.brand)));
    m_terminal = terminal::label(m_content, QStringLiteral("c2cTerminal"), Theme::textFont(13),
                                 Theme::Slate500, Qt::AlignLeft | Qt::AlignVCenter);
    header.titles->addWidget(m_terminal);
    m_elapsed =
        terminal::label(m_content, QStringLiteral("c2cElapsed"), Theme::monoFont(15), Theme::Slate800);
    // terminal::label turns word wrap on, but the seconds counter has to stay on one line.
    m_elapsed->setWordWrap(false);
    // This replaces the sheet that terminal::label set, so the text colour has to be given again
    // along with the background and padding.
    m_elapsed->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 4px 10px;")
            .arg(Theme::rgba(Theme::Slate800), Theme::rgba(Theme::Slate200)));
    header.row->addWidget(m_elapsed, 0, Qt::AlignTop);
    col->addLayout(header.row);
}

// Body: progress, approval or error.
void TransbankC2CDialog::buildState(QVBoxLayout* col) {
    const auto& look = m_charge->look();
    // The progress, approval and error widgets all sit in the same column from the start. refresh
    // chooses which are visible, and the layout gives hidden ones no room, so the column shrinks
    // and grows with the phase.
    m_spinner = new Spinner(m_content, 56, look.brand, 5);
    m_spinner->setObjectName(QStringLiteral("c2cProgress"));
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_bigCheck = new PlainLabel(m_content);
    m_bigCheck->setObjectName(QStringLiteral("c2cApprovedIcon"));
    m_bigCheck->setPixmap(c2cCheckIcon(72, Theme::BrightGreen));
    m_bigCheck->setAlignment(Qt::AlignCenter);
    col->addWidget(m_bigCheck);
    m_errorIcon = new PlainLabel(m_content);
    m_errorIcon->setObjectName(QStringLiteral("c2cErrorIcon"));
    m_errorIcon->setPixmap(terminal::errorIcon(56, Theme::RedDark));
    m_errorIcon->setAlignment(Qt::AlignCenter);
    col->addWidget(m_errorIcon);
    col->addSpacing(12);
    m_status = terminal::label(m_content, QStringLiteral("c2cStatus"), Theme::textFont(16, QFont::DemiBold),
                               Theme::Navy);
    col->addWidget(m_status);
    col->addSpacing(6);
    m_hint = terminal::label(m_content, QStringLiteral("c2cHint"), Theme::textFont(13), Theme::Slate500);
    // The hint is fixed by the gateway's look; refresh only shows or hides it.
    m_hint->setText(look.hint);
    col->addWidget(m_hint);
    m_authCode =
        terminal::label(m_content, QStringLiteral("c2cAuthCode"), Theme::monoFont(16), Theme::SuccessGreen);
    col->addWidget(m_authCode);
    m_error = terminal::label(m_content, QStringLiteral("c2cError"), Theme::textFont(15, QFont::DemiBold),
                              Theme::RedDark);
    col->addWidget(m_error);
}

// Buttons.
void TransbankC2CDialog::buildButtons(QVBoxLayout* col) {
    const auto& look = m_charge->look();
    m_cancel = button(m_content, QStringLiteral("c2cCancel"), look.cancelButton);
    Theme::styleFilledButton(m_cancel, Theme::Slate200, Theme::Slate800);
    col->addWidget(m_cancel);
    // The three buttons have equal stretch, so the visible ones share the width evenly. After a
    // failure that offers the unlock there are three of them, while an unconfirmed charge leaves
    // "Cerrar" alone across the whole row.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_close = button(m_content, QStringLiteral("c2cClose"), QStringLiteral("Cerrar"));
    Theme::styleFilledButton(m_close, Theme::Slate200, Theme::Slate800);
    row->addWidget(m_close, 1);
    m_unlock = button(m_content, QStringLiteral("c2cUnlock"), QStringLiteral("Cancelar POS"));
    Theme::styleFilledButton(m_unlock, Theme::Navy, Theme::White);
    // The spinner lives inside the unlock button, at the left of its caption, and refresh shows it
    // only while the unlock is running.
    auto* unlockRow = new QHBoxLayout(m_unlock);
    unlockRow->setContentsMargins(12, 0, 0, 0);
    m_unlockSpinner = new Spinner(m_unlock, 18, Theme::White, 2.5);
    unlockRow->addWidget(m_unlockSpinner, 0, Qt::AlignVCenter);
    unlockRow->addStretch(1);
    row->addWidget(m_unlock, 1);
    m_retry = button(m_content, QStringLiteral("c2cRetry"), QStringLiteral("Reintentar"));
    Theme::styleFilledButton(m_retry, look.brand, Theme::White);
    row->addWidget(m_retry, 1);
    col->addLayout(row);
}

// Covers every way the dialog can go, including deletion without a closeRequested. The controller
// is a child object, deleted only after this body has run, so calling it here is still valid.
TransbankC2CDialog::~TransbankC2CDialog() {
    m_charge->abandonar();
}

void TransbankC2CDialog::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // The charge starts once the dialog is on screen.
    if (!m_started) {
        // Set before starting, so a later show event cannot launch a second charge.
        m_started = true;
        m_charge->start();
    }
}

// The width is fixed and the height follows the content, so the hint changes whenever refresh
// shows or hides something.
QSize TransbankC2CDialog::sizeHint() const {
    return {kWidth, m_scroll->contentHeight(kWidth)};
}

QCoro::Task<std::optional<PaymentStatusResult>>
TransbankC2CDialog::show(Navigator& navigator, PaymentService& service, QString gatewayId, qint64 sucursalId,
                         double monto, std::optional<QString> terminalId, QString origen,
                         TransbankC2CController::Timings timings) {
    ModalHost* host = navigator.modalHost();
    // Without a host no dialog is built and no charge starts; the caller gets the same empty
    // answer as for a charge that was not approved.
    if (!host)
        co_return std::nullopt;
    ModalOptions options = ModalOptions::dialog(false);
    options.maxHeightFraction = 0.9;
    auto* dialog = new TransbankC2CDialog(&service, std::move(gatewayId), sucursalId, monto,
                                          std::move(terminalId), timings);
    // This has to happen before execFor, because showing the dialog starts the charge and the
    // controller should have its origen by then.
    dialog->m_charge->origen = std::move(origen);
    auto result = co_await host->execFor<PaymentStatusResult>(dialog, options);
    // Only an approval is an answer.
    if (result && !result->isApproved)
        co_return std::nullopt;
    co_return result;
}

// Works out the whole appearance from the controller each time it signals a change. The dialog
// keeps no copy of the phase, so the order in which phases arrive does not matter here.
void TransbankC2CDialog::refresh() {
    const C2CPhase phase = m_charge->phase();
    // A closed charge that has a result still counts as approved. Otherwise the check mark and the
    // code would disappear while the dialog is on its way out.
    const bool approved = phase == C2CPhase::Approved || (phase == C2CPhase::Closed && m_charge->result());
    const bool failed = phase == C2CPhase::Failed;
    const bool unconfirmed = phase == C2CPhase::Unconfirmed;
    const bool busy = phase == C2CPhase::Starting || phase == C2CPhase::Waiting ||
                      phase == C2CPhase::Cancelling || phase == C2CPhase::Verifying;
    const auto& look = m_charge->look();

    // On approval the gateway's symbol gives way to a check mark, and the box behind it turns
    // green in the next step.
    m_icon->setPixmap(approved ? c2cCheckIcon(30, Theme::White) : gatewayIcon(look.icon, 30, Theme::White));
    m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;")
                              .arg(Theme::rgba(approved ? Theme::BrightGreen : look.brand)));
    const auto& terminal = m_charge->terminalId();
    m_terminal->setText(terminal ? QStringLiteral("Terminal: ") + *terminal
                                 : QStringLiteral("Conectando con POS..."));
    m_elapsed->setText(QString::number(m_charge->elapsedSeconds()) + u's');
    // Shown only while waiting and from the first full second, so "0s" never appears.
    m_elapsed->setVisible(phase == C2CPhase::Waiting && m_charge->elapsedSeconds() >= 1);

    m_spinner->setVisible(busy);
    m_hint->setVisible(busy);
    m_bigCheck->setVisible(approved);
    m_errorIcon->setVisible(failed || unconfirmed);
    m_status->setText(m_charge->statusLine());
    m_status->setStyleSheet(
        QStringLiteral("color: %1;").arg(Theme::rgba(approved ? Theme::SuccessGreen : Theme::Navy)));
    // The two branches have different types, so the expression creates a temporary optional, which
    // the const reference keeps alive until the method ends. An approval without a code leaves it
    // empty, and the label is hidden.
    const auto& code = approved && m_charge->result() ? m_charge->result()->codigoAutorizacion : std::nullopt;
    m_authCode->setText(code ? QStringLiteral("Código Autorización: ") + *code : QString());
    m_authCode->setVisible(code.has_value());
    m_error->setText(m_charge->errorText().value_or(QString()));
    m_error->setVisible((failed || unconfirmed) && m_charge->errorText());

    // The cancel button stays while a cancel runs, disabled, so the dialog does not jump.
    m_cancel->setVisible(phase == C2CPhase::Starting || phase == C2CPhase::Waiting ||
                         phase == C2CPhase::Cancelling);
    // Only a charge that is starting or waiting can be cancelled. Verifying counts as busy too,
    // but the button is hidden then.
    m_cancel->setEnabled(phase == C2CPhase::Starting || phase == C2CPhase::Waiting);
    const bool unlocking = m_charge->isUnlocking();
    m_close->setVisible(failed || unconfirmed);
    // Retry appears only after a definite failure. An unconfirmed charge offers just "Cerrar", so
    // it cannot be sent again from here.
    m_retry->setVisible(failed);
    // While an unlock runs, all three buttons in the row are disabled, so it can be neither
    // repeated nor overtaken by a retry or a close.
    m_close->setEnabled(!unlocking);
    m_retry->setEnabled(!unlocking);
    m_unlock->setVisible(failed && m_charge->offersUnlock());
    m_unlock->setEnabled(!unlocking);
    m_unlock->setText(unlocking ? QStringLiteral("Cancelando...") : QStringLiteral("Cancelar POS"));
    m_unlockSpinner->setVisible(unlocking);
    // Comes last, so that the scroll area is told about the change once all texts and visibilities
    // are final.
    m_scroll->contentChanged();
}

} // namespace orvia
