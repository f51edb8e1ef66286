/*
 * Shows dialogs inside the window by wrapping each one in a barrier widget that covers the window
 * and owns the dialog. ModalHost::open() builds that pair, records it in m_overlays and moves the
 * focus; ModalDialog::done() completes the result and emits finished, upon which the host removes
 * the overlay and gives the focus back. exec() is open() plus waiting for the completion. A dialog
 * destroyed without finishing is caught through its destroyed signal instead. AlertDialog builds a
 * question with buttons on top of this, and ask() finds the host from any widget in the window.
 */
#include "ui/common/modal_host.h"
#include "ui/common/plain_label.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// Key of the window property that holds the host: the ModalHost constructor sets it, the
// destructor clears it and of() looks it up.
const char* const kModalHostProperty = "orviaModalHost";

// Caps bottom sheets only: in a window 800 high, a sheet gets at most 720.
constexpr int kSheetMaxHeightPercent = 90;

// Dims the window and keeps the taps off the page below; a tap on it, outside the dialog, closes a
// dialog that allows it.
class ModalBarrier : public QWidget {
public:
    ModalBarrier(QWidget* window, ModalDialog* dialog, const ModalOptions& options)
        : QWidget(window), m_dialog(dialog), m_watched(dialog), m_options(options) {
        setObjectName(QStringLiteral("modalBarrier"));
        setAttribute(Qt::WA_NoMousePropagation);
        // Reparenting makes the barrier the owner, so deleting the barrier deletes the dialog too.
        // It also hides the dialog, which is why open() has to show it explicitly.
        dialog->setParent(this);
        dialog->installEventFilter(this);
    }

    // Sizes and positions the dialog within the barrier. It runs on opening, on every resize of
    // the barrier and whenever the dialog's layout asks for a new size.
    void place() {
        if (!m_dialog)
            return;
        const QRect area = rect();
        const QSize hint = m_dialog->sizeHint().expandedTo(m_dialog->minimumSizeHint());
        const QSize maxSize = m_dialog->maximumSize();
        if (m_options.placement == ModalOptions::Placement::Bottom) {
            // A sheet takes the full width unless its maximum is smaller, and is then centred.
            const int w = std::min(area.width(), maxSize.width());
            int h = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(w) : hint.height();
            h = std::min({h, area.height() * kSheetMaxHeightPercent / 100, maxSize.height(), fractionCap()});
            // QRect::bottom() is the last row inside the rectangle, hence the + 1: with an area
            // 600 high and h = 200 the sheet starts at y = 400 and touches the edge.
            m_dialog->setGeometry(area.x() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h);
            return;
        }
        const QRect avail =
            area.adjusted(m_options.insetPx, m_options.insetPx, -m_options.insetPx, -m_options.insetPx);
        // The lower bound of 1 matters when the window is narrower than both insets: 40 wide with
        // insets of 24 leaves -8, and the dialog still gets a valid width.
        const int w = std::max(1, std::min({hint.width(), avail.width(), maxSize.width()}));
        int h = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(w) : hint.height();
        // heightForWidth() can answer with a negative value when it has no real height to give;
        // the plain hint is used then.
        if (h <= 0)
            h = hint.height();
        h = std::max(1, std::min({h, avail.height(), maxSize.height(), fractionCap()}));
        m_dialog->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
    }

protected:
    // Turns the fraction into pixels, rounding down: 0.5 of 701 gives 350. A fraction of 1.0 or
    // more means the whole height.
    int fractionCap() const {
        return m_options.maxHeightFraction >= 1.0 ? height() : int(height() * m_options.maxHeightFraction);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_options.barrierColor);
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    void mousePressEvent(QMouseEvent* e) override {
        // Remembers where the press began. Dismissal needs both press and release outside, so a
        // drag that starts or ends on the dialog does not close it.
        m_pressOutside = !m_dialog || !m_dialog->geometry().contains(e->position().toPoint());
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        const bool outside = !m_dialog || !m_dialog->geometry().contains(e->position().toPoint());
        // std::exchange clears the flag whatever the outcome, so one press can dismiss at most
        // once.
        if (std::exchange(m_pressOutside, false) && outside && m_options.barrierDismissible && m_dialog &&
            !m_dialog->isDismissBlocked())
            m_dialog->dismiss();
    }
    // The default handler would forward to mousePressEvent() and count the second click as a new
    // press outside.
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The dialog's own events arrive also while it is being destroyed, when it is no longer a
        // ModalDialog: compare plain addresses, never the typed pointer.
        if (event->type() == QEvent::LayoutRequest && watched == m_watched)
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<ModalDialog> m_dialog;
    // Kept for comparison only and never dereferenced, so it stays usable after m_dialog has been
    // cleared.
    const QObject* m_watched;
    ModalOptions m_options;
    bool m_pressOutside = false;
};

