/*
 * Declares a scrollable settings page that its owner drives through one constructor and one public
 * refresh(). The seven private build steps share a signature: each takes the page widget and the
 * column layout. The two rebuild methods take nothing, so they work from members. Widget pointers
 * and the two signature strings are the state these methods share.
 */
#pragma once

// The settings panel's "Impresora / POS" tab: the receipt printer's switch, connection, paper and
// tests, and the kitchen printers with their tests.

#include "ui/settings/app_settings_parts.h"

#include <QList>
#include <QScrollArea>

// Only pointers to these types appear below, so forward declarations are enough; code that calls
// into them needs the Qt headers.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvia {

class Spinner;

class SettingsTabImpresora : public QScrollArea {
    Q_OBJECT
public:
    SettingsTabImpresora(AppSettingsController* controller, SettingsNotices notices,
                         QWidget* parent = nullptr);
    void refresh();

private:
    void buildEnabledRow(QWidget* content, QVBoxLayout* col);
    void buildConnection(QWidget* content, QVBoxLayout* col);
    void buildUsbBlock(QWidget* content, QVBoxLayout* col);
    void buildNetworkBlock(QWidget* content, QVBoxLayout* col);
    void buildPaperAndTicks(QWidget* content, QVBoxLayout* col);
    void buildTests(QWidget* content, QVBoxLayout* col);
    void buildKitchens(QWidget* content, QVBoxLayout* col);
    void rebuildUsbChoices();
    void rebuildKitchens();

    // Unlike the widget pointers, this has no default, so the constructor has to set it before
    // anything reads it.
    AppSettingsController* m_c;
    SettingsNotices m_notices;
    QAbstractButton* m_enabled = nullptr;
    QPushButton* m_chipUsb = nullptr;
    QPushButton* m_chipNetwork = nullptr;
    QWidget* m_usbBlock = nullptr;
    QWidget* m_networkBlock = nullptr;
    QPushButton* m_scanUsb = nullptr;
    Spinner* m_scanSpinner = nullptr;
    QLabel* m_usbEmpty = nullptr;
    QWidget* m_usbPicker = nullptr;
    QComboBox* m_usbCombo = nullptr;
    QString m_usbSignature;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_port = nullptr;
    QPushButton* m_paper80 = nullptr;
    QPushButton* m_paper58 = nullptr;
    QCheckBox* m_autoDrawer = nullptr;
    QCheckBox* m_autoPrint = nullptr;
    QPushButton* m_printTest = nullptr;
    Spinner* m_printSpinner = nullptr;
    QPushButton* m_testAll = nullptr;
    Spinner* m_testAllSpinner = nullptr;
    QLabel* m_kitchenEmpty = nullptr;
    QVBoxLayout* m_kitchenRows = nullptr;
    QString m_kitchenSignature;
    // The pointers have no defaults: KitchenButton{direccion} makes both null, but a plain
    // "KitchenButton k;" leaves them indeterminate.
    struct KitchenButton {
        QString direccion;
        QPushButton* button;
        Spinner* spinner;
    };
    QList<KitchenButton> m_kitchenButtons;
};

} // namespace orvia
