#pragma once

// The settings panel's "Servidor" tab: the back-office server's address.

#include <QScrollArea>

namespace orvia {

class ServidorSettings;

class SettingsTabServidor : public QScrollArea {
    Q_OBJECT
public:
    SettingsTabServidor(ServidorSettings* state, QWidget* parent = nullptr);
};

} // namespace orvia
