/*
 * Shows one card charge on a serial terminal and hands back its result. The controller owns the
 * course of the charge; the dialog forwards button presses to it and redraws itself in refresh()
 * whenever the controller reports a change. The static show() builds the dialog, opens it on the
 * modal host and awaits the result, and the first show event starts the charge. The dialog
 * finishes with a result when the controller asks for it to close. Without a host or a result,
 * show() returns the controller's not-approved result.
 */
#include "ui/checkout/bancoestado_pos_dialog.h"

#include "core/utils/app_formatters.h"
#include "ui/checkout/terminal_dialog_parts.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

using PosPhase = BancoEstadoPosController::Phase;

// A card terminal: body, screen and keys.
QPixmap posIcon(int size, const QColor& c) {
    return terminal::icon24(size, [&](QPainter& p) {
        p.setPen(terminal::stroke(c, 1.8));
        p.drawRoundedRect(QRectF(5.5, 2.5, 13, 19), 2.5, 2.5);
        p.drawRect(QRectF(8, 5, 8, 5));
        p.setPen(terminal::stroke(c, 2.2));
        // Nine dots for the keys: x is 9, 12 and 15, y is 13, 15.7 and 18.4, which keeps them
        // below the screen (it ends at y = 10) and inside the body (it ends at 21.5).
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                p.drawPoint(QPointF(9 + k * 3, 13 + r * 2.7));
    });
}

QPixmap checkCircleIcon(int size, const QColor& c) {
    return terminal::icon24(size, [&](QPainter& p) {
        p.setPen(terminal::stroke(c, 2));
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
    });
}

// A filled circle with a white check or cross, for the centre of the dialog.
QPixmap markIcon(int size, const QColor& c, bool check) {
    return terminal::icon24(size, [&](QPainter& p) {
        // Without a pen the disc gets no outline; the white pen for the check or cross is set
        // after the disc is drawn.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), 11, 11);
        p.setPen(terminal::stroke(Theme::White, 2.4));
        if (check) {
            p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
        } else {
            p.drawLine(QPointF(8, 8), QPointF(16, 16));
            p.drawLine(QPointF(16, 8), QPointF(8, 16));
        }
    });
}

QPixmap usbIcon(int size, const QColor& c) {
    return terminal::icon24(size, [&](QPainter& p) {
        p.setPen(terminal::stroke(c, 1.8));
        p.drawLine(QPointF(12, 3), QPointF(12, 19));
        p.drawPolyline(QPolygonF({QPointF(9.5, 5.5), QPointF(12, 3), QPointF(14.5, 5.5)}));
        p.drawPolyline(QPolygonF({QPointF(12, 15), QPointF(7, 11.5), QPointF(7, 8.5)}));
        p.drawPolyline(QPolygonF({QPointF(12, 12.5), QPointF(17, 9.5), QPointF(17, 7)}));
        p.drawRect(QRectF(15.5, 5.5, 3, 2));
        p.drawEllipse(QPointF(7, 7.5), 1.2, 1.2);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 20), 1.8, 1.8);
    });
}

} // namespace

