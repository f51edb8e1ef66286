/*
 * Gives screens their view models, the navigator, and the pages and dialogs of other features, so
 * a screen needs no include of another feature's classes. View models come from lazy holders: the
 * first lookup runs the factory, later ones return the same object until disposal. The root must
 * set the factories and the navigator before the matching accessors are used, because these
 * dereference what they find.
 */
#include "app/app_context.h"

#include "ui/accounts/cuentas_corrientes_dialog.h"
#include "ui/auth/login_screen.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/checkout/nuevo_cliente_rapido_dialog.h"
#include "ui/checkout/terminal_dialogs.h"
#include "ui/common/navigator.h"
#include "ui/counter/product_customization_dialog.h"
#include "ui/counter/retail_pos_screen.h"
#include "ui/history/historial_ventas_dialog.h"
#include "ui/settings/app_settings_dialog.h"
#include "ui/shift/apertura_caja_dialog.h"
#include "ui/shift/cierre_caja_dialog.h"
#include "ui/shift/movimiento_caja_dialog.h"
#include "ui/tables/mesas_screen.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

namespace orvia {

// Also fine after the root has disposed the view models itself: resetting an empty holder does
// nothing.
AppContext::~AppContext() {
    disposeViewModels();
}

// Not owned: the QPointer turns null once the navigator is destroyed, and navigator() must not be
// called from then on.
void AppContext::setNavigator(Navigator* navigator) {
    m_navigator = navigator;
}

AuthViewModel& AppContext::authViewModel() {
    return *auth.get();
}

TurnoViewModel& AppContext::turnoViewModel() {
    return *turno.get();
}

Navigator& AppContext::navigator() const {
    return *m_navigator;
}

// The one place that says which page follows a login and which a logout.
QWidget* AppContext::pageAfterLogin() {
    return new RetailPosScreen(*this);
}

QWidget* AppContext::pageAfterLogout() {
    // Built without a parent, so the caller has to hand it on, as the forced logout does with
    // clearTo.
    return new LoginScreen(*this);
}

PosViewModel& AppContext::posViewModel() {
    // The first lookup also creates the auth view model, since the counter's factory connects to
    // its changes.
    return *pos.get();
}

MesasViewModel& AppContext::mesasViewModel() {
    return *mesas.get();
}

// The one place that knows every feature's dialogs: a feature opens another's through here.
void AppContext::openShiftOpening(std::function<void()> onRefresh, bool dismissible) {
    AperturaCajaDialog::open(*this, std::move(onRefresh), dismissible);
}

void AppContext::openShiftClose(std::function<void()> onRefresh) {
    CierreCajaDialog::open(*this, std::move(onRefresh));
}

void AppContext::openCashMovement() {
    MovimientoCajaDialog::open(*this);
}

void AppContext::openSalesHistory() {
    HistorialVentasDialog::open(*this);
}

void AppContext::openAccounts() {
    CuentasCorrientesDialog::open(*this);
}

void AppContext::openSettings(QWidget* context, std::function<void()> onRefresh) {
    AppSettingsDialog::open(context, *this, std::move(onRefresh));
}

void AppContext::openCheckout(PosViewModel& pos, std::optional<ConfigModel> config) {
    CheckoutDialog::open(*this, pos, std::move(config));
}

void AppContext::customizeProduct(const ProductoModel& producto, const ConfigModel* config,
                                  std::function<void(const CustomizationResult&)> onConfirm) {
    auto* dialog = ProductCustomizationDialog::open(navigator(), producto, config);
    // The dialog is sender and context, so the connection and the callback it holds go with it;
    // with an empty callback nothing is connected.
    if (dialog && onConfirm)
        QObject::connect(dialog, &ProductCustomizationDialog::confirmed, dialog, std::move(onConfirm));
}

QCoro::Task<std::optional<PaymentStatusResult>> AppContext::chargeOnTerminal(QWidget* context,
                                                                             TerminalRequest request) {
    return abrirDialogoTerminal(*this, context, std::move(request));
}

QCoro::Task<std::optional<CuentaCorrienteModel>>
AppContext::newQuickAccount(QWidget* context, std::optional<qint64> sucursalId,
                            NuevoClienteRapidoOrigen origen) {
    return NuevoClienteRapidoDialog::show(context, &cuentas(), sucursalId, origen);
}

QWidget* AppContext::newTablesScreen(std::optional<ConfigModel> config, QWidget* parent) {
    return new MesasScreen(*this, std::move(config), MesasScreenTimings{}, parent);
}

void AppContext::disposeViewModels() {
    // The counter goes first: its session handler keeps a raw pointer to the auth view model,
    // disposed last. The factories stay set, so a later lookup would build a new view model.
    pos.dispose();
    mesas.dispose();
    turno.dispose();
    auth.dispose();
}

} // namespace orvia
