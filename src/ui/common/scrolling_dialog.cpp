/*
 * Stacks a header, a scroll area and a footer, and works out the dialog's height from the parts
 * themselves, because Qt caps a scroll area's own size hint. Callers fill the three columns
 * through their layouts; a layout change in the body is caught by the event filter and repeated on
 * the dialog.
 */
#include "ui/common/scrolling_dialog.h"

#include "ui/common/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvia {

namespace {
constexpr int kMarginX = 24;
constexpr int kMarginTop = 20;
constexpr int kMarginBottom = 18;
constexpr int kSpacing = 14;

int heightAt(const QWidget* w, int width) {
    // Asked relative to the parent, so a part counts as visible even before the dialog is on
    // screen.
    if (!w->isVisibleTo(w->parentWidget()))
        return 0;
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
    return h >= 0 ? h : w->sizeHint().height();
}

QVBoxLayout* column(QWidget* w) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(kSpacing);
    return l;
}
} // namespace

ScrollingDialog::ScrollingDialog(int width, QWidget* parent) : ModalDialog(parent), m_width(width) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kMarginX, kMarginTop, kMarginX, kMarginBottom);
    root->setSpacing(kSpacing);
    m_header = new QWidget(this);
    m_headerLayout = column(m_header);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dialogScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("dialogBody"));
    m_bodyLayout = column(m_body);
    m_scroll->setWidget(m_body);
    // The scrolling part wears the dialog's own surface.
    m_body->setAttribute(Qt::WA_StyledBackground);
    m_body->setStyleSheet(
        QStringLiteral("QWidget#dialogBody { background: %1; }").arg(Theme::rgba(surfaceColor())));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_footer = new QWidget(this);
    m_footerLayout = column(m_footer);
    root->addWidget(m_header);
    root->addWidget(m_scroll, 1);
    root->addWidget(m_footer);
    // Content that grows or shrinks asks the host to place the dialog again.
    m_body->installEventFilter(this);
}

bool ScrollingDialog::eventFilter(QObject* watched, QEvent* event) {
    // A scroll area does not pass its widget's layout requests up, so the dialog gets one of its
    // own. The body's event still goes on to the body.
    if (watched == m_body && event->type() == QEvent::LayoutRequest)
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    return ModalDialog::eventFilter(watched, event);
}

int ScrollingDialog::heightForWidth(int width) const {
    // Style sheets set sizes only once a widget is polished.
    ensurePolished();
    m_body->ensurePolished();
    const int inner = width - 2 * kMarginX;
    int h = kMarginTop + kMarginBottom;
    int parts = 0;
    for (const QWidget* w : {m_header, m_body, m_footer}) {
        const int part = heightAt(w, inner);
        if (part > 0) {
            h += part;
            ++parts;
        }
    }
    // Parts of 40, 200 and 50 px give 38 + 290 + 2 * 14 = 356. Without the header, its 40 px and
    // one gap go, leaving 302.
    return h + std::max(0, parts - 1) * kSpacing;
}

QSize ScrollingDialog::sizeHint() const {
    return {m_width, heightForWidth(m_width)};
}

QSize ScrollingDialog::minimumSizeHint() const {
    // Leaves the content out, so the host can make the dialog shorter than its content and the
    // body scrolls.
    return {m_width, kMarginTop + kMarginBottom};
}

} // namespace orvia