BancoEstadoPosDialog::BancoEstadoPosDialog(PaymentService* payments, qint64 sucursalId, double monto,
                                           QString puerto, int baudRate,
                                           BancoEstadoPosController::Timings timings, QWidget* parent)
    : ModalDialog(parent), m_charge(new BancoEstadoPosController(
                               payments, sucursalId, monto, std::move(puerto), baudRate, timings, this)) {
    setObjectName(QStringLiteral("bancoEstadoPosDialog"));

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(0);

    buildHeader(content, col);
    col->addSpacing(18);

    // The amount, tip included.
    col->addWidget(terminal::amountPanel(
        content, QStringLiteral("bePos"),
        QStringLiteral("background: %1; border: 1px solid %2; border-radius: 16px;")
            .arg(Theme::rgba(withAlpha(Theme::Orange, 0.08)), Theme::rgba(withAlpha(Theme::Orange, 0.3))),
        AppFormatters::formatCurrency(m_charge->monto()), Theme::DeepOrange));
    col->addSpacing(20);

    buildState(content, col);
    col->addSpacing(10);

    // Why the dialog stays after "Cancelar Cobro".
    m_notice = terminal::label(content, QStringLiteral("bePosCancelNotice"),
                               Theme::textFont(13, QFont::DemiBold), Theme::DeepOrange);
    m_notice->setText(BancoEstadoPosController::kCancelacionPendiente);
    m_notice->setContentsMargins(12, 10, 12, 10);
    m_notice->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 12px;")
            .arg(Theme::rgba(Theme::DeepOrange), Theme::rgba(withAlpha(Theme::Orange, 0.12))));
    col->addWidget(m_notice);

    buildDetails(content, col);

    m_error = terminal::label(content, QStringLiteral("bePosError"), Theme::textFont(14, QFont::DemiBold),
                              Theme::RedDark);
    m_error->setContentsMargins(12, 10, 12, 10);
    m_error->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px;")
            .arg(Theme::rgba(Theme::RedDark), Theme::rgba(withAlpha(Theme::Red, 0.08)),
                 Theme::rgba(withAlpha(Theme::Red, 0.3))));
    col->addWidget(m_error);
    col->addSpacing(20);

    m_button = new QPushButton(content);
    m_button->setObjectName(QStringLiteral("bePosButton"));
    m_button->setMinimumHeight(Theme::ButtonHeight);
    m_button->setFont(Theme::textFont(15, QFont::DemiBold));
    m_button->setFocusPolicy(Qt::NoFocus);
    col->addWidget(m_button);

    m_scroll = new ScrollingContent(this, content);
    setFixedWidth(kWidth);

    // The button has one connection for all phases. What a press means is decided by the
    // controller, which also supplies the button's text and enabled state, so a press does not
    // close the dialog by itself.
    connect(m_button, &QPushButton::clicked, m_charge, &BancoEstadoPosController::pulsarBoton);
    connect(m_charge, &BancoEstadoPosController::changed, this, &BancoEstadoPosDialog::refresh);
    // The result travels as a QVariant through done() and comes out typed from execFor() in
    // show().
    connect(m_charge, &BancoEstadoPosController::closeRequested, this,
            [this](const PaymentStatusResult& r) { done(QVariant::fromValue(r)); });
    // Sets the first texts and hides the parts that do not belong to the opening phase, since the
    // build methods create the marks, the notice, the details and the error without hiding them.
    refresh();
}

// Header: state icon, title, port.
void BancoEstadoPosDialog::buildHeader(QWidget* content, QVBoxLayout* col) {
    const terminal::Header header =
        terminal::header(content, QStringLiteral("bePosHeaderIcon"), QStringLiteral("bePosTitle"),
                         QStringLiteral("BancoEstado POS Autoservicio"), 4);
    m_headerIcon = header.icon;
    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(6);
    auto* usb = new PlainLabel(content);
    usb->setPixmap(usbIcon(16, Theme::Slate500));
    portRow->addWidget(usb, 0, Qt::AlignVCenter);
    auto* port = terminal::label(content, QStringLiteral("bePosPort"), Theme::textFont(13), Theme::Slate500,
                                 Qt::AlignLeft | Qt::AlignVCenter);
    // Port and speed are read once here, and refresh() does not touch this line again.
    port->setText(
        QStringLiteral("Nexgo UN20 · %1 (%2 8N1)").arg(m_charge->puerto()).arg(m_charge->baudRate()));
    portRow->addWidget(port, 1);
    header.titles->addLayout(portRow);
    col->addLayout(header.row);
}

