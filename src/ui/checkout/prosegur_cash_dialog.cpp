/*
 * Shows a cash machine payment while it runs and hands the outcome to the caller that awaits
 * show(). The builders create each widget once, then refresh() reads the controller again after
 * every changed signal to set the texts and choose what is visible. The buttons call the
 * controller directly, and its finished signal stores the result in an answer shared with show()
 * before closing the dialog. The run is queued by the first showEvent, so building the dialog
 * alone starts no payment.
 */
#include "ui/checkout/prosegur_cash_dialog.h"

#include "core/utils/app_formatters.h"
#include "data/services/storage_service.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/theme.h"
#include "viewmodels/common/ui_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orvia {

namespace {

// A banknote, for the header while the machine works.
QPixmap cashIcon(int size, const QColor& color) {
    // Coordinates are on a 24 by 24 grid that the scale maps to the asked size, pen included: at
    // size 28 the 1.8 pen comes out 2.1 wide.
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(color, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        // This line and the next start and end at the same point, so each shows as a dot as wide
        // as the pen.
        p.drawLine(QPointF(5.5, 9.5), QPointF(5.5, 9.5));
        p.drawLine(QPointF(18.5, 14.5), QPointF(18.5, 14.5));
    });
}

// The stroke is in grid units and grows with the icon: 2.6 at size 28 draws a line about 3 wide,
// and 2.8 at size 52 one about 6 wide.
QPixmap cashCheckIcon(int size, const QColor& color, qreal stroke = 2.6) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(5, 12.5);
        path.lineTo(10, 17.5);
        path.lineTo(19, 7);
        p.drawPath(path);
    });
}

QPixmap crossIcon(int size, const QColor& color, qreal stroke = 2.6) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
    });
}

// A large mark in a tinted circle: the check when paid, the cross with an error.
QPixmap bigMark(bool ok) {
    // Same side as TurningArrow and as the label that holds this picture, so swapping one for the
    // other leaves the row's height alone.
    constexpr int size = 88;
    const QColor fg = ok ? Theme::BrightGreen : Theme::RedDark;
    const QColor bg = ok ? Theme::Green100 : Theme::Red100;
    const QPixmap mark = ok ? cashCheckIcon(52, fg, 2.8) : crossIcon(52, fg, 2.8);
    return paintedPixmap(size, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawEllipse(QRectF(0, 0, size, size));
        // Centres the 52 mark in the 88 circle with 18 free on each side. The target is in painter
        // units while mark.rect() is in the pixmap's own pixels, so the whole mark is drawn even
        // if its device pixel ratio is above 1.
        p.drawPixmap(QRectF((size - 52) / 2.0, (size - 52) / 2.0, 52, 52), mark, mark.rect());
    });
}

// A circle with a downward arrow (money going into the machine), turned by the dialog's animation.
class TurningArrow : public QWidget {
public:
    explicit TurningArrow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("prosegurTurning"));
        setFixedSize(88, 88);
    }
    // Only stores the angle and asks for a repaint; Qt paints later and merges requests that come
    // close together.
    void setAngle(qreal a) {
        m_angle = a;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::Amber100);
        p.drawEllipse(c, 44, 44);
        // The rotation is confined to this save and restore pair, so the arc turns about the
        // centre while the arrow drawn afterwards stays upright.
        p.save();
        p.translate(c);
        p.rotate(m_angle);
        p.setPen(QPen(Theme::Amber, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree. The arc starts at 30 degrees and spans
        // 300, and the 60 degree gap is what makes the turning visible.
        p.drawArc(QRectF(-32, -32, 64, 64), 30 * 16, 300 * 16);
        p.restore();
        p.setPen(QPen(Theme::DeepOrange, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(c + QPointF(0, -14), c + QPointF(0, 12));
        QPainterPath head;
        head.moveTo(c + QPointF(-9, 4));
        head.lineTo(c + QPointF(0, 13));
        head.lineTo(c + QPointF(9, 4));
        p.drawPath(head);
    }

private:
    qreal m_angle = 0;
};

// Common look for the dialog's texts. An empty name leaves the label without an object name, which
// suits captions that no one needs to look up. Wrapping is on by default, so a long message grows
// downwards within the fixed dialog width.
QLabel* prosegurLabel(const QString& text, QWidget* parent, int px, QFont::Weight weight, const QColor& color,
                      const QString& name = {}) {
    auto* l = new PlainLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setFont(Theme::textFont(px, weight));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(color)));
    return l;
}

