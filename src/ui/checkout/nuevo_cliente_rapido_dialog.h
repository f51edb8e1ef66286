#pragma once

#include "data/models/cuenta_corriente_model.h"
#include "ui/common/modal_host.h"
#include "viewmodels/accounts/nuevo_cliente_rapido_controller.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvia {

class CuentaCorrienteService;
class ScrollingContent;

// Creates a customer credit account with the least data and answers it to whoever opened the form
// (checkout's "Nuevo Cliente / Fiado" and the customer accounts dialog).
class NuevoClienteRapidoDialog : public ModalDialog {
    Q_OBJECT
public:
    NuevoClienteRapidoDialog(CuentaCorrienteService* service, std::optional<qint64> sucursalId,
                             NuevoClienteRapidoOrigen origen, QWidget* parent = nullptr);

    // The created account, or nothing when the form was cancelled or dismissed.
    static QCoro::Task<std::optional<CuentaCorrienteModel>> show(QWidget* context,
                                                                 CuentaCorrienteService* service,
                                                                 std::optional<qint64> sucursalId,
                                                                 NuevoClienteRapidoOrigen origen);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHead(QVBoxLayout* col, const NuevoClienteRapidoTexts& t);
    void buildTipoChips(QVBoxLayout* col, const NuevoClienteRapidoTexts& t);
    void buildIdentidad(QVBoxLayout* col, const NuevoClienteRapidoTexts& t);
    void buildLimite(QVBoxLayout* col, const NuevoClienteRapidoTexts& t);
    QCoro::Task<> _submit();
    void refresh();

    NuevoClienteRapidoController* m_form;
    ScrollingContent* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_particular = nullptr;
    QPushButton* m_empresa = nullptr;
    QLineEdit* m_nombre = nullptr;
    QLineEdit* m_rut = nullptr;
    QLineEdit* m_telefono = nullptr;
    QLineEdit* m_limite = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_submit = nullptr;
};

} // namespace orvia
