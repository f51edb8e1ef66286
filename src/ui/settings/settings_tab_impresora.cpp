/*
 * Lets the user set up the receipt printer and try out both it and the kitchen printers. The
 * constructor builds the sections once, in page order, and clicks go to the controller, which
 * holds the settings. refresh() then brings the widgets in line with the controller: it shows the
 * block for the chosen connection, marks running work with spinners and rebuilds the USB list and
 * kitchen rows only when their contents differ. The address and port fields stand apart, as they
 * are filled once while building and afterwards only write to the controller. Test results reach
 * the user through the panel's notices.
 */
#include "ui/settings/settings_tab_impresora.h"

#include "ui/common/counter_icons.h"
#include "ui/common/grid_icons.h"
#include "ui/common/plain_label.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "ui/settings/app_settings_parts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

// The controller is kept as a plain pointer and is already read while building, so it must be
// valid here and outlive the tab. The order of the calls is the order on the page.
SettingsTabImpresora::SettingsTabImpresora(AppSettingsController* controller, SettingsNotices notices,
                                           QWidget* parent)
    : QScrollArea(parent), m_c(controller), m_notices(std::move(notices)) {
    QWidget* content = nullptr;
    QVBoxLayout* col = setUpScrollingPage(this, QStringLiteral("settingsTabImpresora"), content);
    buildEnabledRow(content, col);
    buildConnection(content, col);
    buildUsbBlock(content, col);
    buildNetworkBlock(content, col);
    buildPaperAndTicks(content, col);
    buildTests(content, col);
    buildKitchens(content, col);
    col->addStretch(1);
}

void SettingsTabImpresora::buildEnabledRow(QWidget* content, QVBoxLayout* col) {
    auto* enabledRow = new QHBoxLayout;
    auto* enabledTexts = new QVBoxLayout;
    enabledTexts->setSpacing(2);
    enabledTexts->addWidget(settingsLabel(QStringLiteral("Habilitar Impresión Térmica ESC/POS"), content, 15,
                                          QFont::Bold, Theme::Navy));
    enabledTexts->addWidget(
        settingsLabel(QStringLiteral("Envía vouchers y tickets a la impresora térmica conectada"), content,
                      12, QFont::Normal, Theme::Slate500));
    enabledRow->addLayout(enabledTexts, 1);
    m_enabled = new SwitchButton(content);
    m_enabled->setObjectName(QStringLiteral("printerEnabledSwitch"));
    // The switch carries no text of its own, so a screen reader needs this name.
    m_enabled->setAccessibleName(QStringLiteral("Habilitar Impresión Térmica ESC/POS"));
    // Listens to clicked and not toggled: setChecked() in refresh() emits toggled, which would
    // send the value just read back to the controller as if the user had changed it. The tick
    // boxes further down do the same.
    connect(m_enabled, &QAbstractButton::clicked, this,
            [this](bool on) { m_c->impresora().setPrinterEnabled(on); });
    enabledRow->addWidget(m_enabled, 0, Qt::AlignVCenter);
    col->addLayout(enabledRow);
}

// The two chips are independent buttons, and refresh() keeps exactly one of them checked. It
// compares the stored type with "usb" and treats any other value as the network, so the string
// here must match the one there.
void SettingsTabImpresora::buildConnection(QWidget* content, QVBoxLayout* col) {
    col->addWidget(settingsLabel(QStringLiteral("Tipo de Conexión de Impresora:"), content, 14, QFont::Bold,
                                 Theme::Navy));
    auto* conn = new QHBoxLayout;
    conn->setSpacing(10);
    m_chipUsb = settingsChip(QStringLiteral("USB Directa (Recomendado)"), QStringLiteral("connectionUsbChip"),
                             content);
    m_chipNetwork = settingsChip(QStringLiteral("Red Ethernet / Wi-Fi (IP)"),
                                 QStringLiteral("connectionNetworkChip"), content);
    connect(m_chipUsb, &QPushButton::clicked, this,
            [this] { m_c->impresora().setConnectionType(QStringLiteral("usb")); });
    connect(m_chipNetwork, &QPushButton::clicked, this,
            [this] { m_c->impresora().setConnectionType(QStringLiteral("network")); });
    conn->addWidget(m_chipUsb);
    conn->addWidget(m_chipNetwork);
    col->addLayout(conn);
}

