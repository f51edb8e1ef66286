#pragma once

// The settings panel's "Grilla Catálogo" tab: how many columns the counter's grid shows.

#include <QList>
#include <QScrollArea>

class QPushButton;

namespace orvia {

class AppSettingsController;

class SettingsTabGrilla : public QScrollArea {
    Q_OBJECT
public:
    SettingsTabGrilla(AppSettingsController* controller, QWidget* parent = nullptr);
    void refresh();

private:
    AppSettingsController* m_c;
    QList<QPushButton*> m_gridCards;
};

} // namespace orvia
