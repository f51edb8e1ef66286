#pragma once

// Pieces the card terminal dialogs share: their icons on a 24x24 grid, their labels, the header with
// its icon box and title, and the panel with the amount to charge.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace orvia::terminal {

QPixmap icon24(int size, const std::function<void(QPainter&)>& draw);
QPen stroke(const QColor& c, qreal w = 2);
// A ring with an exclamation mark.
QPixmap errorIcon(int size, const QColor& c);

// A word-wrapped label named `name` in `color`.
QLabel* label(QWidget* parent, const QString& name, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignCenter);

struct Header {
    QHBoxLayout* row;
    QLabel* icon;        // 52x52, styled by the dialog
    QVBoxLayout* titles; // the title first; the dialog adds its line below it
};
// The header row: the icon box on the left, then the title in navy.
Header header(QWidget* parent, const QString& iconName, const QString& titleName, const QString& title,
              int titleSpacing);

// "TOTAL A COBRAR" over `amount`; the panel is named `prefix`AmountPanel, its labels `prefix`Amount
// and `prefix`AmountCaption. `frameStyle` fills in the panel's QFrame rule.
QFrame* amountPanel(QWidget* parent, const QString& prefix, const QString& frameStyle, const QString& amount,
                    const QColor& amountColor);

} // namespace orvia::terminal
