#pragma once

// The bar across the top of the counter: the branch and the cashier, the off-catalogue item, the
// cash shift's state and drawer, the data sync and the logout. Which tools it shows follows the
// branch's module switches, the open shift and the width it is given.

#include "data/models/modo_pantalla.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace orvia {

class ElidedLabel;
class FitLabel;
class NetworkImage;
class PosViewModel;
class Shell;
class Spinner;
class ToolStrip;

class TopHeaderBar : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Wide, Compact, VeryCompact };

    TopHeaderBar(Shell& shell, PosViewModel& pos, QWidget* parent = nullptr);

    void setCurrentMode(ModoPantalla mode);
    ModoPantalla currentMode() const { return m_mode; }

    // Compact below 1200 logical pixels, very compact below 1000.
    static Layout layoutFor(int width);
    // 56 in a window less than 700 high, else 60 in the compact layouts and 64 in the wide one.
    static int heightFor(int windowHeight, Layout layout);
    Layout layoutMode() const { return m_layout; }
    bool isSyncing() const { return m_syncsRunning > 0; }

    // Reloads the branches, the catalogue and the shift, then asks for the refresh.
    QCoro::Task<> handleSync();

signals:
    // The counter's start-up sequence is to run again: after a sync, and after the shift and
    // settings dialogs.
    void refreshRequested();
    // A mode was picked: the counter, or the tables once they exist.
    void modeChanged(ModoPantalla mode);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool compact() const { return m_layout != Layout::Wide; }
    void build();
    void buildIdentity(QHBoxLayout* row);
    void buildModeSwitch(QHBoxLayout* row);
    void buildShiftBadge(QWidget* tools, QHBoxLayout* t);
    void buildDrawerAndMenu(QHBoxLayout* t);
    void buildToolsMenu();
    void buildBackOfficeButtons(QHBoxLayout* t);
    void buildSessionButtons(QHBoxLayout* t);
    void refresh();
    void refreshModeSwitch();
    void applyLayout();
    void followWindow();
    void showToolsMenu();
    void showSyncing();
    void fitTools();
    void fitTitles();
    QCoro::Task<> openDrawer();
    QCoro::Task<> confirmLogout();
    // The sales history opens only for a staff member whose PIN the server accepted.
    QCoro::Task<> openHistory();
    void openCuentas();
    void openGenericItem();
    void openMovimientoCaja();
    QPushButton* shiftButton(const QString& name, const QString& text, const QColor& background);
    void openSettings();
    QToolButton* toolButton(const QString& name, const QString& tooltip, const QColor& background);

    Shell& m_shell;
    PosViewModel& m_pos;
    ModoPantalla m_mode = ModoPantalla::Retail;
    Layout m_layout = Layout::Wide;
    int m_syncsRunning = 0;
    bool m_loggingOut = false;
    QPointer<QWidget> m_window;

    NetworkImage* m_banner = nullptr;
    QWidget* m_veil = nullptr;
    QWidget* m_content = nullptr;
    NetworkImage* m_logo = nullptr;
    QLabel* m_appLogo = nullptr;
    QWidget* m_titles = nullptr;
    FitLabel* m_title = nullptr;
    QWidget* m_cashierRow = nullptr;
    ElidedLabel* m_cashier = nullptr;
    QWidget* m_modeSwitch = nullptr;
    QPushButton* m_modeRetail = nullptr;
    QPushButton* m_modeMesas = nullptr;
    QPushButton* m_generic = nullptr;
    ToolStrip* m_toolsScroll = nullptr;
    QWidget* m_shiftBadge = nullptr;
    QLabel* m_shiftBadgeText = nullptr;
    QToolButton* m_drawer = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QToolButton* m_pettyCash = nullptr;
    QPushButton* m_cierreZ = nullptr;
    QPushButton* m_abrirCaja = nullptr;
    QAction* m_menuMovimientos = nullptr;
    QToolButton* m_cuentas = nullptr;
    QToolButton* m_history = nullptr;
    QAction* m_menuHistory = nullptr;
    QAction* m_menuCuentas = nullptr;
    QToolButton* m_settings = nullptr;
    QToolButton* m_sync = nullptr;
    Spinner* m_syncSpinner = nullptr;
    QToolButton* m_logout = nullptr;
};

} // namespace orvia
