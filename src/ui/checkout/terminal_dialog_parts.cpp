/*
 * Draws the icons and assembles the widgets that the terminal dialogs are composed of. Drawing
 * code passes through icon24, which scales the painter so that it can work in 24-unit coordinates
 * at whatever pixel size is asked for, and text passes through label, which header and amountPanel
 * both use. Nothing is kept between calls: widgets belong to the parent passed in, and the caller
 * places the returned row or panel.
 */
#include "ui/checkout/terminal_dialog_parts.h"

#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvia::terminal {

QPixmap icon24(int size, const std::function<void(QPainter&)>& draw) {
    return paintedPixmap(size, [&](QPainter& p) {
        // At size 48 the factor is 2, so a point at (12, 12) lands at (24, 24) and a pen 2 units
        // wide is drawn 4 wide.
        p.scale(size / 24.0, size / 24.0);
        draw(p);
    });
}

QPen stroke(const QColor& c, qreal w) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPixmap errorIcon(int size, const QColor& c) {
    return icon24(size, [&](QPainter& p) {
        p.setPen(stroke(c, 2));
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 13.5));
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 17), 0.8, 0.8);
    });
}

QLabel* label(QWidget* parent, const QString& name, const QFont& font, const QColor& color,
              Qt::Alignment align) {
    auto* l = new PlainLabel(parent);
    l->setObjectName(name);
    l->setFont(font);
    l->setWordWrap(true);
    l->setAlignment(align);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(color)));
    return l;
}

Header header(QWidget* parent, const QString& iconName, const QString& titleName, const QString& title,
              int titleSpacing) {
    Header h;
    // The row is created without a parent, so the caller must add it to a layout, which then takes
    // ownership.
    h.row = new QHBoxLayout;
    h.row->setSpacing(12);
    h.icon = new PlainLabel(parent);
    h.icon->setObjectName(iconName);
    h.icon->setFixedSize(52, 52);
    h.icon->setAlignment(Qt::AlignCenter);
    h.row->addWidget(h.icon, 0, Qt::AlignTop);
    h.titles = new QVBoxLayout;
    h.titles->setSpacing(titleSpacing);
    QLabel* t = label(parent, titleName, Theme::textFont(18, QFont::Bold), Theme::Navy,
                      Qt::AlignLeft | Qt::AlignVCenter);
    t->setText(title);
    h.titles->addWidget(t);
    h.row->addLayout(h.titles, 1);
    return h;
}

QFrame* amountPanel(QWidget* parent, const QString& prefix, const QString& frameStyle, const QString& amount,
                    const QColor& amountColor) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(prefix + QStringLiteral("AmountPanel"));
    // The object name in the selector keeps this style on the panel alone; QLabel is a QFrame too,
    // so a bare QFrame rule would also restyle both labels inside.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(panel->objectName(), frameStyle));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(4);
    QLabel* caption = label(panel, prefix + QStringLiteral("AmountCaption"),
                            Theme::textFont(12, QFont::DemiBold), Theme::Slate500);
    caption->setText(QStringLiteral("TOTAL A COBRAR"));
    col->addWidget(caption);
    QLabel* value =
        label(panel, prefix + QStringLiteral("Amount"), Theme::textFont(38, QFont::ExtraBold), amountColor);
    value->setText(amount);
    col->addWidget(value);
    return panel;
}

} // namespace orvia::terminal