// The style rule is tied to the object name. QLabel is itself a QFrame, so a plain QFrame rule
// would also put the border and background on every label inside the panel.
QWidget* panel(QWidget* parent, const QString& name, const QColor& background, const QColor& border) {
    auto* w = new QFrame(parent);
    w->setObjectName(name);
    w->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
            .arg(name, Theme::rgba(background), Theme::rgba(border)));
    return w;
}

// "Total Depositado:" and its amount on one line.
QLabel* amountRow(QVBoxLayout* col, QWidget* parent, const QString& caption, const QString& name,
                  const QColor& color, QWidget** row = nullptr) {
    // Caption and amount share a widget of their own, which lets a caller that passes `row` hide
    // both at once. The returned label is the amount, left empty here for refresh() to fill.
    auto* line = new QWidget(parent);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(prosegurLabel(caption, line, 14, QFont::Medium, color));
    h->addStretch(1);
    auto* value = prosegurLabel(QString(), line, 15, QFont::Bold, color, name);
    // Undoes the wrapping set by prosegurLabel, so an amount is not broken over two lines.
    value->setWordWrap(false);
    h->addWidget(value);
    col->addWidget(line);
    if (row)
        *row = line;
    return value;
}

} // namespace

// m_run is created first because the builders read its inputs and the connections need it. It is a
// child of the dialog and lives as long as the dialog does.
ProsegurCashDialog::ProsegurCashDialog(PaymentService* payments, ProsegurCashInputs inputs,
                                       ProsegurCashService::Options machine,
                                       ProsegurCashController::Timings timings, QWidget* parent)
    : ModalDialog(parent),
      m_run(new ProsegurCashController(payments, std::move(inputs), std::move(machine), this)),
      m_answer(std::make_shared<std::optional<PaymentStatusResult>>()) {
    setObjectName(QStringLiteral("prosegurCashDialog"));
    // Must be in place before the run starts, which cannot happen until showEvent has queued it.
    m_run->timings = timings;
    // Read back from the controller because the `inputs` parameter has been moved from by now.
    const ProsegurCashInputs& in = m_run->inputs();

    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(14);

    // The builders append to the column from top to bottom, so the order of these calls is the
    // order on screen. They also use m_content as parent, which has to exist before them.
    buildHeader(col, in);
    buildAmount(col, in);
    buildState(col);
    buildProgress(col);
    buildResult(col);
    buildRefund(col);
    buildError(col);
    buildButtons(col);

    m_scroll = new ScrollingContent(this, m_content);
    setFixedWidth(kWidth);

    // One turn every 2 s for as long as the dialog lives.
    m_rotation = new QVariantAnimation(this);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(2000);
    m_rotation->setLoopCount(-1);
    // m_turning is declared as a plain QWidget because TurningArrow is known only in this source
    // file. The cast holds as long as buildState() creates a TurningArrow, and it has to run after
    // that call.
    connect(m_rotation, &QVariantAnimation::valueChanged, this,
            [turning = static_cast<TurningArrow*>(m_turning)](const QVariant& v) {
                turning->setAngle(v.toReal());
            });
    m_rotation->start();

    connect(m_cancel, &QPushButton::clicked, m_run, &ProsegurCashController::cancel);
    connect(m_close, &QPushButton::clicked, m_run, &ProsegurCashController::closeWithFailure);
    connect(m_retry, &QPushButton::clicked, m_run, &ProsegurCashController::retry);
    connect(m_continue, &QPushButton::clicked, m_run, &ProsegurCashController::confirmChangeHandedOver);
    connect(m_run, &ProsegurCashController::changed, this, &ProsegurCashDialog::refresh);
    // The answer is stored before done(), since show() looks at it once the dialog has ended. The
    // QVariant passed to done() is not read by show(), so the payment's outcome travels only
    // through m_answer.
    connect(m_run, &ProsegurCashController::finished, this, [this](const PaymentStatusResult& r) {
        *m_answer = r;
        m_run->screenGone();
        done(QVariant(true));
    });
    tellWhenGone(m_run);
    // Puts the widgets in line with the controller's initial state without waiting for a signal.
    // It touches the widgets of every builder and m_scroll, so it has to come after all of them.
    refresh();
}

