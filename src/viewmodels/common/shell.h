#pragma once

// What every screen and dialog is given by whoever creates it: the terminal's shared objects, its view
// models, the navigator of the one window, and the pages that follow a login and a logout. Screens
// take a `Shell&` in their constructor and keep it; they never look anything up globally, and no
// screen includes another screen to decide where to go next: it asks the shell for that page.
//
// The application implements it (app/app_context.h); it outlives every page and dialog.

class QWidget;

namespace orvia {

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

protected:
    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
};

} // namespace orvia
