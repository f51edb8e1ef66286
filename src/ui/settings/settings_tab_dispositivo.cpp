/*
 * Shows the terminal's identity and lets the user rename and re-register it. The constructor
 * builds the cards from top to bottom, and refresh() then fills them from the device and branch
 * states, so the UUID and the strip's values stay blank until it is first called. The name travels
 * differently: typing writes it straight into the state, and a loaded name comes back through the
 * nombreLoaded signal, not through refresh(). Results meant for the user go out through the
 * notices the panel passed in.
 */
#include "ui/settings/settings_tab_dispositivo.h"

#include "ui/common/counter_icons.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "ui/settings/app_settings_parts.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// The front sheet is a closed rectangle, while the sheet behind it is an open line that stops
// short of it, so no stroke shows through the front one. The pen is scaled with the grid: at size
// 22 its width of 2 becomes about 1.8.
QPixmap copyIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        p.drawPolyline(
            QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(15, 3), QPointF(15, 5)}));
    });
}

QPixmap infoIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        // The dot is filled without a pen; the 2-wide stroke still set from the stem would raise
        // its radius from 1.3 to 2.3.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
    });
}

} // namespace

// Neither state is owned here. Both pointers are kept and read on each refresh(), so they must
// outlive the tab.
SettingsTabDispositivo::SettingsTabDispositivo(DispositivoSettings* state, const SucursalSettings* sucursal,
                                               SettingsNotices notices, QWidget* parent)
    : QScrollArea(parent), m_state(state), m_sucursalState(sucursal), m_notices(std::move(notices)) {
    QWidget* content = nullptr;
    QVBoxLayout* col = setUpScrollingPage(this, QStringLiteral("settingsTabDispositivo"), content);
    buildInfo(content, col);
    buildUuidCard(content, col);
    buildNameCard(content, col);
    buildStrip(content, col);
    col->addStretch(1);
    // Carries a loaded name into the field, which refresh() never touches, so a refresh can't
    // overwrite what is being typed. Equal text is skipped because setText() would move the cursor
    // to the end. When the text does differ, textChanged fires and writes the same value back to
    // the state, which is harmless.
    connect(m_state, &DispositivoSettings::nombreLoaded, this, [this] {
        if (m_nombre->text() != m_state->deviceNombre)
            m_nombre->setText(m_state->deviceNombre);
    });
}

// The icon keeps its own width and sits at the top, while the text takes the stretch and wraps
// beside it.
void SettingsTabDispositivo::buildInfo(QWidget* content, QVBoxLayout* col) {
    QFrame* info =
        settingsCard(content, QStringLiteral("settingsInfoBox"), kSettingsBlueSoft, Theme::Blue200);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(14, 12, 14, 12);
    infoRow->setSpacing(10);
    auto* infoIconLabel = new PlainLabel(info);
    infoIconLabel->setPixmap(infoIcon(22, Theme::Blue600));
    infoRow->addWidget(infoIconLabel, 0, Qt::AlignTop);
    infoRow->addWidget(
        settingsLabel(
            QStringLiteral("Esta máquina se auto-registra en el servidor con su UUID único de hardware "
                           "al iniciar sesión. En la administración web aparecerá identificada con "
                           "estos mismos datos."),
            info, 13, QFont::Normal, Theme::Blue800),
        1);
    col->addWidget(info);
}