// Header: the state's icon, the title and where the machine is.
void ProsegurCashDialog::buildHeader(QVBoxLayout* col, const ProsegurCashInputs& in) {
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_headerIcon = new PlainLabel(m_content);
    m_headerIcon->setObjectName(QStringLiteral("prosegurHeaderIcon"));
    // The box is larger than the 28 icon that refresh() puts in it, leaving 10 on each side for
    // the tinted background.
    m_headerIcon->setFixedSize(48, 48);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_headerIcon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        prosegurLabel(kTitulo, m_content, 19, QFont::Bold, Theme::Navy, QStringLiteral("prosegurTitle")));
    titles->addWidget(
        prosegurLabel(in.middlewareIp + u':' + QString::number(in.puerto) + QStringLiteral(" · ") + in.posId,
                      m_content, 13, QFont::Normal, Theme::Slate500, QStringLiteral("prosegurMachineLine")));
    header->addLayout(titles, 1);
    col->addLayout(header);
}

// The amount to collect.
void ProsegurCashDialog::buildAmount(QVBoxLayout* col, const ProsegurCashInputs& in) {
    auto* amount = panel(m_content, QStringLiteral("prosegurAmountPanel"), Theme::Navy, Theme::Navy);
    auto* amountCol = new QVBoxLayout(amount);
    amountCol->setContentsMargins(16, 14, 16, 14);
    amountCol->setSpacing(4);
    auto* amountCaption = prosegurLabel(QStringLiteral("TOTAL A COBRAR EN EFECTIVO"), amount, 12,
                                        QFont::DemiBold, Theme::Slate400);
    amountCaption->setAlignment(Qt::AlignCenter);
    amountCol->addWidget(amountCaption);
    // The amount and the machine line come from the inputs, which are settled before the dialog is
    // built, so refresh() does not touch them.
    auto* amountValue = prosegurLabel(AppFormatters::formatCurrency(in.monto), amount, 34, QFont::Bold,
                                      Theme::Amber, QStringLiteral("prosegurMonto"));
    amountValue->setAlignment(Qt::AlignCenter);
    amountCol->addWidget(amountValue);
    col->addWidget(amount);
}

// The state's picture.
void ProsegurCashDialog::buildState(QVBoxLayout* col) {
    // Both pictures sit in one centred row. refresh() shows the turning arrow only while
    // processing and the mark only when not, so they are not shown together.
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addStretch(1);
    auto* turning = new TurningArrow(m_content);
    m_turning = turning;
    pictureRow->addWidget(m_turning);
    m_bigMark = new PlainLabel(m_content);
    m_bigMark->setObjectName(QStringLiteral("prosegurBigMark"));
    m_bigMark->setFixedSize(88, 88);
    pictureRow->addWidget(m_bigMark);
    pictureRow->addStretch(1);
    col->addLayout(pictureRow);

    m_status = prosegurLabel(QString(), m_content, 17, QFont::DemiBold, Theme::Navy,
                             QStringLiteral("prosegurStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    col->addWidget(m_status);
    m_detail = prosegurLabel(QString(), m_content, 14, QFont::Normal, Theme::Slate500,
                             QStringLiteral("prosegurDetail"));
    m_detail->setAlignment(Qt::AlignCenter);
    col->addWidget(m_detail);
}

// Progress of the money going in.
void ProsegurCashDialog::buildProgress(QVBoxLayout* col) {
    // Bar and text share this box so that refresh() can hide them with one call.
    m_progressBox = new QWidget(m_content);
    auto* progressCol = new QVBoxLayout(m_progressBox);
    progressCol->setContentsMargins(0, 0, 0, 0);
    progressCol->setSpacing(6);
    m_progress = new QProgressBar(m_progressBox);
    m_progress->setObjectName(QStringLiteral("prosegurProgress"));
    // QProgressBar takes whole numbers, so the fraction is shown in thousandths: refresh() turns
    // 0.25 into 250 and 0.3333 into 333.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(10);
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 5px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 5px; }")
            .arg(Theme::rgba(Theme::Slate200), Theme::rgba(Theme::Amber)));
    progressCol->addWidget(m_progress);
    m_progressText = prosegurLabel(QString(), m_progressBox, 13, QFont::DemiBold, Theme::Slate500,
                                   QStringLiteral("prosegurProgressText"));
    m_progressText->setAlignment(Qt::AlignCenter);
    progressCol->addWidget(m_progressText);
    col->addWidget(m_progressBox);
}

