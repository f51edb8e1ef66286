#pragma once

// What screens and dialogs may reach: the plain shared objects, and the change-notifying view
// models, each built by its factory at its first lookup and disposed with the context.
// Screens never see a repository or the REST client: the factories hold those.

#include <functional>
#include <memory>

namespace orvia {

class AuthViewModel;
class CuentaCorrienteService;
class DeviceService;
class MesasViewModel;
class NavigatorKey;
class PrinterService;
class StorageService;
class TurnoViewModel;

template <typename T> class LazyViewModel {
public:
    void setFactory(std::function<std::unique_ptr<T>()> factory) { m_factory = std::move(factory); }
    T* get() {
        if (!m_value && m_factory)
            m_value = m_factory();
        return m_value.get();
    }
    bool isCreated() const { return m_value != nullptr; }
    void dispose() { m_value.reset(); }

private:
    std::function<std::unique_ptr<T>()> m_factory;
    std::unique_ptr<T> m_value;
};

class AppContext {
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The context of the running application (the newest one alive).
    static AppContext* instance();

    // Plain shared objects, owned by the root. PaymentService joins here when it is built.
    StorageService* storage = nullptr;
    DeviceService* device = nullptr;
    PrinterService* printer = nullptr;
    CuentaCorrienteService* cuentas = nullptr;
    NavigatorKey* navigatorKey = nullptr;

    // Change-notifying view models. PosViewModel joins here.
    LazyViewModel<AuthViewModel> auth;
    LazyViewModel<TurnoViewModel> turno;
    LazyViewModel<MesasViewModel> mesas;

    AuthViewModel* authViewModel();
    TurnoViewModel* turnoViewModel();
    MesasViewModel* mesasViewModel();

    // Disposes the view models (the root does so before it takes down the services they hold).
    void disposeViewModels();

private:
    AppContext* m_previous = nullptr;
};

} // namespace orvia