// Tells whether Tab may stop at w inside the dialog. Visibility is judged relative to the dialog,
// so the answer does not depend on the dialog itself being on screen.
bool isFocusable(QWidget* w, QWidget* within) {
    return w && w != within && within->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
           w->isEnabled() && w->isVisibleTo(within);
}

// The first widget that takes typing (a text or number field), in tab order; nullptr when none.
QWidget* firstField(QWidget* dialog) {
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the dialog.
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain())
        if (isFocusable(w, dialog) && w->testAttribute(Qt::WA_InputMethodEnabled))
            return w;
    return nullptr;
}

} // namespace

// ---- ModalDialog

ModalDialog::ModalDialog(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::ClickFocus);
}

ModalDialog::~ModalDialog() {
    // The destructor does not emit finished; the host learns of this end through destroyed and
    // prune().
    m_completion.complete(QVariant());
}

void ModalDialog::done(const QVariant& result) {
    // The first result wins. The completion is set before the signal, so slots of finished already
    // see isDone() as true.
    if (m_completion.isDone())
        return;
    m_completion.complete(result);
    emit finished(result);
}

void ModalDialog::setSurfaceColor(const QColor& c) {
    m_surface = c;
    update();
}

void ModalDialog::setCornerRadius(int px) {
    m_radius = px;
    update();
}

void ModalDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    if (m_options.placement == ModalOptions::Placement::Bottom) {
        // Only the top corners are rounded; the sheet sits on the window's bottom edge.
        path.addRoundedRect(r.adjusted(0, 0, 0, m_radius), m_radius, m_radius);
        // The rounded rectangle was made taller by the radius, which pushes its lower corners out
        // of the widget, and the clip cuts them off. At height 300 and radius 20 they begin at y =
        // 300.
        path = path.intersected([&] {
            QPainterPath clip;
            clip.addRect(r);
            return clip;
        }());
    } else {
        path.addRoundedRect(r, m_radius, m_radius);
    }
    p.fillPath(path, m_surface);
}

void ModalDialog::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void ModalDialog::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}

void ModalDialog::keyPressEvent(QKeyEvent* e) {
    // Escape does what a tap outside does; the page below never sees it.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Accepted even when dismissal is blocked or not allowed, so the key press goes no
        // further.
        e->accept();
        if (m_options.barrierDismissible && !m_dismissBlocked)
            dismiss();
        return;
    }
    QFrame::keyPressEvent(e);
}