// Holds either the warning or the picker, depending on whether the last known list of devices is
// empty; refresh() switches between them.
void SettingsTabImpresora::buildUsbBlock(QWidget* content, QVBoxLayout* col) {
    // USB block.
    auto* usb = settingsCard(content, QStringLiteral("usbBlock"), kSettingsFieldFill);
    m_usbBlock = usb;
    auto* ub = new QVBoxLayout(usb);
    ub->setContentsMargins(14, 12, 14, 12);
    ub->setSpacing(8);
    auto* usbHead = new QHBoxLayout;
    usbHead->addWidget(
        settingsLabel(QStringLiteral("Seleccionar Impresora USB:"), usb, 14, QFont::Bold, Theme::Navy), 1);
    m_scanUsb = new QPushButton(QStringLiteral("Actualizar Dispositivos USB"), usb);
    m_scanUsb->setObjectName(QStringLiteral("usbScanButton"));
    m_scanUsb->setIcon(gridIcon(GridIcon::Refresh, Theme::Blue600, 18));
    Theme::styleTextButton(m_scanUsb, Theme::Blue600);
    m_scanUsb->setFont(Theme::textFont(13, QFont::DemiBold));
    // Placed by hand over the button, where the refresh icon would be. refresh() clears that icon
    // whenever it shows the spinner.
    m_scanSpinner = new Spinner(m_scanUsb, 16, Theme::Blue600, 2);
    m_scanSpinner->setObjectName(QStringLiteral("usbScanSpinner"));
    m_scanSpinner->move(12, 16);
    m_scanSpinner->hide();
    // The scan's task is not passed to the notices, unlike the tests below. Its progress and its
    // result show in the page instead, through isScanningUsb() and usbChoices() at the next
    // refresh().
    connect(m_scanUsb, &QPushButton::clicked, this, [this] {
        auto run = m_c->impresora().scanUsbPrinters();
        Q_UNUSED(run);
    });
    usbHead->addWidget(m_scanUsb);
    ub->addLayout(usbHead);
    m_usbEmpty = settingsLabel(
        QStringLiteral("No se detectaron dispositivos USB. Verifique que la impresora esté encendida y "
                       "conectada."),
        usb, 13, QFont::DemiBold, kSettingsWarningAmber, QStringLiteral("usbEmptyWarning"));
    // Replaces the plain style from settingsLabel() to turn the text into a bordered warning box,
    // hence the colour is given again.
    m_usbEmpty->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 10px;")
            .arg(settingsCss(kSettingsWarningAmber), settingsCss(Theme::Amber50),
                 settingsCss(Theme::Amber200)));
    ub->addWidget(m_usbEmpty);
    // Wraps the caption and the combo box so that refresh() can hide both with one call.
    m_usbPicker = new QWidget(usb);
    auto* up = new QVBoxLayout(m_usbPicker);
    up->setContentsMargins(0, 0, 0, 0);
    up->setSpacing(4);
    up->addWidget(settingsLabel(QStringLiteral("Dispositivo Impresora USB"), m_usbPicker, 12, QFont::DemiBold,
                                Theme::Slate500));
    m_usbCombo = new QComboBox(m_usbPicker);
    m_usbCombo->setObjectName(QStringLiteral("usbDeviceCombo"));
    m_usbCombo->setMinimumHeight(46);
    m_usbCombo->setFont(Theme::textFont(14));
    m_usbCombo->setStyleSheet(
        QStringLiteral("QComboBox { background: white; border: 1px solid %1; border-radius: 10px;"
                       " padding: 0 12px; color: %2; }")
            .arg(settingsCss(kSettingsCardBorder), settingsCss(Theme::Navy)));
    // activated fires only when the user picks an entry, so refilling the list or setting its
    // index in rebuildUsbChoices() doesn't count as a choice. The index is passed on as it is,
    // which works because the entries are added in the order of usbChoices().
    connect(m_usbCombo, &QComboBox::activated, this,
            [this](int index) { m_c->impresora().chooseUsbDevice(index); });
    up->addWidget(m_usbCombo);
    ub->addWidget(m_usbPicker);
    auto* hint = settingsLabel(
        QStringLiteral("Si tienes conectados otros dispositivos (como lector de códigos de barra), "
                       "asegúrate de elegir la impresora."),
        usb, 12, QFont::Normal, Theme::Slate500);
    // font() returns a copy, so the changed font has to be set again to take effect.
    QFont italic = hint->font();
    italic.setItalic(true);
    hint->setFont(italic);
    ub->addWidget(hint);
    col->addWidget(usb);
}

