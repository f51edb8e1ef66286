#pragma once

// The terminal's shell (ui/common/shell.h): the plain shared objects the root built, the view models,
// each built by its factory at its first lookup and disposed with the context, the navigator, and the
// page factories. Screens never see a repository or the REST client: the factories hold those.

#include "ui/common/shell.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace orvia {

class MesasViewModel;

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

class AppContext final : public Shell {
public:
    // Owned by the root; each lives longer than the context.
    struct SharedObjects {
        StorageService* storage = nullptr;
        DeviceService* device = nullptr;
        PrinterService* printer = nullptr;
        CuentaCorrienteService* cuentas = nullptr;
        PaymentService* payments = nullptr;
        KitchenPrinterService* kitchen = nullptr;
        AppConfig* serverAddress = nullptr;
        NetworkImageLoader* pictures = nullptr;
    };

    AppContext() = default;
    ~AppContext() override;

    void setSharedObjects(const SharedObjects& objects) { m_objects = objects; }
    void setNavigator(Navigator* navigator);

    // The view models. factories.
    LazyViewModel<AuthViewModel> auth;
    LazyViewModel<TurnoViewModel> turno;
    LazyViewModel<PosViewModel> pos;
    LazyViewModel<MesasViewModel> mesas;

    StorageService& storage() const override { return *m_objects.storage; }
    DeviceService& device() const override { return *m_objects.device; }
    PrinterService& printer() const override { return *m_objects.printer; }
    CuentaCorrienteService& cuentas() const override { return *m_objects.cuentas; }
    PaymentService& payments() const override { return *m_objects.payments; }
    KitchenPrinterService& kitchen() const override { return *m_objects.kitchen; }
    AppConfig& serverAddress() const override { return *m_objects.serverAddress; }
    NetworkImageLoader& pictures() const override { return *m_objects.pictures; }
    AuthViewModel& authViewModel() override;
    TurnoViewModel& turnoViewModel() override;
    PosViewModel& posViewModel() override;
    Navigator& navigator() const override;
    QWidget* pageAfterLogin() override;
    QWidget* pageAfterLogout() override;

    MesasViewModel& mesasViewModel() override;

    void openShiftOpening(std::function<void()> onRefresh, bool dismissible) override;
    void openShiftClose(std::function<void()> onRefresh) override;
    void openCashMovement() override;
    void openSalesHistory() override;
    void openAccounts() override;
    void openSettings(QWidget* context, std::function<void()> onRefresh) override;
    void openCheckout(PosViewModel& pos, std::optional<ConfigModel> config) override;
    void customizeProduct(const ProductoModel& producto, const ConfigModel* config,
                          std::function<void(const CustomizationResult&)> onConfirm) override;
    QCoro::Task<std::optional<PaymentStatusResult>> chargeOnTerminal(QWidget* context,
                                                                     TerminalRequest request) override;
    QCoro::Task<std::optional<CuentaCorrienteModel>>
    newQuickAccount(QWidget* context, std::optional<qint64> sucursalId,
                    NuevoClienteRapidoOrigen origen) override;
    QWidget* newTablesScreen(std::optional<ConfigModel> config, QWidget* parent) override;

    // Disposes the view models (the root does so before it takes down the services they hold).
    void disposeViewModels();

private:
    SharedObjects m_objects;
    QPointer<Navigator> m_navigator;
};

} // namespace orvia
