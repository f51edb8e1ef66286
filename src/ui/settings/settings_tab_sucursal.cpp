/*
 * Shows the branches held by a shared state object and passes taps back to it, keeping no choice
 * of its own. The constructor builds a header with a reload button above a stack of three pages;
 * refresh() then picks the page and redraws the tiles from the state. Taps only call
 * fetchSucursales() or setSelectedSucursal(), and nothing in this class calls refresh(), so the
 * owner has to call it once at the start and after each change of state.
 */
#include "ui/settings/settings_tab_sucursal.h"

#include "ui/common/grid_icons.h"
#include "ui/common/plain_label.h"
#include "ui/common/spinner.h"
#include "ui/settings/app_settings_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

SettingsTabSucursal::SettingsTabSucursal(SucursalSettings* state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("settingsTabSucursal"));
    // The selector names this one object, so the white background isn't passed down to the widgets
    // inside.
    setStyleSheet(QStringLiteral("QWidget#settingsTabSucursal { background: white; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 18, 24, 12);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(settingsLabel(QStringLiteral("Cambiar Sucursal Activa de Trabajo:"), this, 15,
                                  QFont::Bold, Theme::Navy),
                    1);
    m_reloadSucursales = new QToolButton(this);
    m_reloadSucursales->setObjectName(QStringLiteral("sucursalesReload"));
    m_reloadSucursales->setToolTip(QStringLiteral("Recargar sucursales del servidor"));
    m_reloadSucursales->setIcon(gridIcon(GridIcon::Refresh, Theme::Blue600, 22));
    m_reloadSucursales->setIconSize(QSize(22, 22));
    m_reloadSucursales->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    m_reloadSucursales->setAutoRaise(true);
    m_reloadSpinner = new Spinner(m_reloadSucursales, 20, Theme::Blue600, 2.5);
    m_reloadSpinner->setObjectName(QStringLiteral("sucursalesSpinner"));
    // No layout places the spinner inside the button. With 14 px before and after its 20 px it is
    // centred in a 48 px button; if MinTouch changes, these offsets have to follow.
    m_reloadSpinner->move(14, 14);
    m_reloadSpinner->hide();
    connect(m_reloadSucursales, &QToolButton::clicked, this, [this] {
        // Nothing here reads what the call returns; its effect shows when refresh() next reads
        // m_state.
        auto run = m_state->fetchSucursales();
        Q_UNUSED(run);
    });
    head->addWidget(m_reloadSucursales);
    col->addLayout(head);
    col->addWidget(settingsLabel(
        QStringLiteral("Selecciona la sucursal para cargar sus productos, turnos, banners y colores de "
                       "marca."),
        this, 13, QFont::Normal, Theme::Slate500));
    buildStates(col);
}

// The order in which the pages are added is what refresh() selects by: 0 is the spinner, 1 the
// empty notice, 2 the list. The pages are created without a parent because the stack takes
// ownership in addWidget().
void SettingsTabSucursal::buildStates(QVBoxLayout* col) {
    m_sucursalState = new QStackedWidget(this);
    m_sucursalState->setObjectName(QStringLiteral("sucursalState"));
    auto* loading = new QWidget;
    auto* l = new QVBoxLayout(loading);
    l->addStretch(1);
    l->addWidget(new Spinner(loading, 36, Theme::Amber, 4), 0, Qt::AlignHCenter);
    l->addStretch(1);
    m_sucursalState->addWidget(loading);

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("sucursalesEmpty"));
    auto* e = new QVBoxLayout(empty);
    e->addStretch(1);
    auto* shop = new PlainLabel(empty);
    shop->setPixmap(settingsStoreIcon(48, Theme::Slate400));
    e->addWidget(shop, 0, Qt::AlignHCenter);
    auto* none = settingsLabel(QStringLiteral("No se encontraron sucursales registradas."), empty, 14,
                               QFont::DemiBold, Theme::Slate500);
    none->setAlignment(Qt::AlignCenter);
    e->addWidget(none);
    auto* ask = new QPushButton(QStringLiteral("Consultar Servidor"), empty);
    ask->setObjectName(QStringLiteral("sucursalesConsultar"));
    Theme::styleFilledButton(ask, Theme::Blue600, Theme::White);
    connect(ask, &QPushButton::clicked, this, [this] {
        auto run = m_state->fetchSucursales();
        Q_UNUSED(run);
    });
    e->addWidget(ask, 0, Qt::AlignHCenter);
    e->addStretch(1);
    m_sucursalState->addWidget(empty);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sucursalesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sucursalList = new QWidget;
    m_sucursalList->setObjectName(QStringLiteral("sucursalesList"));
    m_sucursalList->setStyleSheet(QStringLiteral("QWidget#sucursalesList { background: white; }"));
    m_sucursalRows = new QVBoxLayout(m_sucursalList);
    m_sucursalRows->setContentsMargins(0, 4, 0, 4);
    m_sucursalRows->setSpacing(8);
    // This stretch keeps a short list at the top. It has to stay the last item:
    // rebuildSucursales() inserts before it and never removes it.
    m_sucursalRows->addStretch(1);
    scroll->setWidget(m_sucursalList);
    m_sucursalState->addWidget(scroll);
    col->addWidget(m_sucursalState, 1);
}