// The fields write each change straight into the controller's printerIp and printerPort. refresh()
// only shows or hides this block and never sets the texts, so it can't disturb the user's typing.
void SettingsTabImpresora::buildNetworkBlock(QWidget* content, QVBoxLayout* col) {
    // Network block.
    m_networkBlock = new QWidget(content);
    m_networkBlock->setObjectName(QStringLiteral("networkBlock"));
    auto* nb = new QHBoxLayout(m_networkBlock);
    nb->setContentsMargins(0, 0, 0, 0);
    nb->setSpacing(12);
    auto* ipCol = new QVBoxLayout;
    ipCol->setSpacing(4);
    ipCol->addWidget(settingsLabel(QStringLiteral("Dirección IP de Impresora *"), m_networkBlock, 12,
                                   QFont::DemiBold, Theme::Slate500));
    m_ip = selectAllOnTap(new QLineEdit(m_networkBlock));
    m_ip->setObjectName(QStringLiteral("printerIpField"));
    m_ip->setPlaceholderText(QStringLiteral("Ej: 192.168.1.100"));
    m_ip->setStyleSheet(settingsFieldStyle());
    // Filled before the signal is connected, so the starting value isn't written back to the
    // controller.
    m_ip->setText(m_c->impresora().printerIp);
    connect(m_ip, &QLineEdit::textChanged, this,
            [this](const QString& s) { m_c->impresora().printerIp = s; });
    ipCol->addWidget(m_ip);
    // With the 3 given to the port's column, the address gets 7 tenths of the width: of 500
    // pixels, 350 against 150, as long as the fields' minimum sizes allow it.
    nb->addLayout(ipCol, 7);
    auto* portCol = new QVBoxLayout;
    portCol->setSpacing(4);
    portCol->addWidget(
        settingsLabel(QStringLiteral("Puerto"), m_networkBlock, 12, QFont::DemiBold, Theme::Slate500));
    m_port = selectAllOnTap(new QLineEdit(m_networkBlock));
    m_port->setObjectName(QStringLiteral("printerPortField"));
    m_port->setPlaceholderText(QStringLiteral("9100"));
    // Asks an on-screen keyboard for digits. The port is held as text, just as it stands in the
    // field.
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_port->setStyleSheet(settingsFieldStyle());
    m_port->setText(m_c->impresora().printerPort);
    connect(m_port, &QLineEdit::textChanged, this,
            [this](const QString& s) { m_c->impresora().printerPort = s; });
    portCol->addWidget(m_port);
    nb->addLayout(portCol, 3);
    col->addWidget(m_networkBlock);
}

