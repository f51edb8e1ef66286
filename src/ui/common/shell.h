#pragma once

// What every screen and dialog is given by whoever creates it: the terminal's shared objects, its view
// models, the navigator of the one window, and the pages that follow a login and a logout. Screens
// take a `Shell&` in their constructor and keep it; they never look anything up globally, and no
// screen includes another feature's screen or dialog: it asks the shell for that page or dialog.
//
// The application implements it (app/app_context.h); it outlives every page and dialog.

#include <QCoroTask>
#include <functional>
#include <optional>

class QWidget;

namespace orvia {

enum class NuevoClienteRapidoOrigen;
struct ConfigModel;
struct CuentaCorrienteModel;
struct CustomizationResult;
struct PaymentStatusResult;
struct ProductoModel;
struct TerminalRequest;
class AppConfig;
class AuthViewModel;
class CuentaCorrienteService;
class DeviceService;
class KitchenPrinterService;
class MesasViewModel;
class Navigator;
class NetworkImageLoader;
class PaymentService;
class PosViewModel;
class PrinterService;
class StorageService;
class TurnoViewModel;

class Shell {
public:
    virtual ~Shell() = default;

    // Plain shared objects, built once at start.
    virtual StorageService& storage() const = 0;
    virtual DeviceService& device() const = 0;
    virtual PrinterService& printer() const = 0;
    virtual CuentaCorrienteService& cuentas() const = 0;
    // The payment gateways and the server-driven card charges; the terminal dialogs are handed it.
    virtual PaymentService& payments() const = 0;
    // The kitchen tickets of every sale, table order and printer test.
    virtual KitchenPrinterService& kitchen() const = 0;
    // The back office's address: pictures are fetched under it, and a new one (the login screen's
    // server dialog, the settings) applies from the next request on.
    virtual AppConfig& serverAddress() const = 0;
    // The branch's pictures (logo, banner, sidebar, products) with their memory and disk caches.
    virtual NetworkImageLoader& pictures() const = 0;

    // Change-notifying view models, each built at its first call and the same object afterwards.
    virtual AuthViewModel& authViewModel() = 0;
    virtual TurnoViewModel& turnoViewModel() = 0;
    // The counter sale: catalogue, cart and sale posting.
    virtual PosViewModel& posViewModel() = 0;
    // The tables and the staff PIN check, which the counter's history also asks.
    virtual MesasViewModel& mesasViewModel() = 0;

    // The page stack of the window, with its dialog host and its notices.
    virtual Navigator& navigator() const = 0;

    // New pages, for the navigator to take over: where a login (or a restored one) leads, the counter
    // screen; where a logout (by the cashier or forced by the server) leads, a fresh login screen.
    virtual QWidget* pageAfterLogin() = 0;
    virtual QWidget* pageAfterLogout() = 0;

    // Other features' dialogs, each over the window (or over `context`), as the feature's own opener
    // shows it.
    // The shift: opening (`dismissible` false where the sale waits for it), closing with the Z report,
    // and a petty-cash movement. `onRefresh` runs once the shift changed and the dialog closed.
    virtual void openShiftOpening(std::function<void()> onRefresh, bool dismissible) = 0;
    virtual void openShiftClose(std::function<void()> onRefresh) = 0;
    virtual void openCashMovement() = 0;
    // The back office at the till: the sales history, the customer accounts, the settings panel.
    virtual void openSalesHistory() = 0;
    virtual void openAccounts() = 0;
    virtual void openSettings(QWidget* context, std::function<void()> onRefresh) = 0;
    // The checkout of the counter's cart.
    virtual void openCheckout(PosViewModel& pos, std::optional<ConfigModel> config) = 0;
    // A product's variants and extras; `onConfirm` gets what the cashier chose.
    virtual void customizeProduct(const ProductoModel& producto, const ConfigModel* config,
                                  std::function<void(const CustomizationResult&)> onConfirm) = 0;
    // A charge on the card terminal or cash machine of `request`; nothing when closed without a result.
    virtual QCoro::Task<std::optional<PaymentStatusResult>> chargeOnTerminal(QWidget* context,
                                                                             TerminalRequest request) = 0;
    // The quick form for a new customer account; the account created, or nothing.
    virtual QCoro::Task<std::optional<CuentaCorrienteModel>>
    newQuickAccount(QWidget* context, std::optional<qint64> sucursalId, NuevoClienteRapidoOrigen origen) = 0;
    // The tables screen, for the counter to show in place of its grid.
    virtual QWidget* newTablesScreen(std::optional<ConfigModel> config, QWidget* parent) = 0;

protected:
    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
};

} // namespace orvia
