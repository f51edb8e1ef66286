/*
 * Builds the dialog shown after a sale and runs its receipt print. The constructor creates the
 * TicketSuccessController first, because the builders take their texts and rows from it, and then
 * connects its changed signal to refresh, which maps the printing state onto the widgets. A print
 * starts from the button or from the first showEvent; both go through _imprimirTicket, which
 * awaits the controller and reports a failure in the snack bar. open creates the dialog and hands
 * it to the navigator's modal host.
 */
#include "ui/checkout/ticket_success_dialog.h"

#include "ui/common/navigator.h"
#include "ui/common/painted_icon.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvia {

namespace {

const QColor kPdfInk = Theme::Emerald700;
const QColor kPdfBackground = Theme::Emerald50;
const QColor kPdfBorder = Theme::Emerald200;

// A document with a folded corner and "PDF" across it.
QPixmap pdfIcon(const QColor& ink) {
    return paintedPixmap(28, [&](QPainter& p) {
        QPainterPath page;
        page.moveTo(6, 2);
        page.lineTo(17, 2);
        page.lineTo(23, 8);
        page.lineTo(23, 26);
        page.lineTo(6, 26);
        page.closeSubpath();
        setIconStroke(p, ink);
        p.drawPath(page);
        p.drawLine(QPointF(17, 2), QPointF(17, 8));
        p.drawLine(QPointF(17, 8), QPointF(23, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The band runs from x 2 to 22, so it sticks out past the page's left edge at 6 and stops
        // just short of the right edge at 23. It is painted after the outline in order to cover
        // the part of the left edge behind it.
        p.drawRoundedRect(QRectF(2, 13, 20, 9), 2, 2);
        QFont f = Theme::textFont(7, QFont::Black);
        p.setFont(f);
        p.setPen(Theme::White);
        p.drawText(QRectF(2, 13, 20, 9), Qt::AlignCenter, QStringLiteral("PDF"));
    });
}

// Paints a filled disc with a gift on it when the flag is set and a check mark otherwise. All
// coordinates are for the fixed size of 88, so changing the size means redrawing both shapes.
QPixmap badge(bool cortesia) {
    const int size = 88;
    return paintedPixmap(size, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(cortesia ? Theme::Emerald100 : Theme::BrightGreen);
        p.drawEllipse(QRectF(0, 0, size, size));
        const QColor ink = cortesia ? Theme::Emerald600 : Theme::White;
        if (cortesia) {
            // A gift: box, lid and ribbon.
            p.setBrush(ink);
            p.drawRoundedRect(QRectF(26, 42, 36, 24), 3, 3);
            p.drawRoundedRect(QRectF(22, 32, 44, 10), 3, 3);
            // The ribbon is a strip in the disc's own colour, which makes it look cut out of the
            // box and lid. It spans x 42 to 46, centred on 44, the middle of the badge.
            p.setBrush(Theme::Emerald100);
            p.drawRect(QRectF(42, 32, 4, 34));
            p.setPen(QPen(ink, 3));
            p.setBrush(Qt::NoBrush);
            // The two loops of the bow meet at x 44 and end at y 32, where the lid begins.
            p.drawEllipse(QRectF(32, 22, 12, 10));
            p.drawEllipse(QRectF(44, 22, 12, 10));
        } else {
            QPainterPath check;
            check.moveTo(26, 46);
            check.lineTo(39, 59);
            check.lineTo(63, 32);
            // The brush still holds the disc's green here, so the area drawPath fills inside the
            // open check blends into the disc and only the thick stroke is seen.
            p.setPen(QPen(ink, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(check);
        }
    });
}

} // namespace

TicketSuccessDialog::TicketSuccessDialog(Shell& shell, TicketSuccessArgs args, QWidget* parent)
    : ScrollingDialog(kWidth, parent), m_shell(shell) {
    setObjectName(QStringLiteral("ticketSuccessDialog"));
    PosViewModel* pos = &shell.posViewModel();
    AuthViewModel* auth = &shell.authViewModel();
    // The controller is a child of the dialog and is deleted with it. The lambda does its lookup
    // each time the controller calls it instead of passing a value fixed at this point, and it
    // holds plain pointers to the shell's view models, so those must outlive the dialog.
    m_ctl = new TicketSuccessController(
        std::move(args), &shell.printer(),
        [pos, auth] { return emisorDocumentos(emisorCatalogoDe(pos), auth, emisor::kVenta); }, this);

    buildHeader();

    QVBoxLayout* b = bodyLayout();
    b->setContentsMargins(28, 8, 28, 8);
    b->setSpacing(8);
    b->addWidget(buildResumen());

    // Decided once, while the dialog is built; refresh never adds or removes this notice later.
    if (m_ctl->muestraPdf())
        b->addWidget(buildPdfAviso());

    b->addWidget(buildProgreso());

    buildFooter();

    // refresh uses m_progress, m_print and m_printSpinner, so this has to come after buildProgreso
    // and buildFooter. The direct call sets the starting state, since connecting does not replay
    // earlier signals.
    connect(m_ctl, &TicketSuccessController::changed, this, &TicketSuccessDialog::refresh);
    refresh();
}

void TicketSuccessDialog::buildHeader() {
    QVBoxLayout* h = headerLayout();
    h->setContentsMargins(28, 24, 28, 8);
    auto* icon = new PlainLabel(this);
    icon->setObjectName(QStringLiteral("successBadge"));
    // The badge, title and subtitle are read from the controller once and stay as they are for the
    // dialog's whole life.
    icon->setPixmap(badge(m_ctl->esCortesia()));
    h->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new PlainLabel(m_ctl->titulo(), this);
    title->setObjectName(QStringLiteral("successTitulo"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Theme::textFont(24, QFont::Black));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    h->addWidget(title);
    auto* sub = new PlainLabel(m_ctl->subtitulo(), this);
    sub->setObjectName(QStringLiteral("successSubtitulo"));
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    sub->setFont(Theme::textFont(14));
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    h->addWidget(sub);
}

QWidget* TicketSuccessDialog::buildResumen() {
    auto* box = new QWidget(body());
    box->setObjectName(QStringLiteral("successResumen"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box so that the border applies to it alone; a rule for QWidget in
    // general would also draw a border around every label inside.
    box->setStyleSheet(QStringLiteral("QWidget#successResumen { background: %1; border: 1px solid %2;"
                                      " border-radius: 14px; }")
                           .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200)));
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(16, 12, 16, 12);
    bl->setSpacing(6);
    int n = 0;
    // Only rows with a value advance n, because a divider leaves the loop body early. A value, a
    // divider and another value therefore give successFila0 and successFila1, with no gap in the
    // numbering.
    for (const TicketSuccessController::Fila& f : m_ctl->filas()) {
        if (f.divider) {
            auto* line = new QFrame(box);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate200)));
            bl->addWidget(line);
            continue;
        }
        auto* row = new QHBoxLayout;
        auto* l = new PlainLabel(f.label, box);
        l->setFont(Theme::textFont(14));
        l->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Slate500)));
        auto* v = new PlainLabel(f.value, box);
        v->setObjectName(QStringLiteral("successFila%1").arg(n++));
        v->setAccessibleName(f.label);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setFont(Theme::textFont(14, f.bold ? QFont::Bold : QFont::Normal));
        // A row that carries no valid colour falls back to navy.
        v->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(Theme::rgba(f.color.isValid() ? f.color : Theme::Navy)));
        row->addWidget(l);
        // The stretch gives the value all the width its caption leaves, which is what pushes the
        // right-aligned text to the edge of the box.
        row->addWidget(v, 1);
        bl->addLayout(row);
    }
    return box;
}