bool ModalDialog::focusNextPrevChild(bool next) {
    // Tab stays inside the dialog; the page below must not take keys while it is open.
    QWidget* start = QApplication::focusWidget();
    // With the focus outside the dialog, the search starts from the dialog itself.
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget* w = start;
    // Goes round the ring once at most. The start is tested last, so a single focusable child
    // keeps the focus.
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (isFocusable(w, this)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    // True even when nothing was found: Qt then treats the Tab as handled and does not look
    // elsewhere.
    return true;
}

// ---- ModalHost

ModalHost::ModalHost(QWidget* window) : QObject(window), m_window(window) {
    // Stored as a plain QObject pointer, the type of() reads back before casting.
    window->setProperty(kModalHostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    window->installEventFilter(this);
}

ModalHost::~ModalHost() {
    if (m_window)
        m_window->setProperty(kModalHostProperty, QVariant());
}

ModalHost* ModalHost::of(const QWidget* w) {
    // Starts at w itself and stops at the nearest window with a host. Widgets inside an open
    // dialog find it too, since the barrier is a child of the window.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kModalHostProperty);
        if (v.isValid())
            if (auto* host = qobject_cast<ModalHost*>(v.value<QObject*>()))
                return host;
    }
    return nullptr;
}

void ModalHost::open(ModalDialog* dialog, const ModalOptions& options) {
    if (!dialog)
        return;
    if (!m_window) {
        delete dialog; // delivers the empty result
        return;
    }
    // The dialog needs its own copy: Escape handling and painting read the options from there.
    dialog->m_options = options;
    // Only a sheet still at the default dialog radius is switched; any other radius set beforehand
    // is kept.
    if (options.placement == ModalOptions::Placement::Bottom && dialog->m_radius == Theme::DialogRadius)
        dialog->m_radius = Theme::SheetRadius;

    auto* barrier = new ModalBarrier(m_window, dialog, options);
    // The window's own focus widget: the one that gets the keys once the window is active again.
    Overlay overlay{barrier, dialog, dialog, m_window->focusWidget()};
    m_overlays.append(overlay);

    // The overlay must be in m_overlays before finished can fire, because remove() searches there.
    connect(dialog, &ModalDialog::finished, this, [this, dialog] { remove(dialog); });
    // A widget announces its destruction before its QPointers clear, so its address is compared.
    connect(dialog, &QObject::destroyed, this, [this](QObject* gone) { prune(gone); });

    barrier->setGeometry(m_window->rect());
    barrier->show();
    barrier->raise();
    dialog->show();
    // Placed again after show(), when styles and layouts are applied and the size hint may have
    // changed.
    barrier->place();
    // The first field takes the typing at once; a dialog without one holds the focus itself, so the
    // page below takes no keys.
    if (!dialog->isAncestorOf(m_window->focusWidget())) {
        // Reached only if the focus is not yet inside, so a dialog that chose a field of its own
        // keeps it.
        if (QWidget* field = firstField(dialog))
            field->setFocus(Qt::PopupFocusReason);
        else
            dialog->setFocus(Qt::PopupFocusReason);
    }
    emit countChanged(count());
}

QCoro::Task<QVariant> ModalHost::exec(ModalDialog* dialog, const ModalOptions& options) {
    if (!dialog)
        co_return QVariant();
    // Copied before open(), which may delete the dialog at once, and kept in the coroutine so that
    // it outlasts the dialog while waiting.
    const Completion<QVariant> completion = dialog->completion();
    open(dialog, options);
    co_return co_await completion;
}

void ModalHost::remove(ModalDialog* dialog) {
    for (qsizetype i = 0; i < m_overlays.size(); ++i) {
        if (m_overlays[i].id != dialog)
            continue;
        // Taken out first, so that topDialog() and count() below see only the remaining dialogs.
        const Overlay overlay = m_overlays.takeAt(i);
        if (overlay.barrier) {
            overlay.barrier->hide();
            // Deferred because this runs inside the dialog's own signal, often from a click
            // handler of one of its buttons. The dialog goes with the barrier, and prune() then
            // finds no entry.
            overlay.barrier->deleteLater();
        }
        // The focus goes back where it was when this one opened: into the dialog below, or the page.
        QWidget* back = overlay.previousFocus;
        // If a lower dialog finishes while another is above it, its previous focus lies outside
        // the top dialog, so the top dialog gets the focus instead.
        if (ModalDialog* top = topDialog(); top && !(back && (back == top || top->isAncestorOf(back))))
            back = top;
        if (back)
            back->setFocus(Qt::PopupFocusReason);
        emit countChanged(count());
        return;
    }
}

void ModalHost::prune(QObject* gone) {
    // A dialog deleted by its owner takes its barrier along.
    bool changed = false;
    // Backwards, so that removeAt() does not shift entries still to be visited.
    for (qsizetype i = m_overlays.size() - 1; i >= 0; --i) {
        // isNull(), not a conversion: the typed pointer must not be read while the dialog dies.
        if (m_overlays[i].id != gone && !m_overlays[i].dialog.isNull())
            continue;
        if (m_overlays[i].barrier)
            m_overlays[i].barrier->deleteLater();
        m_overlays.removeAt(i);
        changed = true;
    }
    if (changed)
        emit countChanged(count());
}

void ModalHost::closeAll() {
    // Newest first, as the toolkit pops routes.
    while (!m_overlays.isEmpty()) {
        // A copy, since dismiss() removes the entry from the list through remove(). It ignores
        // barrierDismissible and the dismiss block, so those dialogs close as well.
        const Overlay top = m_overlays.last();
        if (top.dialog && !top.dialog->isDone()) {
            top.dialog->dismiss(); // removes its overlay
            continue;
        }
        // Left for entries whose dialog is gone or already done, for which dismiss() would do
        // nothing and the loop would never end.
        m_overlays.removeLast();
        if (top.barrier) {
            top.barrier->hide();
            top.barrier->deleteLater();
        }
        emit countChanged(count());
    }
}

int ModalHost::count() const {
    // Counts living dialogs, not entries, so an overlay whose dialog pointer has cleared is left
    // out.
    return int(dialogs().size());
}

QList<ModalDialog*> ModalHost::dialogs() const {
    QList<ModalDialog*> out;
    for (const Overlay& o : m_overlays)
        if (o.dialog)
            out.append(o.dialog);
    return out;
}

ModalDialog* ModalHost::topDialog() const {
    const auto all = dialogs();
    return all.isEmpty() ? nullptr : all.last();
}

ModalDialog* ModalHost::findDialog(const QString& objectName) const {
    const auto all = dialogs();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->objectName() == objectName)
            return *it;
    return nullptr;
}

