#pragma once

// Small pieces the accounts and history dialogs share: choice chips, labels, square icon buttons
// and the way a notice reaches the window's snack bars.

#include "viewmodels/common/back_office_notice.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orvia {
class Spinner;
}

namespace orvia::backoffice {

// A checkable chip; the checked one shows filled in `accent`.
QPushButton* chip(const QString& text, const QString& name, const QColor& accent, QWidget* parent);
QLabel* label(const QString& text, int px, int weight, const QColor& color, QWidget* parent);
// A square tool button with an icon and a tooltip.
QToolButton* iconButton(const QIcon& icon, const QString& tooltip, const QString& name,
                        const QColor& background, QWidget* parent, int side = 40);
void showNotice(QWidget* context, const Notice& notice);
// A rounded text field 48 high with a search glass before the text.
QLineEdit* searchField(const QString& placeholder, const QString& name, QWidget* parent);

// The dialog's heading row: its icon, then the title (named `titleName`) over the line below it.
// The dialog adds its buttons at the end.
QHBoxLayout* heading(const QPixmap& icon, const QString& title, const QString& titleName,
                     const QString& subtitle, QWidget* parent);

// Where a dialog lists its cards: the progress ring while the list loads, `empty` when nothing
// came, the scrolled cards otherwise. Its parts are named `prefix`Spinner, `prefix`List and
// `prefix`ListContent.
class CardList : public QWidget {
public:
    CardList(const QString& prefix, const QColor& accent, int spacing, QWidget* empty, QWidget* parent);

    // The cards' parent.
    QWidget* content() const { return m_list; }
    // Runs `rebuild` on a later turn of the loop, once however often it is asked before then: a
    // card is never deleted from inside its own button press.
    void rebuildSoon(std::function<void()> rebuild);
    // Drops the cards and shows the ring, the empty state or the list; the cards follow with add().
    void reset(bool loading, bool empty);
    void add(QWidget* card);

private:
    Spinner* m_spinner;
    QWidget* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_layout;
    bool m_rebuildScheduled = false;
};

} // namespace orvia::backoffice