// The widths 80 and 58 are passed as numbers, and refresh() checks the 80 mm chip for any stored
// width other than 58, so one of the two is always marked.
void SettingsTabImpresora::buildPaperAndTicks(QWidget* content, QVBoxLayout* col) {
    col->addWidget(
        settingsLabel(QStringLiteral("Ancho del Papel Térmico:"), content, 14, QFont::Bold, Theme::Navy));
    auto* paper = new QHBoxLayout;
    paper->setSpacing(10);
    m_paper80 = settingsChip(QStringLiteral("80 mm (42 columnas)"), QStringLiteral("paper80Chip"), content);
    m_paper58 = settingsChip(QStringLiteral("58 mm (32 columnas)"), QStringLiteral("paper58Chip"), content);
    connect(m_paper80, &QPushButton::clicked, this, [this] { m_c->impresora().setPaperWidth(80); });
    connect(m_paper58, &QPushButton::clicked, this, [this] { m_c->impresora().setPaperWidth(58); });
    paper->addWidget(m_paper80);
    paper->addWidget(m_paper58);
    col->addLayout(paper);

    m_autoDrawer =
        new TickBox(QStringLiteral("Abrir gaveta de dinero en cobros en efectivo (RJ11)"), content);
    m_autoDrawer->setObjectName(QStringLiteral("autoDrawerCheck"));
    connect(m_autoDrawer, &QCheckBox::clicked, this, [this](bool on) { m_c->impresora().setAutoDrawer(on); });
    col->addWidget(m_autoDrawer);
    m_autoPrint = new TickBox(QStringLiteral("Imprimir comprobante automáticamente al cobrar"), content);
    m_autoPrint->setObjectName(QStringLiteral("autoPrintCheck"));
    connect(m_autoPrint, &QCheckBox::clicked, this, [this](bool on) { m_c->impresora().setAutoPrint(on); });
    col->addWidget(m_autoPrint);
}

void SettingsTabImpresora::buildTests(QWidget* content, QVBoxLayout* col) {
    auto* tests = new QHBoxLayout;
    tests->setSpacing(10);
    m_printTest = new QPushButton(QStringLiteral("Imprimir Prueba"), content);
    m_printTest->setObjectName(QStringLiteral("printTestButton"));
    m_printTest->setFont(Theme::textFont(14, QFont::Bold));
    Theme::styleFilledButton(m_printTest, Theme::Navy, Theme::White);
    // Shown by refresh() while isPrintingTest() holds, when the button is also disabled so that a
    // second test can't be started from it.
    m_printSpinner = new Spinner(m_printTest, 18, Theme::White, 2.5);
    m_printSpinner->setObjectName(QStringLiteral("printTestSpinner"));
    m_printSpinner->move(14, 15);
    m_printSpinner->hide();
    connect(m_printTest, &QPushButton::clicked, this,
            [this] { m_notices.showWhenDone(m_c->impresora().probarImpresion()); });
    tests->addWidget(m_printTest, 1);
    // Kept in a local variable because refresh() has nothing to update on it: the button stays
    // enabled, and its outcome comes as a notice.
    auto* drawer = new QPushButton(QStringLiteral("Probar Gaveta"), content);
    drawer->setObjectName(QStringLiteral("drawerTestButton"));
    drawer->setFont(Theme::textFont(14, QFont::Bold));
    drawer->setIcon(counterIcon(CounterIcon::Drawer, Theme::White, 20));
    Theme::styleFilledButton(drawer, Theme::Slate500, Theme::White);
    connect(drawer, &QPushButton::clicked, this,
            [this] { m_notices.showWhenDone(m_c->impresora().probarGaveta()); });
    tests->addWidget(drawer, 1);
    col->addLayout(tests);

    // An empty frame one pixel high whose background colour makes the line.
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(settingsCss(kSettingsCardBorder)));
    col->addWidget(divider);
}

