/*
 * Delays a callback and drops it if the window is pressed first. A self-deleting child object of
 * the window watches the application's events while its timer runs; press or timeout, whichever
 * comes first, removes the filter and schedules the deletion.
 */
#include "ui/common/follow_on.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace orvia {

namespace {
class FollowOn : public QObject {
public:
    FollowOn(QWidget* window, int pauseMs, std::function<void()> next)
        : QObject(window), m_window(window), m_next(std::move(next)) {
        qApp->installEventFilter(this);
        QTimer::singleShot(pauseMs, this, [this] {
            qApp->removeEventFilter(this);
            // Moved to a local because next may destroy the window, and this object with it, while
            // it runs.
            const std::function<void()> next = std::move(m_next);
            deleteLater();
            if (next)
                next();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::TouchBegin) && m_next && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_next = nullptr;
            qApp->removeEventFilter(this);
            deleteLater();
        }
        // The press is only observed and still goes on to its target.
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_next;
};
} // namespace

void runUnlessTouched(QWidget* window, int pauseMs, std::function<void()> next) {
    if (!window)
        return;
    new FollowOn(window->window(), pauseMs, std::move(next));
}

} // namespace orvia