QWidget* TicketSuccessDialog::buildPdfAviso() {
    // Good news, in the success green of the rest of the dialog.
    auto* pdf = new QWidget(body());
    pdf->setObjectName(QStringLiteral("successPdf"));
    pdf->setAttribute(Qt::WA_StyledBackground);
    // As in the summary box, the object name keeps the border off the icon and the text.
    pdf->setStyleSheet(QStringLiteral("QWidget#successPdf { background: %1; border: 1px solid %2;"
                                      " border-radius: 10px; }")
                           .arg(Theme::rgba(kPdfBackground), Theme::rgba(kPdfBorder)));
    auto* row = new QHBoxLayout(pdf);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* icon = new PlainLabel(pdf);
    icon->setObjectName(QStringLiteral("successPdfIcon"));
    icon->setPixmap(pdfIcon(kPdfInk));
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* text = new PlainLabel(QStringLiteral("PDF DTEmite generado correctamente"), pdf);
    text->setObjectName(QStringLiteral("successPdfTexto"));
    text->setWordWrap(true);
    text->setFont(Theme::textFont(13, QFont::DemiBold));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(kPdfInk)));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(text, 1);
    return pdf;
}

QWidget* TicketSuccessDialog::buildProgreso() {
    // Kept as a member so that refresh can show or hide the spinner and both lines with a single
    // call.
    m_progress = new QWidget(body());
    m_progress->setObjectName(QStringLiteral("successImprimiendo"));
    auto* pl = new QHBoxLayout(m_progress);
    pl->setContentsMargins(0, 4, 0, 4);
    pl->addWidget(new Spinner(m_progress, 28));
    auto* texts = new QVBoxLayout;
    auto* l1 = new PlainLabel(m_ctl->lineaImprimiendo(), m_progress);
    l1->setObjectName(QStringLiteral("successImprimiendoLinea"));
    l1->setFont(Theme::textFont(13, QFont::Bold));
    auto* l2 =
        new PlainLabel(QStringLiteral("Por favor espere un momento, procesando impresión."), m_progress);
    l2->setFont(Theme::textFont(12));
    l2->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    texts->addWidget(l1);
    texts->addWidget(l2);
    pl->addLayout(texts, 1);
    return m_progress;
}

