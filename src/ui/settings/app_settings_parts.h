#pragma once

// What the settings panel's tabs share: their colours, labels, fields, chips, cards, scrolling
// pages, the switch and the tick box, and the way a tab hands its notices to the panel.

#include "ui/common/theme.h"
#include "viewmodels/settings/app_settings_controller.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoroTask>
#include <QFont>
#include <QPixmap>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvia {

inline const QColor kSettingsBlueSoft = Theme::Blue50;
inline const QColor kSettingsGreenBadge = Theme::BrightGreen;
inline const QColor kSettingsWarningAmber = Theme::Amber600;
inline const QColor kSettingsFieldFill = Theme::Slate50;
inline const QColor kSettingsCardBorder = Theme::Slate200;
inline const QColor kSettingsOrangeButton = Theme::Orange600;

inline QString settingsCss(const QColor& c) {
    return Theme::rgba(c);
}

// How a tab reaches the panel's notices.
struct SettingsNotices {
    // Shows a notice now.
    std::function<void(const std::optional<SettingsNotice>&)> show;
    // Shows the notice a wait ends with, unless the panel has closed meanwhile.
    std::function<void(QCoro::Task<std::optional<SettingsNotice>>)> showWhenDone;
};

QPixmap settingsStoreIcon(int size, const QColor& color);

QLabel* settingsLabel(const QString& text, QWidget* parent, int px, QFont::Weight weight, const QColor& color,
                      const QString& name = QString());
QString settingsFieldStyle();
QPushButton* settingsChip(const QString& text, const QString& name, QWidget* parent);
QFrame* settingsCard(QWidget* parent, const QString& name = QString(), const QColor& fill = Theme::White,
                     const QColor& border = kSettingsCardBorder);
// A page that scrolls, set up on `scroll`, with its column of content.
QVBoxLayout* setUpScrollingPage(QScrollArea* scroll, const QString& name, QWidget*& content);
// A tap on the field selects its whole text, so what is typed replaces it.
QLineEdit* selectAllOnTap(QLineEdit* field);

// An on/off switch: a track with a knob, green when on.
class SwitchButton : public QAbstractButton {
public:
    explicit SwitchButton(QWidget* parent);
    QSize sizeHint() const override { return {52, 30}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A tick box whose whole row takes the tap.
class TickBox : public QCheckBox {
public:
    TickBox(const QString& text, QWidget* parent);

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override;
};

} // namespace orvia