// The label and the copy button are kept as members because refresh() fills the one and shows or
// hides the other.
void SettingsTabDispositivo::buildUuidCard(QWidget* content, QVBoxLayout* col) {
    QFrame* uuidCard = settingsCard(content, QStringLiteral("deviceUuidCard"));
    auto* u = new QVBoxLayout(uuidCard);
    u->setContentsMargins(16, 14, 16, 14);
    u->setSpacing(8);
    auto* uuidHead = new QHBoxLayout;
    uuidHead->addWidget(
        settingsLabel(QStringLiteral("Dispositivo / UUID"), uuidCard, 14, QFont::Bold, Theme::Navy));
    auto* unico = new PlainLabel(QStringLiteral("ÚNICO"), uuidCard);
    unico->setObjectName(QStringLiteral("deviceUuidBadge"));
    unico->setFont(Theme::textFont(11, QFont::Bold));
    unico->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px;")
                             .arg(settingsCss(kSettingsGreenBadge)));
    uuidHead->addWidget(unico);
    uuidHead->addStretch(1);
    u->addLayout(uuidHead);
    auto* uuidRow = new QHBoxLayout;
    m_uuid = new PlainLabel(uuidCard);
    m_uuid->setObjectName(QStringLiteral("deviceUuidLabel"));
    m_uuid->setFont(Theme::monoFont(16));
    // Lets the UUID be marked with the mouse as well as copied with the button.
    m_uuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_uuid->setStyleSheet(QStringLiteral("color: %1;").arg(settingsCss(Theme::Slate800)));
    uuidRow->addWidget(m_uuid, 1);
    m_copyUuid = new QToolButton(uuidCard);
    m_copyUuid->setObjectName(QStringLiteral("deviceUuidCopy"));
    m_copyUuid->setToolTip(QStringLiteral("Copiar UUID"));
    m_copyUuid->setIcon(QIcon(copyIcon(22, Theme::Slate500)));
    m_copyUuid->setIconSize(QSize(22, 22));
    m_copyUuid->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    m_copyUuid->setAutoRaise(true);
    connect(m_copyUuid, &QToolButton::clicked, this, [this] {
        // Takes the UUID from the state at the moment of the click, not from the label, which may
        // hold the waiting text instead.
        QApplication::clipboard()->setText(m_state->deviceUuid());
        m_notices.show(
            SettingsNotice{QStringLiteral("UUID copiado al portapapeles."), Theme::SnackBackground, 2000});
    });
    uuidRow->addWidget(m_copyUuid);
    u->addLayout(uuidRow);
    u->addWidget(settingsLabel(
        QStringLiteral("Identificador persistente único de este terminal POS para vincular ventas, "
                       "cierres y turnos."),
        uuidCard, 12, QFont::Normal, Theme::Slate500));
    col->addWidget(uuidCard);
}

void SettingsTabDispositivo::buildNameCard(QWidget* content, QVBoxLayout* col) {
    QFrame* nameCard = settingsCard(content, QStringLiteral("deviceNombreCard"));
    auto* n = new QVBoxLayout(nameCard);
    n->setContentsMargins(16, 14, 16, 14);
    n->setSpacing(8);
    n->addWidget(settingsLabel(QStringLiteral("Nombre del Dispositivo / Terminal"), nameCard, 14, QFont::Bold,
                               Theme::Navy));
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    m_nombre = selectAllOnTap(new QLineEdit(nameCard));
    m_nombre->setObjectName(QStringLiteral("deviceNombreField"));
    m_nombre->setPlaceholderText(QStringLiteral("Ej: Caja 1 - Mostrador, POS Barra, etc."));
    m_nombre->setStyleSheet(settingsFieldStyle());
    // The signal is textChanged, so the state follows each keystroke and also text set by code. By
    // the time Sincronizar is clicked, the state already holds what the field shows.
    connect(m_nombre, &QLineEdit::textChanged, this, [this](const QString& s) { m_state->deviceNombre = s; });
    nameRow->addWidget(m_nombre, 1);
    m_sync = new QPushButton(QStringLiteral("Sincronizar"), nameCard);
    m_sync->setObjectName(QStringLiteral("deviceSyncButton"));
    m_sync->setFont(Theme::textFont(14, QFont::Bold));
    m_sync->setIconSize(QSize(20, 20));
    Theme::styleFilledButton(m_sync, Theme::Blue600, Theme::White);
    // The spinner is a child of the button placed by hand, outside any layout. It takes the icon's
    // place while a registration runs: refresh() empties the icon and shows the spinner together.
    m_syncSpinner = new Spinner(m_sync, 18, Theme::White, 2.5);
    m_syncSpinner->setObjectName(QStringLiteral("deviceSyncSpinner"));
    m_syncSpinner->move(14, 15);
    m_syncSpinner->hide();
    // The click only starts the registration and hands its task to the panel, which shows the
    // notice it ends with. The button is disabled by refresh(), not here.
    connect(m_sync, &QPushButton::clicked, this,
            [this] { m_notices.showWhenDone(m_state->actualizarRegistroDispositivo()); });
    nameRow->addWidget(m_sync);
    n->addLayout(nameRow);
    n->addWidget(settingsLabel(
        QStringLiteral("Este nombre identifica esta caja en los reportes de ventas, aperturas y en el "
                       "panel web."),
        nameCard, 12, QFont::Normal, Theme::Slate500));
    col->addWidget(nameCard);
}

