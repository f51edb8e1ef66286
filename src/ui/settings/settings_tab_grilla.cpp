/*
 * Offers the product grid's column count as three large cards, of which the one in force is
 * highlighted. A click passes the card's number to GrillaSettings, and refresh() reads the number
 * back and redraws the cards from it. The cards aren't in an exclusive button group, so it is
 * refresh() that leaves just one of them checked.
 */
#include "ui/settings/settings_tab_grilla.h"

#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/settings/app_settings_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// Draws the bars across 20 units of a 24-unit grid, with gaps of 1.5. For 3 columns a bar is (20 -
// 3) / 3 = 5.67 wide and the last ends at 22; for 5 it is (20 - 6) / 5 = 2.8 wide and ends at 22
// too. `columns` is a divisor and must be at least 1.
QPixmap columnsIcon(int size, const QColor& color, int columns) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const qreal gap = 1.5;
        const qreal w = (20 - gap * (columns - 1)) / columns;
        for (int i = 0; i < columns; ++i)
            p.drawRoundedRect(QRectF(2 + i * (w + gap), 3, w, 18), 1.5, 1.5);
    });
}

} // namespace

SettingsTabGrilla::SettingsTabGrilla(GrillaSettings* state, QWidget* parent)
    : QScrollArea(parent), m_state(state) {
    QWidget* content = nullptr;
    QVBoxLayout* col = setUpScrollingPage(this, QStringLiteral("settingsTabGrilla"), content);
    col->addWidget(settingsLabel(QStringLiteral("Cantidad de Columnas en Catálogo de Productos:"), content,
                                 15, QFont::Bold, Theme::Navy));
    col->addWidget(settingsLabel(
        QStringLiteral("Ajusta la densidad visual de productos en la pantalla según el tamaño de tu "
                       "monitor o tablet."),
        content, 13, QFont::Normal, Theme::Slate500));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    for (int columns : {3, 4, 5}) {
        auto* b = new QPushButton(content);
        b->setObjectName(QStringLiteral("gridCard%1").arg(columns));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        // The height is fixed because a push button sizes itself by its own text and icon, not by
        // the layout placed inside it.
        b->setFixedHeight(150);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 14px; }"
                           "QPushButton:checked { background: %2; border: 2px solid %3; }")
                .arg(settingsCss(kSettingsCardBorder), settingsCss(kSettingsBlueSoft),
                     settingsCss(Theme::Blue600)));
        auto* c = new QVBoxLayout(b);
        c->setContentsMargins(10, 14, 10, 14);
        c->setSpacing(8);
        auto* icon = new PlainLabel(b);
        icon->setObjectName(QStringLiteral("gridCardIcon"));
        icon->setAlignment(Qt::AlignCenter);
        // The labels cover much of the card, so they let the mouse through; otherwise a tap on
        // them might not press the button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keeps the card's number on its icon, so refresh() doesn't depend on the order of the
        // cards.
        icon->setProperty("columns", columns);
        c->addWidget(icon);
        auto* text = settingsLabel(QString::number(columns) + QStringLiteral(" COLUMNAS"), b, 15, QFont::Bold,
                                   Theme::Navy);
        text->setAlignment(Qt::AlignCenter);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->addWidget(text);
        if (columns == 4) {
            auto* badge = new PlainLabel(QStringLiteral("Recomendado"), b);
            badge->setObjectName(QStringLiteral("gridRecommendedBadge"));
            badge->setFont(Theme::textFont(11, QFont::Bold));
            badge->setAlignment(Qt::AlignCenter);
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badge->setStyleSheet(
                QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px;")
                    .arg(settingsCss(kSettingsGreenBadge)));
            c->addWidget(badge, 0, Qt::AlignHCenter);
        }
        // Qt has already toggled the card when this runs. Clicking the active card thus unchecks
        // it until refresh() sets it again from the state.
        connect(b, &QPushButton::clicked, this, [this, columns] { m_state->setGridColumns(columns); });
        row->addWidget(b);
        m_gridCards << b;
    }
    col->addLayout(row);
    col->addStretch(1);
}

// Each card must hold a label named gridCardIcon, as the lookup's result is used without a check.
// If the state's number is none of 3, 4 and 5, no card is checked. The icon is painted anew
// because its colour is part of the picture.
void SettingsTabGrilla::refresh() {
    for (QPushButton* b : std::as_const(m_gridCards)) {
        auto* icon = b->findChild<QLabel*>(QStringLiteral("gridCardIcon"));
        const int columns = icon->property("columns").toInt();
        const bool on = columns == m_state->gridColumns();
        b->setChecked(on);
        icon->setPixmap(columnsIcon(40, on ? Theme::Blue600 : Theme::Slate400, columns));
    }
}

} // namespace orvia
