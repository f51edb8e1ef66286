/*
 * Queues short notices and shows them one at a time as child widgets on the window's bottom edge.
 * show() adds to the queue, and showNext() builds, places and times the front entry. When the
 * timer runs out, hideCurrent() retires that notice and calls showNext() again, until the queue is
 * empty. The entry being shown is held apart from the queue, since placing and the getters read
 * it. An event filter on the window keeps the notice in place on a resize.
 */
#include "ui/common/snack_bar_host.h"
#include "ui/common/plain_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace orvia {

namespace {

// Name of the dynamic property that ties a window to its host: the constructor writes it and of()
// looks for it.
const char* const kSnackHostProperty = "orviaSnackBarHost";

// One notice on screen. The layout is fixed at construction from the SnackBar; only the background
// and the floating flag are kept, because paintEvent() needs them later.
class SnackBarWidget : public QWidget {
public:
    SnackBarWidget(const SnackBar& style, QWidget* parent)
        : QWidget(parent), m_background(style.background), m_floating(style.margins.has_value()) {
        setObjectName(QStringLiteral("snackBar"));
        // Taps go on to the page: a notice never blocks the till.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        // Custom content takes the whole row, so the early return leaves no icon and no
        // "snackBarText" label in such a notice.
        if (style.content) {
            row->addWidget(style.content(this), 1);
            return;
        }
        if (!style.icon.isNull()) {
            auto* icon = new PlainLabel(this);
            icon->setPixmap(style.icon.pixmap(22, 22));
            row->addWidget(icon, 0, Qt::AlignVCenter);
        }
        auto* text = new PlainLabel(style.text, this);
        text->setObjectName(QStringLiteral("snackBarText"));
        text->setWordWrap(true);
        text->setFont(Theme::textFont(14));
        text->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(style.textColor)));
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Margins decide the shape: without them the fill reaches the window's edges squarely,
        // with them the corners are rounded by 4 pixels.
        if (!m_floating) {
            p.fillRect(rect(), m_background);
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, m_background);
    }

private:
    QColor m_background;
    bool m_floating;
};

} // namespace

SnackBarHost::SnackBarHost(QWidget* window) : QObject(window), m_window(window) {
    // Stored as a plain QObject pointer, the type of() reads back before it casts to SnackBarHost.
    window->setProperty(kSnackHostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    window->installEventFilter(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
}

// Starts at the widget itself and climbs its parents, so the nearest host wins. A property that
// holds something other than a SnackBarHost does not end the search.
SnackBarHost* SnackBarHost::of(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kSnackHostProperty);
        if (v.isValid())
            if (auto* host = qobject_cast<SnackBarHost*>(v.value<QObject*>()))
                return host;
    }
    return nullptr;
}

void SnackBarHost::show(const SnackBar& snack) {
    m_queue.enqueue(snack);
    if (!m_current)
        showNext();
}

void SnackBarHost::show(const QString& text, const QColor& background, int durationMs) {
    SnackBar s;
    s.text = text;
    s.background = background;
    s.durationMs = durationMs;
    show(s);
}

void SnackBarHost::showNext() {
    if (m_queue.isEmpty() || !m_window)
        return;
    // Must be set before place(), which reads the margins from it and returns early when it is
    // empty.
    m_currentSnack = m_queue.dequeue();
    auto* w = new SnackBarWidget(*m_currentSnack, m_window);
    m_current = w;
    place();
    w->show();
    w->raise();
    // A negative duration counts as 0, which ends the notice as soon as the event loop runs the
    // timer.
    m_timer.start(std::max(0, m_currentSnack->durationMs));
    emit shown(m_currentSnack->text);
}

void SnackBarHost::hideCurrent() {
    m_timer.stop();
    if (!m_currentSnack)
        return;
    // Copied first, because the reset below destroys the entry that hidden() has to report.
    const QString text = m_currentSnack->text;
    if (m_current) {
        // Hiding takes effect at once, while the deletion waits for the event loop.
        m_current->hide();
        m_current->deleteLater();
    }
    m_current = nullptr;
    m_currentSnack.reset();
    emit hidden(text);
    showNext();
}

// The queue has to be emptied first: hideCurrent() ends by calling showNext(), which would bring
// up the next waiting notice.
void SnackBarHost::clear() {
    m_queue.clear();
    hideCurrent();
}

QString SnackBarHost::currentText() const {
    return m_currentSnack ? m_currentSnack->text : QString();
}

QColor SnackBarHost::currentBackground() const {
    return m_currentSnack ? m_currentSnack->background : QColor();
}

int SnackBarHost::currentDurationMs() const {
    return m_currentSnack ? m_currentSnack->durationMs : 0;
}

void SnackBarHost::place() {
    if (!m_current || !m_window || !m_currentSnack)
        return;
    const QRect area = m_window->rect();
    const QMargins m = m_currentSnack->margins.value_or(QMargins());
    // A window 800 wide with side margins of 16 gives 768. The floor of 1 keeps the width positive
    // when the margins exceed the window.
    const int w = std::max(1, area.width() - m.left() - m.right());
    // Wrapped text grows taller as the width shrinks, so the height is asked for at this exact
    // width where the layout supports it.
    int h = m_current->hasHeightForWidth() ? m_current->heightForWidth(w) : m_current->sizeHint().height();
    h = std::max(h, Theme::MinTouch);
    // QRect::bottom() is one less than top plus height, hence the + 1. In a window 600 high, a
    // bottom margin of 16 and a height of 48 put the top at 599 + 1 - 16 - 48 = 536.
    m_current->setGeometry(area.left() + m.left(), area.bottom() + 1 - m.bottom() - h, w, h);
}

// Watches without consuming: the window still gets its events. Raising is queued because
// ChildAdded arrives while the new child may still be under construction.
bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        if (event->type() == QEvent::Resize)
            place();
        // Keep the notice above overlays opened after it.
        if (event->type() == QEvent::ChildAdded && m_current)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Checked again, since the notice may have ended between the queueing and this
                    // call.
                    if (m_current)
                        m_current->raise();
                },
                Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvia
