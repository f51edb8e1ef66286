/*
 * Declares the modal dialog for one table. It keeps its own MesaModel copy beside a reference to
 * the Shell, and splits the work between widget building, redrawing and coroutine actions that can
 * suspend while the dialog stays on screen. The controller and the charge flow are held by pointer
 * and exposed as references, and a signal asks the outside for a reload.
 */
#pragma once

// The order sheet of an occupied table: its lines, the kitchen, the pre-bill, the moves and the charge.

#include "data/models/mesa_model.h"
#include "ui/common/modal_host.h"

#include <QList>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace orvia {

class CobroMesaFlow;
class ComandaSheetController;
class Shell;
struct SheetNotice;

class ComandaMesaSheet : public ModalDialog {
    Q_OBJECT
public:
    ComandaMesaSheet(Shell& shell, MesaModel mesa, QWidget* parent = nullptr);
    ~ComandaMesaSheet() override;

    // Shows the sheet (a tap outside does not close it) and answers it.
    static ComandaMesaSheet* open(Shell& shell, MesaModel mesa);
    // An inline static gives every including source file the same single QString, which a
    // constexpr could not hold here.
    static inline const QString kObjectName = QStringLiteral("comandaMesaSheet");
    static ModalOptions modalOptions();
    static constexpr int kWidth = 720;

    const MesaModel& mesa() const { return m_mesa; }
    // Dereferences without a null check, as cobro() does, so both pointers must be set before
    // either accessor is called.
    ComandaSheetController& controller() const { return *m_controller; }
    CobroMesaFlow& cobro() const { return *m_cobro; }

    QSize sizeHint() const override;

signals:
    // The sheet wants the floor plan reloaded.
    void refreshRequested();

private:
    void buildHeader(QVBoxLayout* col);
    void buildTotals(QVBoxLayout* col);
    void buildActions(QVBoxLayout* col);
    void redraw();
    void rebuildLines();
    void addEmptyLines();
    QWidget* lineRow(const DetalleComandaModel& d, bool editable);
    void showNotice(const SheetNotice& n);

    QCoro::Task<> _cerrar();
    // The line is taken by value because a coroutine keeps its own copy across a suspension; a
    // reference could dangle if the list it came from were replaced meanwhile.
    QCoro::Task<> _eliminarItem(DetalleComandaModel linea);
    QCoro::Task<> _liberarMesa();
    QCoro::Task<> _agregarPlatosDesdeCatalogo();
    QCoro::Task<> _cobrarMesa();
    QCoro::Task<> _separarItemsAOtraMesa();
    QCoro::Task<> _unirMesas();
    QCoro::Task<> _trasladarMesa();

    // A reference cannot be reseated, so the Shell must outlive the sheet and its pending
    // coroutines.
    Shell& m_shell;
    MesaModel m_mesa;
    ComandaSheetController* m_controller = nullptr;
    CobroMesaFlow* m_cobro = nullptr;
    bool m_cobrando = false;

    QLabel* m_info = nullptr;
    QList<QToolButton*> m_moveButtons;
    QToolButton* m_close = nullptr;
    QWidget* m_linesHolder = nullptr;
    QVBoxLayout* m_lines = nullptr;
    QList<QWidget*> m_lineButtons;
    QLabel* m_consumo = nullptr;
    QLabel* m_netoIva = nullptr;
    QLabel* m_propina = nullptr;
    QLabel* m_sinPropina = nullptr;
    QLabel* m_conPropina = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_bloqueo = nullptr;
    QPushButton* m_platos = nullptr;
    QPushButton* m_cocina = nullptr;
    QPushButton* m_precuenta = nullptr;
    QPushButton* m_cobrar = nullptr;
    QPushButton* m_liberar = nullptr;
};

} // namespace orvia
