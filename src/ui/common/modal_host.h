#pragma once

// In-window dialogs and bottom sheets. The program is a single window: every dialog is a child widget
// over a dimming barrier that covers the window, so the page below takes no taps while it is open.
// Several overlays stack; the newest is on top and the only one that reacts.

#include "ui/common/theme.h"
#include "viewmodels/common/completion.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace orvia {

class ModalHost;

struct ModalOptions {
    enum class Placement { Center, Bottom };

    bool barrierDismissible = true; // a tap outside the dialog closes it without a result
    Placement placement = Placement::Center;
    QColor barrierColor = Theme::Barrier;
    int insetPx = 24;              // free border kept around a centred dialog
    qreal maxHeightFraction = 1.0; // of the window's height (0.88 keeps a dialog to 88 %)

    static ModalOptions dialog(bool dismissible = true) { return {dismissible, Placement::Center}; }
    static ModalOptions bottomSheet(bool dismissible = true) { return {dismissible, Placement::Bottom}; }
};

// Base of every dialog and sheet. A subclass lays out its content and calls done() with its result;
// destroying it or dismissing it delivers an invalid QVariant. When it opens, its first text or number
// field has the focus; Escape dismisses it exactly when a tap outside would.
class ModalDialog : public QFrame {
    Q_OBJECT
public:
    explicit ModalDialog(QWidget* parent = nullptr);
    ~ModalDialog() override;

    // Ends the dialog: it leaves the screen at once and is deleted later. Later calls do nothing.
    void done(const QVariant& result = {});
    void dismiss() { done({}); }

    bool isDone() const { return m_completion.isDone(); }
    // While blocked, neither a tap outside nor Escape closes the dialog, even where its options
    // allow them: it waits for an answer the cashier must see.
    void setDismissBlocked(bool blocked) { m_dismissBlocked = blocked; }
    bool isDismissBlocked() const { return m_dismissBlocked; }
    const Completion<QVariant>& completion() const { return m_completion; }
    const ModalOptions& options() const { return m_options; }

    QColor surfaceColor() const { return m_surface; }
    void setSurfaceColor(const QColor& c);
    int cornerRadius() const { return m_radius; }
    void setCornerRadius(int px);

signals:
    void finished(const QVariant& result);

protected:
    // `controller` may outlive this dialog: it is told `screenGone()` when the dialog finishes. A
    // dialog that can be destroyed without finishing tells it again in its destructor.
    template <typename Controller> void tellWhenGone(Controller* controller) {
        connect(this, &ModalDialog::finished, controller, [controller] { controller->screenGone(); });
    }

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class ModalHost;
    Completion<QVariant> m_completion;
    ModalOptions m_options;
    QColor m_surface = Theme::White;
    int m_radius = Theme::DialogRadius;
    bool m_dismissBlocked = false;
};

class ModalHost : public QObject {
    Q_OBJECT
public:
    // Covers `window` (normally the navigator's widget).
    explicit ModalHost(QWidget* window);
    ~ModalHost() override;

    // The host of the window a widget is in; nullptr when it is in none.
    static ModalHost* of(const QWidget* w);

    QWidget* window() const { return m_window; }

    // Shows a dialog (the host takes it over) without waiting for it.
    void open(ModalDialog* dialog, const ModalOptions& options = {});
    // Shows a dialog and completes with its result; an invalid QVariant when it was dismissed or
    // closed by closeAll().
    QCoro::Task<QVariant> exec(ModalDialog* dialog, const ModalOptions& options = {});
    template <typename T>
    QCoro::Task<std::optional<T>> execFor(ModalDialog* dialog, const ModalOptions& options = {}) {
        QVariant v = co_await exec(dialog, options);
        if (!v.isValid() || !v.convert(QMetaType::fromType<T>()))
            co_return std::nullopt;
        co_return v.value<T>();
    }

    void closeAll();
    int count() const;
    bool hasOpenDialogs() const { return count() > 0; }
    ModalDialog* topDialog() const;
    QList<ModalDialog*> dialogs() const; // bottom to top
    // The newest open dialog with this objectName; nullptr when none.
    ModalDialog* findDialog(const QString& objectName) const;
    template <typename T> T* findDialog() const {
        const auto all = dialogs();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (auto* d = qobject_cast<T*>(*it))
                return d;
        return nullptr;
    }

signals:
    void countChanged(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Overlay {
        QPointer<QWidget> barrier;
        QPointer<ModalDialog> dialog;
        const QObject* id; // the dialog's address, compared while it is being destroyed
        QPointer<QWidget> previousFocus;
    };
    void remove(ModalDialog* dialog);
    void prune(QObject* gone);

    QPointer<QWidget> m_window;
    QList<Overlay> m_overlays;
};

struct AlertButton {
    QString text;
    QVariant value;               // what the alert answers when this button is chosen
    QColor background = QColor(); // invalid: a text button
    QColor textColor = Theme::Primary;
    QString objectName; // defaults to "alertButton<index>"
    QIcon icon = QIcon();
};

// A confirmation: title, text (or a content widget) and a row of buttons; answers the chosen button's
// value.
class AlertDialog : public ModalDialog {
    Q_OBJECT
public:
    AlertDialog(const QString& title, const QString& text, const QList<AlertButton>& buttons,
                QWidget* parent = nullptr);

    void setTitleIcon(const QIcon& icon);
    // Replaces the text with a widget of the caller's.
    void setContent(QWidget* content);

    QSize sizeHint() const override;

    static QCoro::Task<QVariant> ask(QWidget* context, const QString& title, const QString& text,
                                     const QList<AlertButton>& buttons, bool barrierDismissible = true);
    // The usual pair of a question: "Volver" (false) and the action (true) in its colour; the buttons'
    // object names are namePrefix + "Volver" and namePrefix + actionName.
    static QList<AlertButton> volverO(const QString& action, const QColor& color, const QString& namePrefix,
                                      const QString& actionName);

private:
    QLabel* m_iconLabel = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QVBoxLayout* m_body = nullptr;
};

} // namespace orvia
