#pragma once

#include "ui/common/modal_host.h"
#include "viewmodels/history/historial_ventas_controller.h"

#include <QCoroTask>

class QToolButton;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvia {

class Shell;
class Spinner;
namespace backoffice {
class CardList;
}

// The branch's recent sales: day and state chips, search, and per sale the reprint, the official
// PDF, the void (staff PIN, role, confirmation, reason) and the cash confirmation of kiosk sales.
class HistorialVentasDialog : public ModalDialog, private HistorialVentasView {
    Q_OBJECT
public:
    explicit HistorialVentasDialog(Shell& shell, QWidget* parent = nullptr);
    ~HistorialVentasDialog() override;

    // Shows the dialog (a tap outside closes it) without waiting for it.
    static void open(Shell& shell);
    static ModalOptions modalOptions();

    QSize sizeHint() const override;
    // As tall as the window lets it be; the list scrolls inside.
    bool hasHeightForWidth() const override { return false; }

    static constexpr int kWidth = 940;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildFilters(QVBoxLayout* col);
    void reload();
    void refresh();
    void rebuildCards();
    QWidget* card(const VentaHistorialModel& venta);
    QCoro::Task<std::optional<MozoModel>> pedirPin(QString titulo, QString subtitulo) override;
    QCoro::Task<std::optional<QString>> confirmarAnulacion(VentaHistorialModel venta) override;
    QCoro::Task<bool> confirmarEfectivo(VentaHistorialModel venta) override;
    bool openUrl(const QUrl& url) override;

    Shell& m_shell;
    HistorialVentasController* m_ctrl;
    bool m_loadedOnce = false;
    QList<QPushButton*> m_diasChips;
    QList<QPushButton*> m_estadoChips;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    backoffice::CardList* m_cards = nullptr;
};

} // namespace orvia
