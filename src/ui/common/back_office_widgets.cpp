/*
 * Builds the styled widgets that the back office dialogs put together, and the card list they
 * fill. The free functions return widgets owned by the parent passed in, with object names where
 * the caller gives one. CardList holds a ring, an empty state and a scrolled list in one column:
 * reset() clears the cards and picks which of the three shows, then add() appends cards in call
 * order. rebuildSoon() defers such a refill to the event loop.
 */
#include "ui/common/back_office_widgets.h"

#include "ui/common/back_office_icons.h"
#include "ui/common/plain_label.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia::backoffice {

// The 20px radius is half the minimum height of 40, which gives the chip round ends. Without focus
// on click, pressing a chip leaves the keyboard focus where it was, for example in a search field.
QPushButton* chip(const QString& text, const QString& name, const QColor& accent, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setFont(Theme::textFont(13, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                    " border-radius: 20px; padding: 4px 14px; }"
                                    "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                         .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Slate800),
                              Theme::rgba(Theme::Slate200), Theme::rgba(accent), Theme::rgba(Theme::White)));
    return b;
}

QLabel* label(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(px, QFont::Weight(weight)));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(color)));
    return l;
}

// The proportions follow the side: at 40 the icon is 20 and the corner radius 10. The pressed
// shade is derived from the background, so a caller picks one colour.
QToolButton* iconButton(const QIcon& icon, const QString& tooltip, const QString& name,
                        const QColor& background, QWidget* parent, int side) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setToolTip(plainToolTip(tooltip));
    b->setIconSize(QSize(side / 2, side / 2));
    b->setFixedSize(side, side);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                                    "QToolButton:pressed { background: %3; }"
                                    "QToolButton:disabled { background: %4; }")
                         .arg(Theme::rgba(background))
                         .arg(side / 4)
                         .arg(Theme::rgba(background.darker(115)), Theme::rgba(Theme::Slate200)));
    return b;
}

// A context without a snack bar host drops the notice silently.
void showNotice(QWidget* context, const Notice& notice) {
    if (SnackBarHost* snacks = SnackBarHost::of(context))
        snacks->show(notice.text, notice.background, notice.durationMs);
}

QLineEdit* searchField(const QString& placeholder, const QString& name, QWidget* parent) {
    constexpr int kHeight = 48;
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(kHeight);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " padding: 0 8px 0 40px; color: %3; font-size: 15px; }"
                       "QLineEdit:focus { border: 2px solid %4; }")
            .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200), Theme::rgba(Theme::Navy),
                 Theme::rgba(Theme::Amber)));
    // The glass is a child of the field, placed by hand at 14 and 20 wide, so it ends at 34; the
    // field's left padding of 40 keeps the text clear of it. Changing one means changing the
    // other.
    auto* glass = new PlainLabel(field);
    glass->setPixmap(backOfficeIcon(BackOfficeIcon::Search, Theme::Slate500, 20).pixmap(20, 20));
    // Presses on the glass go through to the field, so they place the cursor there.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    glass->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    glass->setGeometry(14, (kHeight - 20) / 2, 20, 20);
    return field;
}

QHBoxLayout* heading(const QPixmap& icon, const QString& title, const QString& titleName,
                     const QString& subtitle, QWidget* parent) {
    // The row has no parent yet: it belongs to the layout the caller adds it to, while its labels
    // belong to `parent`.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* iconLabel = new PlainLabel(parent);
    iconLabel->setPixmap(icon);
    header->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* t = label(title, 22, QFont::Black, Theme::Navy, parent);
    t->setObjectName(titleName);
    titles->addWidget(t);
    QLabel* sub = label(subtitle, 13, QFont::Normal, Theme::Slate500, parent);
    sub->setWordWrap(true);
    titles->addWidget(sub);
    // The titles take the spare width, which pushes buttons added later to the right edge.
    header->addLayout(titles, 1);
    return header;
}

CardList::CardList(const QString& prefix, const QColor& accent, int spacing, QWidget* empty, QWidget* parent)
    : QWidget(parent), m_empty(empty) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(this, 40, accent, 4);
    m_spinner->setObjectName(prefix + QStringLiteral("Spinner"));
    col->addWidget(m_spinner, 0, Qt::AlignCenter);
    // Adding the empty state to this column makes it a child of the list, whatever parent it came
    // with.
    col->addWidget(m_empty, 0, Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(prefix + QStringLiteral("List"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_list->setObjectName(prefix + QStringLiteral("ListContent"));
    m_layout = new QVBoxLayout(m_list);
    m_layout->setContentsMargins(0, 0, 4, 0);
    m_layout->setSpacing(spacing);
    // The stretch stays the last item for the list's whole life: it holds a few cards at the top,
    // and reset() and add() both count on it being there.
    m_layout->addStretch(1);
    m_scroll->setWidget(m_list);
    // The selector names the content widget, so the transparent background does not spread to the
    // cards inside it.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#%1 { background: transparent; }").arg(m_list->objectName()));
    col->addWidget(m_scroll, 1);
}

// While a run is pending, later callbacks are dropped and the first one runs, so `rebuild` should
// read the current state when it runs rather than carry a snapshot.
void CardList::rebuildSoon(std::function<void()> rebuild) {
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // With `this` as context, the timer does not fire once the list is destroyed.
    QTimer::singleShot(0, this, [this, rebuild = std::move(rebuild)] {
        // Cleared before the call, so that a rebuild can ask for another one.
        m_rebuildScheduled = false;
        rebuild();
    });
}

void CardList::reset(bool loading, bool empty) {
    // Stops at one item, the stretch. takeAt() hands over the layout item alone, so the card and
    // its item are deleted separately. The cards go at once, hence the detour through
    // rebuildSoon() from a card's own button.
    while (m_layout->count() > 1) {
        QLayoutItem* item = m_layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Loading wins over empty: reset(true, true) shows the ring.
    m_spinner->setVisible(loading);
    m_empty->setVisible(!loading && empty);
    m_scroll->setVisible(!loading && !empty);
}

void CardList::add(QWidget* card) {
    // Inserts before the stretch: with two cards the count is 3, so the new card goes to index 2,
    // below both.
    m_layout->insertWidget(m_layout->count() - 1, card);
}

} // namespace orvia::backoffice