// Builds only the fixed parts: the heading, the button for testing all, the text for an empty list
// and a layout for the rows. rebuildKitchens() fills that layout later.
void SettingsTabImpresora::buildKitchens(QWidget* content, QVBoxLayout* col) {
    auto* kitchenHead = new QHBoxLayout;
    kitchenHead->addWidget(settingsLabel(QStringLiteral("Impresoras de Cocina en Red (TCP 9100)"), content,
                                         14, QFont::Bold, Theme::Navy),
                           1);
    m_testAll = new QPushButton(QStringLiteral("Probar Todas"), content);
    m_testAll->setObjectName(QStringLiteral("kitchenTestAllButton"));
    m_testAll->setFont(Theme::textFont(13, QFont::Bold));
    Theme::styleFilledButton(m_testAll, kSettingsOrangeButton, Theme::White);
    m_testAllSpinner = new Spinner(m_testAll, 16, Theme::White, 2);
    m_testAllSpinner->setObjectName(QStringLiteral("kitchenTestAllSpinner"));
    m_testAllSpinner->move(10, 16);
    m_testAllSpinner->hide();
    connect(m_testAll, &QPushButton::clicked, this,
            [this] { m_notices.showWhenDone(m_c->probarTodasImpresorasCocina()); });
    kitchenHead->addWidget(m_testAll);
    col->addLayout(kitchenHead);
    m_kitchenEmpty = settingsLabel(
        QStringLiteral("No hay impresoras de cocina registradas en el servidor para esta sucursal."), content,
        13, QFont::Normal, Theme::Slate500, QStringLiteral("kitchenEmpty"));
    col->addWidget(m_kitchenEmpty);
    // A layout of its own, so that the rows can be emptied and refilled without touching the rest
    // of the page.
    m_kitchenRows = new QVBoxLayout;
    m_kitchenRows->setSpacing(8);
    col->addLayout(m_kitchenRows);
}

// Reads the controller and updates the whole page except the address and port texts. It sends
// nothing back, because the handlers listen to user actions and not to changes made by code.
void SettingsTabImpresora::refresh() {
    m_enabled->setChecked(m_c->impresora().printerEnabled());
    const bool usb = m_c->impresora().connectionType() == QLatin1String("usb");
    m_chipUsb->setChecked(usb);
    m_chipNetwork->setChecked(!usb);
    m_usbBlock->setVisible(usb);
    m_networkBlock->setVisible(!usb);
    const bool scanning = m_c->impresora().isScanningUsb();
    m_scanUsb->setEnabled(!scanning);
    m_scanUsb->setIcon(scanning ? QIcon() : gridIcon(GridIcon::Refresh, Theme::Blue600, 18));
    m_scanSpinner->setVisible(scanning);
    m_usbEmpty->setVisible(m_c->impresora().usbChoices().isEmpty());
    // The exact opposite of the warning's condition, so one of the two is shown and never both.
    m_usbPicker->setVisible(!m_c->impresora().usbChoices().isEmpty());
    // Runs on each refresh but refills the combo box only when the devices differ.
    rebuildUsbChoices();
    m_paper80->setChecked(m_c->impresora().paperWidth() != 58);
    m_paper58->setChecked(m_c->impresora().paperWidth() == 58);
    m_autoDrawer->setChecked(m_c->impresora().autoDrawer());
    m_autoPrint->setChecked(m_c->impresora().autoPrint());
    const bool printing = m_c->impresora().isPrintingTest();
    m_printTest->setEnabled(!printing);
    m_printSpinner->setVisible(printing);
    // Must come before the loop below, which walks m_kitchenButtons: a rebuild replaces those
    // entries, and the new buttons start enabled with hidden spinners even if a test is running.
    rebuildKitchens();
    const bool testingAll = m_c->isTestingAllKitchens();
    m_testAll->setEnabled(!testingAll);
    m_testAllSpinner->setVisible(testingAll);
    // Running tests are looked up by address, so rows that share an address are disabled and show
    // their spinners together.
    for (const KitchenButton& k : std::as_const(m_kitchenButtons)) {
        const bool testing = m_c->isTestingKitchen(k.direccion);
        k.button->setEnabled(!testing);
        k.spinner->setVisible(testing);
    }
}

