#pragma once

// Short notices at the bottom of the window, one at a time and in order: a notice shown while another
// is up waits for it to end, unless the caller hides the current one first.

#include "ui/common/theme.h"

#include <QColor>
#include <QIcon>
#include <QMargins>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QLabel;

namespace orvia {

struct SnackBar {
    QString text;
    QColor background = Theme::SnackBackground;
    int durationMs = 4000;
    // Set: a floating notice inset by these margins; unset: full width on the bottom edge.
    std::optional<QMargins> margins;
    QIcon icon = QIcon();
    QColor textColor = Theme::SnackText;
    // Builds content of the caller's in place of icon and text (given the notice as parent).
    std::function<QWidget*(QWidget* parent)> content;
};

class SnackBarHost : public QObject {
    Q_OBJECT
public:
    explicit SnackBarHost(QWidget* window);

    // The host of the window a widget is in; nullptr when it is in none.
    static SnackBarHost* of(const QWidget* w);

    void show(const SnackBar& snack);
    void show(const QString& text, const QColor& background = Theme::SnackBackground, int durationMs = 4000);
    // Ends the notice on screen now; the next one waiting follows.
    void hideCurrent();
    // Ends the notice on screen and drops those waiting.
    void clear();

    bool isShowing() const { return m_current != nullptr; }
    QString currentText() const;
    QColor currentBackground() const;
    int currentDurationMs() const;
    int queued() const { return int(m_queue.size()); }
    QWidget* currentWidget() const { return m_current; }

signals:
    void shown(const QString& text);
    void hidden(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNext();
    void place();

    QPointer<QWidget> m_window;
    QQueue<SnackBar> m_queue;
    std::optional<SnackBar> m_currentSnack;
    QPointer<QWidget> m_current;
    QTimer m_timer;
};

} // namespace orvia
