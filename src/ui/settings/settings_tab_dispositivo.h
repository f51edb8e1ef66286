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
    SettingsTabDispositivo(AppSettingsController* controller, SettingsNotices notices,
                           QWidget* parent = nullptr);
    void refresh();

private:
    void buildInfo(QWidget* content, QVBoxLayout* col);
    void buildUuidCard(QWidget* content, QVBoxLayout* col);
    void buildNameCard(QWidget* content, QVBoxLayout* col);
    void buildStrip(QWidget* content, QVBoxLayout* col);

    AppSettingsController* m_c;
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