// Centre: the turning ring, or the end state's mark.
void BancoEstadoPosDialog::buildState(QWidget* content, QVBoxLayout* col) {
    // The ring and both marks are built together in the same column. refresh() decides their
    // visibility from the phase, so a change of state needs no new widgets.
    m_spinner = new Spinner(content, 56, Theme::Orange, 5);
    m_spinner->setObjectName(QStringLiteral("bePosProgress"));
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_approvedMark = new PlainLabel(content);
    m_approvedMark->setObjectName(QStringLiteral("bePosApprovedMark"));
    m_approvedMark->setPixmap(markIcon(64, Theme::BrightGreen, true));
    m_approvedMark->setAlignment(Qt::AlignCenter);
    col->addWidget(m_approvedMark);
    m_failedMark = new PlainLabel(content);
    m_failedMark->setObjectName(QStringLiteral("bePosFailedMark"));
    m_failedMark->setPixmap(markIcon(64, Theme::RedDark, false));
    m_failedMark->setAlignment(Qt::AlignCenter);
    col->addWidget(m_failedMark);
    col->addSpacing(12);
    m_status = terminal::label(content, QStringLiteral("bePosStatus"), Theme::textFont(16, QFont::DemiBold),
                               Theme::Navy);
    col->addWidget(m_status);
}

// The approval's details.
void BancoEstadoPosDialog::buildDetails(QWidget* content, QVBoxLayout* col) {
    m_details = new QFrame(content);
    m_details->setObjectName(QStringLiteral("bePosDetails"));
    // The selector names the frame by its object name. QLabel derives from QFrame, so a bare
    // QFrame rule would also put the border and background on the labels inside.
    m_details->setStyleSheet(
        QStringLiteral("QFrame#bePosDetails { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::rgba(withAlpha(Theme::BrightGreen, 0.08)),
                 Theme::rgba(withAlpha(Theme::BrightGreen, 0.35))));
    auto* grid = new QGridLayout(m_details);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // Adds a caption and its value to grid row r and returns both. The first two callers keep the
    // value alone; the card row keeps the caption as well, because refresh() hides the pair when
    // there are no card digits.
    const auto row = [&](int r, const QString& captionText, const QString& name) {
        auto* c = terminal::label(m_details, name + QStringLiteral("Caption"), Theme::textFont(13),
                                  Theme::Slate500, Qt::AlignLeft | Qt::AlignVCenter);
        c->setText(captionText);
        grid->addWidget(c, r, 0);
        auto* v = terminal::label(m_details, name, Theme::monoFont(15), Theme::Navy,
                                  Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(v, r, 1);
        return std::pair{c, v};
    };
    m_authCode = row(0, QStringLiteral("Cód. Autorización:"), QStringLiteral("bePosAuthCode")).second;
    m_operation = row(1, QStringLiteral("Nº Operación:"), QStringLiteral("bePosOperation")).second;
    std::tie(m_cardCaption, m_card) = row(2, QStringLiteral("Tarjeta:"), QStringLiteral("bePosCard"));
    col->addWidget(m_details);
}

BancoEstadoPosDialog::~BancoEstadoPosDialog() {
    // Closed by the host (a logout): the sale runs to its end without a screen.
    m_charge->abandonar();
}

void BancoEstadoPosDialog::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // The charge starts once the dialog is on screen.
    if (!m_started) {
        m_started = true;
        m_charge->start();
    }
}

QSize BancoEstadoPosDialog::sizeHint() const {
    // The width is fixed, so the height is whatever the content needs at that width; it changes as
    // refresh() shows and hides parts.
    return {kWidth, m_scroll->contentHeight(kWidth)};
}