void SettingsTabDispositivo::buildStrip(QWidget* content, QVBoxLayout* col) {
    QFrame* strip = settingsCard(content, QStringLiteral("deviceStrip"), kSettingsFieldFill);
    auto* s = new QHBoxLayout(strip);
    s->setContentsMargins(16, 12, 16, 12);
    s->setSpacing(20);
    // Adds one titled value to the strip. `value` is a reference to the member pointer, so the
    // label made here is the one refresh() later writes to. Both pairs have a stretch of 1 and so
    // share the width evenly.
    auto pair = [&](const QString& title, QLabel*& value, const QString& name) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(settingsLabel(title, strip, 12, QFont::DemiBold, Theme::Slate500));
        value = settingsLabel(QString(), strip, 15, QFont::Bold, Theme::Navy, name);
        box->addWidget(value);
        s->addLayout(box, 1);
    };
    pair(QStringLiteral("Sucursal Vinculada"), m_sucursalVinculada, QStringLiteral("deviceSucursalLabel"));
    pair(QStringLiteral("ID Terminal Servidor"), m_terminalId, QStringLiteral("deviceIdLabel"));
    col->addWidget(strip);
}

// Copies the current state into the widgets and writes nothing back, so it can be called again
// after any change. The builders must have run, since the pointers are used without a check.
void SettingsTabDispositivo::refresh() {
    const QString uuid = m_state->deviceUuid();
    m_uuid->setText(uuid.isEmpty() ? QStringLiteral("Generando identificador...") : uuid);
    // While there is no UUID the label shows a waiting text, and there is nothing to copy.
    m_copyUuid->setVisible(!uuid.isEmpty());
    const bool registering = m_state->isRegistering();
    m_sync->setEnabled(!registering);
    // The icon is removed during registration so that it doesn't show beneath the spinner.
    m_sync->setIcon(registering ? QIcon() : counterIcon(CounterIcon::Sync, Theme::White, 20));
    m_syncSpinner->setVisible(registering);
    const auto& sucursal = m_sucursalState->selectedSucursal();
    m_sucursalVinculada->setText(sucursal ? sucursal->nombre : QStringLiteral("Sin sucursal seleccionada"));
    // The id is read only when it is present. With an id of 27 the label says "#27 (Registrado)"
    // in green; without one it says that registration is pending, in amber.
    const bool registrado = m_state->deviceId().has_value();
    m_terminalId->setText(registrado ? QStringLiteral("#%1 (Registrado)").arg(*m_state->deviceId())
                                     : QStringLiteral("Auto-registro pendiente"));
    // This replaces the style settingsLabel() gave the label, so the transparent background is
    // stated again along with the new colour.
    m_terminalId->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;")
            .arg(settingsCss(registrado ? kSettingsGreenBadge : kSettingsWarningAmber)));
}

} // namespace orvia