// What the machine took and gave back, once paid.
void ProsegurCashDialog::buildResult(QVBoxLayout* col) {
    m_resultPanel = panel(m_content, QStringLiteral("prosegurResultPanel"), Theme::Green50, Theme::Green100);
    auto* resultCol = new QVBoxLayout(m_resultPanel);
    resultCol->setContentsMargins(16, 12, 16, 12);
    resultCol->setSpacing(6);
    m_depositado = amountRow(resultCol, m_resultPanel, QStringLiteral("Total Depositado:"),
                             QStringLiteral("prosegurTotalDepositado"), Theme::Slate800);
    m_vuelto = amountRow(resultCol, m_resultPanel, QStringLiteral("Vuelto Entregado:"),
                         QStringLiteral("prosegurVueltoEntregado"), Theme::Slate800);
    // The row is kept as well as the amount because refresh() hides this line, caption included,
    // when the machine paid out all the change.
    m_noEntregado = amountRow(resultCol, m_resultPanel, QStringLiteral("Vuelto No Entregado:"),
                              QStringLiteral("prosegurVueltoNoEntregado"), Theme::Red700, &m_noEntregadoRow);
    // Being inside the result panel, this text can be seen only while the panel is shown too,
    // whatever its own visibility says.
    m_changeOwed = prosegurLabel(QString(), m_resultPanel, 14, QFont::DemiBold, Theme::Red700,
                                 QStringLiteral("prosegurVueltoPendiente"));
    resultCol->addWidget(m_changeOwed);
    col->addWidget(m_resultPanel);
}

// Money to give back after a failed sale the machine had taken.
void ProsegurCashDialog::buildRefund(QVBoxLayout* col) {
    // Its visibility follows the controller's refund state and not the error text, so it can stand
    // together with the error panel.
    m_refundPanel = panel(m_content, QStringLiteral("prosegurRefundPanel"), Theme::Amber100, Theme::Amber);
    auto* refundCol = new QVBoxLayout(m_refundPanel);
    refundCol->setContentsMargins(16, 12, 16, 12);
    refundCol->setSpacing(6);
    m_refundAmount = amountRow(refundCol, m_refundPanel, QStringLiteral("Dinero a devolver al cliente:"),
                               QStringLiteral("prosegurMontoDevolver"), Theme::DeepOrange);
    m_refundNote = prosegurLabel(QString(), m_refundPanel, 13, QFont::Normal, Theme::Slate800,
                                 QStringLiteral("prosegurRefundNote"));
    refundCol->addWidget(m_refundNote);
    col->addWidget(m_refundPanel);
}

void ProsegurCashDialog::buildError(QVBoxLayout* col) {
    m_errorPanel = prosegurLabel(QString(), m_content, 14, QFont::Medium, Theme::Red700,
                                 QStringLiteral("prosegurError"));
    // Replaces the style sheet set by prosegurLabel instead of adding to it, which is why the text
    // colour is given again.
    m_errorPanel->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 12px; padding: 12px; }")
            .arg(Theme::rgba(Theme::Red700), Theme::rgba(Theme::Red50), Theme::rgba(Theme::Red100)));
    col->addWidget(m_errorPanel);
}