// Compares a signature of the choices with the one last shown, and leaves the combo box alone if
// they match. Refilling it each time would reset its selection and disturb a list the user has
// open.
void SettingsTabImpresora::rebuildUsbChoices() {
    const QList<UsbChoice>& choices = m_c->impresora().usbChoices();
    QString signature;
    for (const UsbChoice& c : choices)
        signature += c.device.identifier + u'\x1f' + c.label() + u'\x1e';
    if (signature != m_usbSignature) {
        m_usbSignature = signature;
        m_usbCombo->clear();
        for (const UsbChoice& c : choices)
            m_usbCombo->addItem(c.label(), c.device.identifier);
    }
    // Done even without a refill, since the chosen device can change while the list stays the
    // same. After a refill Qt has selected the first entry, and this moves the selection to the
    // stored one.
    if (!choices.isEmpty() && m_usbCombo->currentIndex() != m_c->impresora().usbChoiceIndex())
        m_usbCombo->setCurrentIndex(m_c->impresora().usbChoiceIndex());
}

// Replaces the rows only when the kitchens' data differs from what is shown, so that a refresh
// during a test leaves the buttons in place.
void SettingsTabImpresora::rebuildKitchens() {
    const QList<KitchenRow> rows = m_c->kitchenRows();
    QString signature;
    for (const KitchenRow& r : rows)
        signature += QString::fromStdString(r.entry.dump()) + u'\x1e';
    // Set before the early return, so both follow the list on each call.
    m_kitchenEmpty->setVisible(rows.isEmpty());
    m_testAll->setVisible(!rows.isEmpty());
    if (signature == m_kitchenSignature)
        return;
    m_kitchenSignature = signature;
    // Cleared first, since these entries point to buttons inside the rows about to be removed.
    m_kitchenButtons.clear();
    // takeAt() gives up ownership of the layout item but not of the widget it holds, so the two
    // are disposed of separately.
    while (QLayoutItem* item = m_kitchenRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop, which lets a button finish handling its own
            // click. Hiding the row meanwhile keeps it from showing among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const KitchenRow& k = rows[i];
        // The parent is the page's content widget, reached through the label that already lives
        // there. The index makes each name unique, and settingsCard() uses that name in its style
        // selector.
        QFrame* row = settingsCard(m_kitchenEmpty->parentWidget(), QStringLiteral("kitchenRow%1").arg(i),
                                   kSettingsFieldFill);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(14, 8, 10, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            settingsLabel(k.nombre, row, 14, QFont::Bold, Theme::Navy, QStringLiteral("kitchenRowName")));
        // The port shown is the one the test uses.
        texts->addWidget(
            settingsLabel(QStringLiteral("IP: ") + k.direccion + u':' + QString::number(k.puerto), row, 12,
                          QFont::Normal, Theme::Slate500, QStringLiteral("kitchenRowAddress")));
        r->addLayout(texts, 1);
        auto* test = new QPushButton(QStringLiteral("Probar"), row);
        test->setObjectName(QStringLiteral("kitchenTestButton"));
        test->setFont(Theme::textFont(13, QFont::Bold));
        Theme::styleFilledButton(test, Theme::Blue600, Theme::White);
        auto* spinner = new Spinner(test, 16, Theme::White, 2);
        spinner->move(8, 16);
        spinner->hide();
        // A copy for the click handler to keep, because `rows` is gone once this function returns.
        const Json entry = k.entry;
        connect(test, &QPushButton::clicked, this,
                [this, entry] { m_notices.showWhenDone(m_c->probarImpresoraCocinaIndividual(entry)); });
        r->addWidget(test);
        m_kitchenRows->addWidget(row);
        // The row owns the button and the spinner. These pointers serve refresh() and stay valid
        // until the next rebuild clears the list.
        m_kitchenButtons << KitchenButton{k.direccion, test, spinner};
    }
}

} // namespace orvia
