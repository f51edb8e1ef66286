#pragma once

// The page stack of the single main window. Pages are widgets the navigator owns; only the top one
// is shown. Dialogs and sheets live on the navigator's ModalHost and notices on its SnackBarHost, both
// covering the whole window.

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace orvia {

class ModalHost;
class SnackBarHost;
class Navigator;

// Reaches the navigator from code that has no widget at hand (the forced logout).
class NavigatorKey {
public:
    Navigator* navigator() const { return m_navigator; }
    // The window's widget, for looking up its hosts; nullptr before the navigator exists.
    QWidget* context() const;

private:
    friend class Navigator;
    QPointer<Navigator> m_navigator;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    // Registers itself with `key` when given.
    explicit Navigator(NavigatorKey* key = nullptr, QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator a widget is shown in; nullptr when none.
    static Navigator* of(const QWidget* w);

    // Each takes the page over. A page taken off the stack is deleted on the next turn of the event
    // loop, so the page itself may call these.
    void push(QWidget* page);
    void replace(QWidget* page); // the top page makes way for `page`
    void clearTo(QWidget* page); // `page` becomes the whole stack; every open dialog closes
    bool pop();                  // false when only one page is left

    QWidget* currentPage() const;
    int depth() const { return int(pages().size()); }
    QList<QWidget*> pages() const; // bottom to top
    bool isCurrent(const QWidget* page) const { return page && currentPage() == page; }

    ModalHost* modalHost() const { return m_modals; }
    SnackBarHost* snackBars() const { return m_snacks; }

signals:
    void currentPageChanged(QWidget* page);

private:
    void adopt(QWidget* page);
    void discard(QWidget* page);
    void showTop();

    QStackedWidget* m_stack;
    QList<QPointer<QWidget>> m_pages;
    ModalHost* m_modals;
    SnackBarHost* m_snacks;
    NavigatorKey* m_key;
};

} // namespace orvia
