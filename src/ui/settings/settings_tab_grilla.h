#pragma once

// The settings panel's "Grilla Catálogo" tab: how many columns the counter's grid shows.

#include <QList>
#include <QScrollArea>

class QPushButton;

namespace orvia {

class GrillaSettings;

class SettingsTabGrilla : public QScrollArea {
    Q_OBJECT
public:
    SettingsTabGrilla(GrillaSettings* state, QWidget* parent = nullptr);
    void refresh();

private:
    GrillaSettings* m_state;
    QList<QPushButton*> m_gridCards;
};

} // namespace orvia