void SettingsTabSucursal::refresh() {
    const bool loading = m_state->isLoadingSucursales();
    m_reloadSucursales->setEnabled(!loading);
    // The spinner sits on top of the button, so the icon is taken away while it turns.
    m_reloadSucursales->setIcon(loading ? QIcon() : gridIcon(GridIcon::Refresh, Theme::Blue600, 22));
    m_reloadSpinner->setVisible(loading);
    const bool empty = m_state->sucursales().isEmpty();
    // An empty list gives page 0 while loading and page 1 otherwise. A list with branches gives
    // page 2 even during a reload, so the old tiles stay in view and only the header's spinner
    // shows the work.
    m_sucursalState->setCurrentIndex(empty ? (loading ? 0 : 1) : 2);
    rebuildSucursales();
}

// Rebuilds the tiles only when something they show has changed, so repeated refresh() calls don't
// replace widgets under the user's finger.
void SettingsTabSucursal::rebuildSucursales() {
    const auto& list = m_state->sucursales();
    const std::optional<qint64> chosen =
        m_state->selectedSucursal() ? std::optional<qint64>(m_state->selectedSucursal()->id) : std::nullopt;
    // With branch 3 chosen, branches 3 "Centro" at "Calle A" and 5 "Sur" without an address give
    // "3|3/Centro/Calle A|5/Sur/". The choice is part of it because the tick and avatar depend on
    // it. It is never empty, so the first call always gets past the comparison. Any new value
    // shown on a tile has to be added here.
    QString signature = chosen ? QString::number(*chosen) : QStringLiteral("-");
    for (const SucursalModel& s : list)
        signature += u'|' + QString::number(s.id) + u'/' + s.nombre + u'/' + s.direccion.value_or(QString());
    if (signature == m_sucursalSignature)
        return;
    m_sucursalSignature = signature;
    // Old tiles go on the next turn of the loop: the tap being handled may be one of them.
    while (m_sucursalRows->count() > 1) {
        // takeAt() hands the item over to the caller, and deleting the item leaves its widget
        // alone. That is why the tile is hidden and scheduled for deletion separately.
        QLayoutItem* item = m_sucursalRows->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int index = 0;
    for (const SucursalModel& s : list) {
        const bool on = chosen && *chosen == s.id;
        auto* tile = new QPushButton(m_sucursalList);
        tile->setObjectName(QStringLiteral("sucursalTile%1").arg(s.id));
        tile->setCheckable(true);
        tile->setChecked(on);
        tile->setFocusPolicy(Qt::NoFocus);
        tile->setCursor(Qt::PointingHandCursor);
        // A QPushButton takes its size from its text and icon, not from a layout placed inside it,
        // and this one has neither. The 42 px avatar and the 8 px margins need 58 px, which 66
        // covers.
        tile->setMinimumHeight(66);
        tile->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 12px;"
                           " text-align: left; }"
                           "QPushButton:checked { background: %2; border: 2px solid %3; }")
                .arg(settingsCss(kSettingsCardBorder), settingsCss(kSettingsBlueSoft),
                     settingsCss(Theme::Blue600)));
        auto* r = new QHBoxLayout(tile);
        r->setContentsMargins(12, 8, 14, 8);
        r->setSpacing(12);
        auto* avatar = new PlainLabel(tile);
        avatar->setFixedSize(42, 42);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setPixmap(settingsStoreIcon(22, on ? Theme::White : Theme::Slate500));
        // The radius is half of the 42 px side, which makes the avatar a circle.
        avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 21px;")
                                  .arg(settingsCss(on ? Theme::Blue600 : Theme::Slate200)));
        // Taps on the labels have to fall through to the tile, which is the widget with the click
        // handler.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name =
            settingsLabel(s.nombre, tile, 15, QFont::Bold, Theme::Navy, QStringLiteral("sucursalTileName"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        // A missing, empty or blank address gets the fallback text; any other is shown untrimmed.
        const QString dir = s.direccion && !s.direccion->trimmed().isEmpty()
                                ? *s.direccion
                                : QStringLiteral("Sin dirección registrada");
        auto* address = settingsLabel(dir, tile, 12, QFont::Normal, Theme::Slate500,
                                      QStringLiteral("sucursalTileAddress"));
        address->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(address);
        r->addLayout(texts, 1);
        if (on) {
            auto* check = new PlainLabel(tile);
            check->setObjectName(QStringLiteral("sucursalTileCheck"));
            check->setPixmap(gridIcon(GridIcon::CheckCircle, Theme::Blue600, 24).pixmap(24, 24));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            r->addWidget(check);
        }
        // The handler keeps its own copy because a later fetch may replace the list, which would
        // leave a reference to s dangling.
        const SucursalModel copy = s;
        connect(tile, &QPushButton::clicked, this, [this, copy] { m_state->setSelectedSucursal(copy); });
        m_sucursalRows->insertWidget(index++, tile);
    }
}

} // namespace orvia
