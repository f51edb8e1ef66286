#pragma once

// The counter: the header on top and, below it, the category sidebar, the product grid and the
// ticket. It loads the branch's catalogue and checks the cash shift when it starts and on every
// refresh, follows a change of branch or cashier, and takes the scanner's and the function keys.

#include "data/models/modo_pantalla.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QStackedWidget;

namespace orvia {

class BarcodeScannerListener;
class CartPanel;
class CategoriesSidebar;
class PosViewModel;
class ProductGrid;
class Shell;
class TopHeaderBar;

class RetailPosScreen : public QWidget {
    Q_OBJECT
public:
    explicit RetailPosScreen(Shell& shell, QWidget* parent = nullptr);
    ~RetailPosScreen() override;

    // The start-up and refresh sequence: grid columns, the terminal's registration, the catalogue
    // and the shift of the selected branch. One run at a time; asked for while one runs, it runs
    // once more after it.
    void initData();
    bool initRunning() const { return m_initRunning; }

    ModoPantalla mode() const { return m_mode; }
    // The tables screen while the mode is the tables; made anew each time the mode is entered.
    QWidget* mesasScreen() const;
    int gridColumns() const { return m_gridColumns; }

    // Whether the keyboard belongs to the counter now: its page on top, nothing over it, retail mode.
    bool takesKeys() const;

    static inline const QString kApartarTitulo = QStringLiteral("¿Apartar la venta?");
    static inline const QString kApartarTexto = QStringLiteral(
        "La venta queda en los pagos pendientes con su carrito y se empieza un carrito nuevo. Envíela de "
        "nuevo desde el aviso rojo o verifíquela en el historial: no la cobre otra vez.");

signals:
    // A run of the start-up sequence ended (with nothing more asked for).
    void initDataFinished();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> runInitData();
    QCoro::Task<> initOnce();
    void abrirCheckout();
    // The cashier's confirmed choice to set the frozen sale aside and start a new cart.
    QCoro::Task<> apartarVenta();
    QCoro::Task<> ofrecerAperturaCaja();
    void abrirAperturaParaCobrar();
    void processScannedBarcode(const QString& code);
    void onModeChanged(ModoPantalla mode);
    void refreshBody();
    void placeShadow();

    Shell& m_shell;
    PosViewModel& m_pos;
    TopHeaderBar* m_header = nullptr;
    QWidget* m_shadow = nullptr;
    QStackedWidget* m_body = nullptr;
    CategoriesSidebar* m_sidebar = nullptr;
    ProductGrid* m_grid = nullptr;
    CartPanel* m_cart = nullptr;
    QPointer<QWidget> m_mesas;
    BarcodeScannerListener* m_scanner = nullptr;

    ModoPantalla m_mode = ModoPantalla::Retail;
    int m_gridColumns = 4;
    bool m_initRunning = false;
    // The branch whose frozen sale the counter last took up from the pending-payment store.
    std::optional<qint64> m_sucursalRetomada;
    bool m_initAgain = false;
};

} // namespace orvia