// All four buttons are created here and refresh() picks the ones that fit the state. Hidden
// buttons take no room in the layout and the rest expand, so a single button fills the row and two
// of them share it.
void ProsegurCashDialog::buildButtons(QVBoxLayout* col) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto makeButton = [this](const QString& text, const QString& name, const QColor& bg, const QColor& fg) {
        auto* b = new QPushButton(text, m_content);
        b->setObjectName(name);
        b->setMinimumHeight(Theme::ButtonHeight);
        b->setFont(Theme::textFont(15, QFont::DemiBold));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Theme::styleFilledButton(b, bg, fg);
        return b;
    };
    m_cancel = makeButton(QStringLiteral("Cancelar Operación"), QStringLiteral("prosegurCancel"),
                          Theme::Red100, Theme::Red700);
    m_close = makeButton(QStringLiteral("Cerrar"), QStringLiteral("prosegurClose"), Theme::Slate200,
                         Theme::Slate800);
    m_retry =
        makeButton(QStringLiteral("Reintentar"), QStringLiteral("prosegurRetry"), Theme::Amber, Theme::White);
    m_continue = makeButton(QStringLiteral("Continuar"), QStringLiteral("prosegurContinue"),
                            Theme::BrightGreen, Theme::White);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_continue);
    col->addLayout(buttons);
}

// Runs however the dialog ends, so abandonar() is also called after a payment that finished
// normally. The controller is a child object, deleted only after this body, so it is still alive
// for the call.
ProsegurCashDialog::~ProsegurCashDialog() {
    // Closed by the host (the session ended): what the machine holds is settled without a screen.
    m_run->abandonar();
}

// The height is asked for at the fixed width, because wrapped texts change height with the width.
// show() separately limits the dialog to kMaxHeightFraction of the height.
QSize ProsegurCashDialog::sizeHint() const {
    return {kWidth, m_scroll->contentHeight(kWidth)};
}

void ProsegurCashDialog::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // The run starts once the dialog's first frame is up.
    if (!m_started) {
        // Qt can send a show event more than once, for instance when a hidden widget is shown
        // again. The flag keeps that from starting a second run.
        m_started = true;
        // m_run is the timer's context object, so if the dialog is destroyed before the event loop
        // gets here, the call is dropped.
        QTimer::singleShot(0, m_run, &ProsegurCashController::start);
    }
}

void ProsegurCashDialog::refresh() {
    const ProsegurCashController& r = *m_run;
    // An error text that is still set while the controller is processing is not treated as an
    // error, so the working state wins over it.
    const bool error = r.errorText().has_value() && !r.processing();

    if (r.paid())
        m_headerIcon->setPixmap(cashCheckIcon(28, Theme::BrightGreen));
    else if (error)
        m_headerIcon->setPixmap(crossIcon(28, Theme::RedDark));
    else
        m_headerIcon->setPixmap(cashIcon(28, Theme::DeepOrange));
    // Paid is tested before error, in the same order as for the icon above, so icon and background
    // always match.
    const QColor iconBox = r.paid() ? Theme::Green100 : error ? Theme::Red100 : Theme::Amber100;
    m_headerIcon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 14px;").arg(Theme::rgba(iconBox)));

    m_turning->setVisible(r.processing());
    // With no processing, no payment and no error, neither picture is shown.
    m_bigMark->setVisible(!r.processing() && (r.paid() || error));
    // isVisible() is also false while the dialog itself is not on screen, so no mark is drawn
    // during the constructor's refresh().
    if (m_bigMark->isVisible())
        m_bigMark->setPixmap(bigMark(r.paid()));

    m_status->setText(r.statusLine());
    m_status->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                .arg(Theme::rgba(error ? Theme::RedDark : Theme::Navy)));
    m_detail->setText(r.detailLine().value_or(QString()));
    m_detail->setVisible(r.detailLine().has_value());

    m_progressBox->setVisible(r.showsProgress());
    m_progress->setValue(int(std::lround(r.progressFraction() * 1000)));
    m_progressText->setText(r.progressText());

    // Guards the reads of lastResult() below, which may hold nothing. A failed result also hides
    // the panel, and the amounts from before stay in it unseen.
    const bool paidResult = r.lastResult() && r.lastResult()->success;
    m_resultPanel->setVisible(paidResult);
    if (paidResult) {
        m_depositado->setText(money(r.lastResult()->totalDeposited));
        m_vuelto->setText(money(r.lastResult()->totalDispensed));
        m_noEntregado->setText(money(r.lastResult()->totalNotDispensed));
        // For a sale of 15000 with 20000 put in, 4000 paid out and 1000 not paid out, all three
        // rows show. With 5000 paid out the last figure is 0 and its row disappears.
        m_noEntregadoRow->setVisible(r.lastResult()->totalNotDispensed > 0);
    }
    m_changeOwed->setVisible(r.awaitsChangeHandover());
    m_changeOwed->setText(QStringLiteral("La máquina no entregó todo el vuelto: entregue al cliente ") +
                          money(r.changeOwed()) + QStringLiteral(" desde la caja."));

    // Held back while processing, so the cashier sees a sum to return only once the machine's work
    // has stopped.
    const bool refund = r.refund() != ProsegurCashController::Refund::None && !r.processing();
    m_refundPanel->setVisible(refund);
    m_refundAmount->setText(money(r.amountToReturn()));
    m_refundNote->setText(r.refundNote());

    m_errorPanel->setVisible(error);
    m_errorPanel->setText(r.errorText().value_or(QString()));

    // A tap outside does not close the dialog, so Cerrar and Reintentar are the ways out of an
    // error. They appear together, and never beside the cancel button, which needs the opposite
    // condition.
    m_close->setVisible(error);
    m_retry->setVisible(error);
    m_cancel->setVisible(!error && r.processing());
    // While processing continues but canCancel() is false, the button stays in its place, disabled
    // and with the waiting text, so it cannot be pressed again.
    m_cancel->setText(r.canCancel() ? QStringLiteral("Cancelar Operación") : QStringLiteral("Cancelando..."));
    m_cancel->setEnabled(r.canCancel());
    m_continue->setVisible(r.awaitsChangeHandover());

    // Comes last because the content's height depends on all the texts and visibilities set above.
    m_scroll->contentChanged();
}

