#include "ui/common/display_hints.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace orvia {

namespace {

// The frame a window manager adds is known only once the window is on screen: the first exposure
// fits the window again with it.
class FitOnFirstExpose : public QObject {
public:
    explicit FitOnFirstExpose(QWidget* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window->windowHandle() && event->type() == QEvent::Expose) {
            QWindow* handle = m_window->windowHandle();
            if (handle->isExposed()) {
                const QMargins frame = handle->frameMargins();
                if (!frame.isNull() && m_window->screen())
                    m_window->setGeometry(
                        DisplayHints::windowedGeometry(m_window->screen()->availableGeometry(), frame));
                deleteLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
};

} // namespace

bool DisplayHints::requestLandscapeOrientations() {
    return false; // a desktop screen does not rotate with the device; the till's screen is landscape
}

bool DisplayHints::setTransparentSystemBars() {
    return false; // no system bars drawn over a desktop window
}

void DisplayHints::showImmersive(QWidget* window) {
    if (!window)
        return;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    // Without a window manager the full-screen request alone leaves the window at its own size.
    if (QScreen* screen = window->screen())
        window->setGeometry(screen->geometry());
    window->showFullScreen();
}

void DisplayHints::showWindowed(QWidget* window) {
    if (!window)
        return;
    if (QScreen* screen = window->screen())
        window->setGeometry(windowedGeometry(screen->availableGeometry()));
    window->winId(); // the native window exists, so its exposures can be watched
    if (QWindow* handle = window->windowHandle())
        handle->installEventFilter(new FitOnFirstExpose(window));
    window->show();
}

QRect DisplayHints::windowedGeometry(const QRect& available, const QMargins& frame) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize room(std::max(1, available.width() - frameWidth),
                     std::max(1, available.height() - frameHeight));
    const QSize size = kLargestWindow.boundedTo(room);
    const int x =
        available.x() + std::max(0, available.width() - size.width() - frameWidth) / 2 + frame.left();
    const int y =
        available.y() + std::max(0, available.height() - size.height() - frameHeight) / 2 + frame.top();
    return {QPoint(x, y), size};
}

} // namespace orvia
