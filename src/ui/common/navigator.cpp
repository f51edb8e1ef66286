/*
 * Keeps a stack of full-window pages, of which the last living one is shown. m_pages holds the
 * order and m_stack the widgets; push(), replace(), clearTo() and pop() change both through
 * adopt() and discard(), with showTop() in between. The navigator also carries the window's dialog
 * and snack bar hosts.
 */
#include "ui/common/navigator.h"

#include "ui/common/modal_host.h"
#include "ui/common/snack_bar_host.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvia {

QWidget* NavigatorKey::context() const {
    return m_navigator;
}

Navigator::Navigator(NavigatorKey* key, QWidget* parent) : QWidget(parent), m_key(key) {
    setObjectName(QStringLiteral("navigator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("navigatorStack"));
    layout->addWidget(m_stack);
    m_modals = new ModalHost(this);
    m_snacks = new SnackBarHost(this);
    if (m_key)
        m_key->m_navigator = this;
}

Navigator::~Navigator() {
    // Dialogs first: they may still point into the pages.
    m_modals->closeAll();
}

Navigator* Navigator::of(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(p)))
            return nav;
    return nullptr;
}

void Navigator::adopt(QWidget* page) {
    m_stack->addWidget(page);
    m_pages.append(page);
}

void Navigator::discard(QWidget* page) {
    if (!page)
        return;
    m_stack->removeWidget(page);
    // Removing a page from the stack does not delete it. Deletion is deferred, so a page may
    // navigate away from within its own handler.
    page->hide();
    page->deleteLater();
}

void Navigator::showTop() {
    QWidget* top = currentPage();
    if (top) {
        m_stack->setCurrentWidget(top);
        // With a dialog open, the focus stays there.
        if (m_modals->count() == 0)
            top->setFocus(Qt::OtherFocusReason);
    }
    emit currentPageChanged(top);
}

void Navigator::push(QWidget* page) {
    if (!page)
        return;
    adopt(page);
    showTop();
}

void Navigator::replace(QWidget* page) {
    if (!page)
        return;
    QPointer<QWidget> old = m_pages.isEmpty() ? nullptr : m_pages.takeLast();
    adopt(page);
    // The new page is shown before the old one leaves, so the stack never switches to a page in
    // between.
    showTop();
    discard(old);
}

void Navigator::clearTo(QWidget* page) {
    if (!page)
        return;
    m_modals->closeAll();
    const auto old = m_pages;
    m_pages.clear();
    adopt(page);
    showTop();
    // The page passed in may already be on the stack; it is skipped here and survives.
    for (const QPointer<QWidget>& p : old)
        if (p != page)
            discard(p);
}

bool Navigator::pop() {
    // The last page cannot be popped.
    if (m_pages.size() <= 1)
        return false;
    QPointer<QWidget> old = m_pages.takeLast();
    showTop();
    discard(old);
    return true;
}

QWidget* Navigator::currentPage() const {
    // Skips pages deleted elsewhere, whose pointers are null.
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

QList<QWidget*> Navigator::pages() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& p : m_pages)
        if (p)
            out.append(p);
    return out;
}

} // namespace orvia