// The inputs and options are moved into the dialog, but `payments` is passed on as a raw pointer,
// so the service has to outlive the whole run.
QCoro::Task<PaymentStatusResult> ProsegurCashDialog::show(QWidget* context, PaymentService& payments,
                                                          ProsegurCashInputs inputs,
                                                          ProsegurCashService::Options machine,
                                                          ProsegurCashController::Timings timings) {
    ModalHost* host = ModalHost::of(context);
    if (!host)
        co_return PaymentStatusResult::failure(kInterrumpido);
    auto* dialog = new ProsegurCashDialog(&payments, std::move(inputs), std::move(machine), timings);
    // Takes a share of the answer before waiting. The dialog may already be destroyed when exec()
    // resumes, so nothing after the co_await may use `dialog`.
    const std::shared_ptr<std::optional<PaymentStatusResult>> answer = dialog->m_answer;
    ModalOptions options = ModalOptions::dialog(false);
    options.maxHeightFraction = kMaxHeightFraction;
    co_await host->exec(dialog, options);
    // The answer is empty if the dialog ended without the finished signal, for example when the
    // host closed it. The caller then gets the interruption failure below.
    if (*answer)
        co_return **answer;
    co_return PaymentStatusResult::failure(kInterrumpido);
}

QCoro::Task<PaymentStatusResult> ProsegurCashDialog::show(QWidget* context, PaymentService& payments,
                                                          StorageService& storage, PaymentGatewayInfo entry,
                                                          qint64 sucursalId, double monto, QString origen,
                                                          ProsegurCashController::Timings timings) {
    // Reading the terminal's options suspends this coroutine, and the caller's widget can be
    // destroyed meanwhile. The QPointer then turns null, while `context` would dangle, so only
    // `guard` is used after the co_await.
    QPointer<QWidget> guard(context);
    ProsegurCashService::Options machine = co_await ProsegurCashService::terminalOptions(storage);
    if (!guard)
        co_return PaymentStatusResult::failure(kInterrumpido);
    ProsegurCashInputs inputs = ProsegurCashInputs::of(entry, sucursalId, monto);
    // ProsegurCashInputs::of() is not given the origin, so it is set here before the inputs are
    // handed on.
    inputs.origen = std::move(origen);
    co_return co_await show(guard, payments, std::move(inputs), std::move(machine), timings);
}

} // namespace orvia