void TicketSuccessDialog::buildFooter() {
    QVBoxLayout* f = footerLayout();
    f->setContentsMargins(28, 8, 28, 20);
    f->setSpacing(10);
    m_print = new QPushButton(QStringLiteral("IMPRIMIR TICKET TÉRMICO (ESC/POS)"), this);
    m_print->setObjectName(QStringLiteral("successImprimir"));
    m_print->setMinimumHeight(Theme::ButtonHeight);
    m_print->setFont(Theme::textFont(14, QFont::Bold));
    Theme::styleFilledButton(m_print, Theme::White, Theme::Navy);
    // setStyleSheet replaces whatever sheet the button had, so the filled style is built again
    // here and the border rule is appended to it. Setting the border rule alone would lose the
    // fill.
    m_print->setStyleSheet(
        Theme::filledButtonStyle(Theme::White, Theme::Navy, 14) +
        QStringLiteral("QPushButton { border: 2px solid %1; }").arg(Theme::rgba(Theme::Navy)));
    // A layout inside the button places the spinner near its left edge. The button still paints
    // its own caption, so the text does not change while the spinner comes and goes.
    auto* spl = new QHBoxLayout(m_print);
    spl->setContentsMargins(16, 0, 0, 0);
    m_printSpinner = new Spinner(m_print, 20, Theme::Navy, 3);
    spl->addWidget(m_printSpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    spl->addStretch(1);
    // The task is dropped on purpose: a QCoro coroutine keeps running after its Task object is
    // gone, so the click handler returns at the first suspension. Nobody awaits the print, which
    // is why _imprimirTicket has to check for itself that the dialog is still there.
    connect(m_print, &QPushButton::clicked, this, [this] {
        auto t = _imprimirTicket();
        Q_UNUSED(t);
    });
    f->addWidget(m_print);
    auto* nueva = new QPushButton(QStringLiteral("NUEVA VENTA"), this);
    nueva->setObjectName(QStringLiteral("successNuevaVenta"));
    nueva->setMinimumHeight(Theme::ButtonHeight + 4);
    nueva->setFont(Theme::textFont(16, QFont::Bold));
    Theme::styleFilledButton(nueva, Theme::BrightGreen, Theme::White);
    connect(nueva, &QPushButton::clicked, this, [this] { done(); });
    f->addWidget(nueva);
}

// Returns as soon as the dialog has been handed to the host, without waiting for it to close. The
// pointer is therefore good only while the dialog lives.
TicketSuccessDialog* TicketSuccessDialog::open(Shell& shell, TicketSuccessArgs args) {
    auto* dialog = new TicketSuccessDialog(shell, std::move(args));
    ModalOptions options = ModalOptions::dialog(false);
    options.maxHeightFraction = 0.9;
    shell.navigator().modalHost()->open(dialog, options);
    return dialog;
}

void TicketSuccessDialog::showEvent(QShowEvent* e) {
    ScrollingDialog::showEvent(e);
    // A widget can receive several show events, for example when it is hidden and shown again. The
    // flag limits the automatic print to the first one.
    if (m_shown)
        return;
    m_shown = true;
    // The automatic print starts after the first frame, before the cashier can press the button.
    QPointer self(this);
    // A zero timer fires once control is back in the event loop, so the print does not begin
    // inside the show event. imprimeSolo is asked at that moment, not when the dialog is built.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_ctl->imprimeSolo()) {
            auto t = self->_imprimirTicket();
            Q_UNUSED(t);
        }
    });
}

// Shows the progress block and the button's spinner while the controller prints, and disables the
// button so that a second click cannot start another print. "NUEVA VENTA" is left enabled, so the
// dialog can be closed during a print.
void TicketSuccessDialog::refresh() {
    const bool printing = m_ctl->imprimiendo();
    m_progress->setVisible(printing);
    m_print->setEnabled(!printing);
    m_printSpinner->setVisible(printing);
}

// Handles only the outcome of a print; the busy state is shown by refresh when the controller
// signals a change.
QCoro::Task<> TicketSuccessDialog::_imprimirTicket() {
    QPointer self(this);
    SnackBarHost* snacks = m_shell.navigator().snackBars();
    const std::optional<bool> printed = co_await m_ctl->imprimirTicket();
    // The dialog may have been closed or destroyed while this was suspended. The pointer is tested
    // first, because isDone is a member call and needs a living object.
    if (!self || isDone())
        co_return;
    // The answer has three states: empty and true both end silently, and only an explicit false
    // shows the error. Without a snack bar host the error is not shown.
    if (printed && !*printed && snacks)
        snacks->show(TicketSuccessController::kErrorImpresion, Theme::Orange, 4000);
}

} // namespace orvia
