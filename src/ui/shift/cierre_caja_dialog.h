#pragma once

// Closing the open shift with a blind count, then the Z report screen of the closed shift with its
// print to the receipt printer.

#include "ui/common/modal_host.h"
#include "viewmodels/shift/cierre_caja_controller.h"

#include <functional>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvia {

class BusyButton;
class ScrollingContent;
class Shell;
struct TurnoModel;

class CierreCajaDialog : public ModalDialog, private CierreCajaView {
    Q_OBJECT
public:
    explicit CierreCajaDialog(Shell& shell, QWidget* parent = nullptr);
    ~CierreCajaDialog() override;

    struct Timings {
        // From leaving the Z report to `onRefresh` (which offers the next shift's opening); a press
        // meanwhile drops it, as the cashier went elsewhere.
        int followOnPauseMs = 700;
    };

    // Shown as a dialog that a tap outside closes until the close is sent; one at a time.
    // `onRefresh` follows the new one's refreshRequested, after its pause.
    static CierreCajaDialog* open(Shell& shell, std::function<void()> onRefresh);
    void setTimings(Timings t) { m_timings = t; }
    const Timings& timings() const { return m_timings; }
    static inline const QString kObjectName = QStringLiteral("cierreCajaDialog");

    CierreCajaController& controller() const { return *m_form; }
    bool showsZReport() const { return m_zShown; }
    QSize sizeHint() const override;

signals:
    // The cashier left the Z report with "CERRAR Y VOLVER" (or Escape), once the dialog has closed.
    void refreshRequested();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    CierreZEncabezado encabezado() const override;
    QCoro::Task<> _efectuarCierre();
    QCoro::Task<> _imprimirCierreZ();
    QWidget* buildForm();
    QWidget* buildZReport();
    void addZRows(QVBoxLayout* col, QWidget* content, const TurnoModel& turno);
    void addZResult(QVBoxLayout* col, QWidget* content, const TurnoModel& turno);
    void refresh();
    void cerrarYVolver();

    Shell& m_shell;
    Timings m_timings;
    CierreCajaController* m_form;
    ScrollingContent* m_scroll = nullptr;
    bool m_zShown = false;
    // The form
    QLineEdit* m_declarado = nullptr;
    QLineEdit* m_notas = nullptr;
    QPushButton* m_cancel = nullptr;
    BusyButton* m_submit = nullptr;
    // The Z report
    BusyButton* m_print = nullptr;
};

} // namespace orvia
