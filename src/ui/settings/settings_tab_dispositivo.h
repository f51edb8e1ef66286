#pragma once

// The settings panel's "Dispositivo / Caja" tab: the terminal's UUID, its name and re-registration,
// and the branch and server id it is registered with.

#include "ui/settings/app_settings_parts.h"

#include <QScrollArea>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orvia {

class Spinner;

class SettingsTabDispositivo : public QScrollArea {
    Q_OBJECT
public:
    // sucursal: the branch the registration goes to.
    SettingsTabDispositivo(DispositivoSettings* state, const SucursalSettings* sucursal,
                           SettingsNotices notices, QWidget* parent = nullptr);
    void refresh();

private:
    void buildInfo(QWidget* content, QVBoxLayout* col);
    void buildUuidCard(QWidget* content, QVBoxLayout* col);
    void buildNameCard(QWidget* content, QVBoxLayout* col);
    void buildStrip(QWidget* content, QVBoxLayout* col);

    DispositivoSettings* m_state;
    const SucursalSettings* m_sucursalState;
    SettingsNotices m_notices;
    QLabel* m_uuid = nullptr;
    QToolButton* m_copyUuid = nullptr;
    QLineEdit* m_nombre = nullptr;
    QPushButton* m_sync = nullptr;
    Spinner* m_syncSpinner = nullptr;
    QLabel* m_sucursalVinculada = nullptr;
    QLabel* m_terminalId = nullptr;
};

} // namespace orvia
