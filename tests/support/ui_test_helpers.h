#pragma once

// Helpers for screen tests: a tap at a window position reaches whatever widget is on top there, as
// a finger would, and screenshots go to the build's screenshot folder.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

namespace orvia::test {

// The widget a tap at `pos` (window coordinates) lands on.
inline QWidget* widgetAt(QWidget* window, QPoint pos) {
    QWidget* w = window->childAt(pos);
    return w ? w : window;
}

inline void tapAt(QWidget* window, QPoint pos) {
    QWidget* w = widgetAt(window, pos);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->mapFrom(window, pos));
}

// A widget just added or rebuilt has its place only once its layout has run: settle pending layouts
// first, and scroll to the widget as the cashier would, so the tap lands where the widget is drawn.
inline void tapOn(QWidget* window, QWidget* target) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(target, 8, 8);
    const QPoint at = target->mapTo(window, target->rect().center());
    // Covered by something (a dialog that came up over it): a test that taps blindly waits a minute
    // for an effect that cannot come.
    QWidget* hit = widgetAt(window, at);
    QVERIFY2(hit == target || target->isAncestorOf(hit),
             qPrintable(QStringLiteral("a tap on %1 lands on %2 (%3)")
                            .arg(target->objectName(), hit->objectName(),
                                 QString::fromLatin1(hit->metaObject()->className()))));
    tapAt(window, at);
}

// Scrolls the scroll areas around `target` until it shows, as a cashier would before tapping it.
inline void scrollIntoView(QWidget* target) {
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(target);
    QCoreApplication::processEvents();
}

// Whether the whole of `target` shows inside `window` as it stands: nothing of it cut by the
// window's edge or by a parent that clips it (a scroll area's view among them).
inline bool shownWhole(QWidget* window, QWidget* target) {
    if (!target || !target->isVisibleTo(window))
        return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect whole(target->mapTo(window, QPoint(0, 0)), target->size());
    QRect shown = whole & window->rect();
    for (QWidget* w = target->parentWidget(); w && w != window; w = w->parentWidget())
        shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return !whole.isEmpty() && shown == whole;
}

// Whether the whole of `target` shows once the scroll areas around it are scrolled to it.
inline bool reachable(QWidget* window, QWidget* target) {
    if (!target || !target->isVisibleTo(window))
        return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scrollIntoView(target);
    return shownWhole(window, target);
}

// Runs the deletions queued with deleteLater().
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// What a button's style draws of its text: a single "&" marks the next character as the Alt shortcut
// and is not drawn; "&&" draws as "&".
inline QString drawnButtonText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        out += text.at(i);
    }
    return out;
}

// Every button under `root` whose text holds a lone "&" (its name and text): such a button draws
// without it and binds Alt to the next letter. A name from outside goes through plainButtonText.
inline QStringList loneAmpersands(QWidget* root) {
    QStringList out;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        const QString t = b->text();
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t.at(i) != QLatin1Char('&'))
                continue;
            if (i + 1 < t.size() && t.at(i + 1) == QLatin1Char('&')) {
                ++i;
                continue;
            }
            out << b->objectName() + QStringLiteral(": ") + t;
            break;
        }
    }
    return out;
}

inline QString saveScreenshot(QWidget* window, const QString& name) {
#ifdef ORVIA_SCREENSHOT_DIR
    const QString dir = QStringLiteral(ORVIA_SCREENSHOT_DIR);
#else
    const QString dir = QDir::tempPath();
#endif
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    window->grab().save(file);
    return file;
}

} // namespace orvia::test