QCoro::Task<PaymentStatusResult> BancoEstadoPosDialog::show(Navigator& navigator, PaymentService& payments,
                                                            const PaymentGatewayInfo& pasarela,
                                                            qint64 sucursalId, double monto, QString origen,
                                                            BancoEstadoPosController::Timings timings) {
    ModalHost* host = navigator.modalHost();
    // With no host there is nowhere to show the dialog, so no charge is started and the caller
    // gets the same kind of result as for a dismissed one.
    if (!host)
        co_return BancoEstadoPosController::resultadoNoAprobado(std::nullopt);
    ModalOptions options = ModalOptions::dialog(false);
    options.maxHeightFraction = 0.9;
    auto* dialog = new BancoEstadoPosDialog(&payments, sucursalId, monto, pasarela.puertoCom(),
                                            pasarela.baudRate(), timings);
    // Must be set before the dialog is opened, because showing it starts the charge.
    dialog->m_charge->origen = std::move(origen);
    // The dialog is not touched after this await; the answer is taken from the returned value
    // alone.
    const std::optional<PaymentStatusResult> result =
        co_await host->execFor<PaymentStatusResult>(dialog, options);
    // An empty result means the dialog ended without one, for example when it was closed from
    // outside. It is turned into a not-approved result, so callers do not have to handle a missing
    // value.
    co_return result.value_or(BancoEstadoPosController::resultadoNoAprobado(std::nullopt));
}

void BancoEstadoPosDialog::refresh() {
    const PosPhase phase = m_charge->phase();
    const auto& r = m_charge->respuesta();
    // Closed does not tell how the charge ended, so isApproved() decides there. This keeps the
    // approved or failed look while the dialog is going away; otherwise it would fall back to the
    // neutral one.
    const bool approved =
        phase == PosPhase::Approved || (phase == PosPhase::Closed && m_charge->isApproved());
    const bool failed = phase == PosPhase::Failed || (phase == PosPhase::Closed && !m_charge->isApproved());
    const bool processing = phase == PosPhase::Processing;

    // Approved is tested first, then failed; what remains, processing included, takes the orange
    // colour and the terminal icon.
    const QColor headerColor = approved ? Theme::BrightGreen : failed ? Theme::RedDark : Theme::Orange;
    m_headerIcon->setPixmap(approved ? checkCircleIcon(30, headerColor)
                            : failed ? terminal::errorIcon(30, headerColor)
                                     : posIcon(30, headerColor));
    m_headerIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;")
                                    .arg(Theme::rgba(withAlpha(headerColor, 0.14))));

    m_spinner->setVisible(processing);
    m_approvedMark->setVisible(approved);
    m_failedMark->setVisible(failed);
    m_status->setText(m_charge->statusText());
    m_status->setStyleSheet(
        QStringLiteral("color: %1;").arg(Theme::rgba(approved ? Theme::SuccessGreen : Theme::Navy)));
    // A pending cancellation matters while the terminal is still working. Once there is an
    // outcome, the notice gives way to it.
    m_notice->setVisible(processing && m_charge->cancelacionPendiente());

    // Needs both the approval and a response, since an approved phase alone gives nothing to fill
    // the rows with.
    m_details->setVisible(approved && r);
    if (r) {
        // A missing code or operation number shows N/A, so its row stays in place. The card row is
        // treated differently: with last digits 1234 it reads **** 1234, and without digits both
        // caption and value are hidden.
        m_authCode->setText(r->codigoAutorizacion.value_or(QStringLiteral("N/A")));
        m_operation->setText(r->numeroOperacion.value_or(QStringLiteral("N/A")));
        m_card->setText(r->ultimos4 ? QStringLiteral("**** ") + *r->ultimos4 : QString());
    }
    m_cardCaption->setVisible(r && r->ultimos4);
    m_card->setVisible(r && r->ultimos4);
    m_error->setText(m_charge->errorText().value_or(QString()));
    // The text is set in any phase but shown for a failure alone, so an error text present during
    // processing stays out of sight.
    m_error->setVisible(failed && m_charge->errorText());

    m_button->setText(m_charge->botonTexto());
    m_button->setEnabled(m_charge->botonHabilitado());
    if (approved)
        Theme::styleFilledButton(m_button, Theme::BrightGreen, Theme::White);
    else if (failed)
        Theme::styleFilledButton(m_button, Theme::Navy, Theme::White);
    else
        Theme::styleFilledButton(m_button, Theme::Slate200, Theme::Slate800);
    // Comes last, once the texts and visibilities are set, because sizeHint() takes its height
    // from this same object and the content may have grown or shrunk.
    m_scroll->contentChanged();
}

} // namespace orvia
