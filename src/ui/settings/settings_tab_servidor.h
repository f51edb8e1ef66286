#pragma once

// The settings panel's "Servidor" tab: the back-office server's address.

#include <QScrollArea>

namespace orvia {

class AppSettingsController;

class SettingsTabServidor : public QScrollArea {
    Q_OBJECT
public:
    SettingsTabServidor(AppSettingsController* controller, QWidget* parent = nullptr);
};

} // namespace orvia
