#pragma once

// The settings panel's "Sucursal" tab: the branches from the server, one to choose as the working one.

#include <QString>
#include <QWidget>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvia {

class Spinner;
class SucursalSettings;

class SettingsTabSucursal : public QWidget {
    Q_OBJECT
public:
    SettingsTabSucursal(SucursalSettings* state, QWidget* parent = nullptr);
    void refresh();

private:
    void buildStates(QVBoxLayout* col);
    void rebuildSucursales();

    SucursalSettings* m_state;
    QToolButton* m_reloadSucursales = nullptr;
    Spinner* m_reloadSpinner = nullptr;
    QStackedWidget* m_sucursalState = nullptr;
    QWidget* m_sucursalList = nullptr;
    QVBoxLayout* m_sucursalRows = nullptr;
    QString m_sucursalSignature;
};

} // namespace orvia
