#pragma once

// Opens the order of a free table: diners, an optional client name and notes, and the waiter who
// serves it, identified by a staff PIN when the branch has staff.

#include "data/models/mesa_model.h"
#include "data/models/mozo_model.h"
#include "ui/common/modal_host.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvia {

class AuthViewModel;
class MesasViewModel;
class ScrollingContent;
class SnackBarHost;
class Spinner;

class AperturaMesaDialog : public ModalDialog {
    Q_OBJECT
public:
    AperturaMesaDialog(MesaModel mesa, MesasViewModel* mesas, AuthViewModel* auth, SnackBarHost* snacks,
                       QWidget* parent = nullptr);

    // A tap outside does not close it; at most 88 % of the window's height.
    static ModalOptions modalOptions();
    static inline const QList<qint64> kComensales = {1, 2, 3, 4, 5, 6, 8, 10, 12};

    qint64 comensales() const { return m_comensales; }
    const std::optional<MozoModel>& mozoAsignado() const { return m_mozo; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> _pedirPinMozo();
    QCoro::Task<> _abrirMesa();

    QSize sizeHint() const override;

signals:
    // The order was opened, after the dialog closed.
    void mesaAbierta();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildHead(QVBoxLayout* col);
    void buildMozoBox(QVBoxLayout* col);
    void buildComensales(QVBoxLayout* col);
    void buildFields(QVBoxLayout* col);
    void buildButtons(QVBoxLayout* col);
    void refresh();
    // Waits while the staff list loads; starts a load when none was ever made.
    QCoro::Task<> esperarMozos();
    void recargarMozos();

    MesaModel m_mesa;
    QPointer<MesasViewModel> m_mesas;
    QPointer<AuthViewModel> m_auth;
    QPointer<SnackBarHost> m_snacks;
    qint64 m_comensales = 2;
    std::optional<MozoModel> m_mozo;
    bool m_busy = false;
    bool m_started = false;

    ScrollingContent* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_mozoName = nullptr;
    QPushButton* m_pinButton = nullptr;
    QLabel* m_mozosAviso = nullptr;
    QPushButton* m_recargar = nullptr;
    QList<QPushButton*> m_chips;
    QLineEdit* m_cliente = nullptr;
    QLineEdit* m_notas = nullptr;
    QPushButton* m_abrir = nullptr;
    Spinner* m_spinner = nullptr;
};

} // namespace orvia