bool ModalHost::eventFilter(QObject* watched, QEvent* event) {
    // Resizing the barrier is enough: its resizeEvent() places the dialog anew.
    if (watched == m_window && event->type() == QEvent::Resize)
        for (const Overlay& o : m_overlays)
            if (o.barrier)
                o.barrier->setGeometry(m_window->rect());
    return QObject::eventFilter(watched, event);
}

// ---- AlertDialog

AlertDialog::AlertDialog(const QString& title, const QString& text, const QList<AlertButton>& buttons,
                         QWidget* parent)
    : ModalDialog(parent) {
    setObjectName(QStringLiteral("alertDialog"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 20);
    root->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_iconLabel = new PlainLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("alertIcon"));
    m_iconLabel->hide();
    m_title = new PlainLabel(title, this);
    m_title->setObjectName(QStringLiteral("alertTitle"));
    m_title->setWordWrap(true);
    m_title->setFont(Theme::textFont(22, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::OnSurface)));
    titleRow->addWidget(m_iconLabel, 0, Qt::AlignTop);
    titleRow->addWidget(m_title, 1);
    root->addLayout(titleRow);
    if (title.isEmpty())
        m_title->hide();

    // The text has a layout of its own so that setContent() can add a widget in the same spot,
    // between title and buttons.
    m_body = new QVBoxLayout;
    m_text = new PlainLabel(text, this);
    m_text->setObjectName(QStringLiteral("alertText"));
    m_text->setWordWrap(true);
    m_text->setFont(Theme::textFont(15));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::OnSurfaceVariant)));
    m_body->addWidget(m_text);
    root->addLayout(m_body, 1);
    if (text.isEmpty())
        m_text->hide();

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const AlertButton& b = buttons[i];
        auto* button = new QPushButton(b.icon, b.text, this);
        // The index is the position in the list, so the unnamed second button becomes
        // "alertButton1".
        button->setObjectName(b.objectName.isEmpty() ? QStringLiteral("alertButton%1").arg(i) : b.objectName);
        button->setMinimumHeight(Theme::MinTouch);
        button->setFont(Theme::textFont(15, QFont::DemiBold));
        if (b.background.isValid()) {
            Theme::styleFilledButton(button, b.background, b.textColor);
        } else {
            button->setFlat(true);
            button->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                               " padding: 8px 14px; }")
                    .arg(Theme::rgba(b.textColor)));
        }
        // Copied for the lambda, because b refers into the caller's list, which may be gone by the
        // time of the click.
        const QVariant value = b.value;
        connect(button, &QPushButton::clicked, this, [this, value] { done(value); });
        row->addWidget(button);
    }
    root->addLayout(row);
}

void AlertDialog::setTitleIcon(const QIcon& icon) {
    m_iconLabel->setPixmap(icon.pixmap(28, 28));
    // A null icon hides the label again, so the title takes the full row.
    m_iconLabel->setVisible(!icon.isNull());
}

void AlertDialog::setContent(QWidget* content) {
    m_text->hide();
    m_body->addWidget(content);
}

QSize AlertDialog::sizeHint() const {
    // The width is fixed first because wrapped text grows taller as it narrows: a hint of 900
    // becomes 560, and the height is then worked out for 560.
    const int w = std::clamp(ModalDialog::sizeHint().width(), 340, 560);
    const int h = hasHeightForWidth() ? heightForWidth(w) : ModalDialog::sizeHint().height();
    return {w, h};
}

QList<AlertButton> AlertDialog::volverO(const QString& action, const QColor& color, const QString& namePrefix,
                                        const QString& actionName) {
    // QVariant(false) is a valid value, so callers can tell "Volver" from a dismissal, which gives
    // an invalid one.
    return {AlertButton{QStringLiteral("Volver"), QVariant(false), QColor(), Theme::Slate500,
                        namePrefix + QStringLiteral("Volver")},
            AlertButton{action, QVariant(true), color, Theme::White, namePrefix + actionName}};
}

QCoro::Task<QVariant> AlertDialog::ask(QWidget* context, const QString& title, const QString& text,
                                       const QList<AlertButton>& buttons, bool barrierDismissible) {
    ModalHost* host = ModalHost::of(context);
    // Without a host nothing is shown, and the answer looks the same as a dismissal.
    if (!host)
        co_return QVariant();
    co_return co_await host->exec(new AlertDialog(title, text, buttons),
                                  ModalOptions::dialog(barrierDismissible));
}

} // namespace orvia
