#pragma once

// The shift-closing dialog without its widgets: the blind count as typed, the close request, the
// closed shift it turns into the Z report screen, and the Z report's print.
//
// Once the close is sent the dialog cannot be left until the answer is in (the cashier would lose
// the Z screen of a shift the server has closed), and after a close only "CERRAR Y VOLVER" leaves
// it, so the report can always be printed.

#include "data/models/turno_model.h"
#include "viewmodels/common/emisor.h"
#include "viewmodels/common/screen_presence.h"
#include "viewmodels/shift/turno_dialog_outcome.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace orvia {

class AuthViewModel;
class PrinterService;
class TurnoViewModel;

// The printed report's heading, gathered when the print starts.
struct CierreZEncabezado {
    std::optional<QString> logoUrl;
    std::optional<QString> cajero;   // the logged-in user's name
    QString empresaNombre;           // the issuer's name; may be empty
    std::optional<QString> sucursal; // the selected branch's name
    QString empresaRut;
};

// The heading as the shared objects give it now: the documents' one issuer, the cashier, the branch.
CierreZEncabezado encabezadoCierre(const EmisorCatalogo& catalogo, const AuthViewModel* auth);

// What the Z report's print asks its dialog.
class CierreCajaView {
public:
    virtual ~CierreCajaView() = default;
    // The heading as it is when the print starts.
    virtual CierreZEncabezado encabezado() const = 0;
};

class CierreCajaController : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    // Without a view the print takes the heading's fallbacks. The view must outlive the controller.
    CierreCajaController(TurnoViewModel& turno, PrinterService& printer, const CierreCajaView* view,
                         QObject* parent = nullptr);

    QString declarado;
    QString notas;

    bool isBusy() const;
    // The close request is on its way.
    bool isSending() const { return m_sending; }
    // Whether a tap outside, Escape or "Cancelar" may close the dialog now.
    bool isDismissible() const { return !m_sending && !m_cerrado; }

    // The closed shift once the close is done: the dialog shows the Z report screen from then on.
    const std::optional<TurnoModel>& cerrado() const { return m_cerrado; }
    bool isPrinting() const { return m_printing; }

    QCoro::Task<TurnoDialogOutcome> efectuarCierre();
    QCoro::Task<TurnoDialogOutcome> imprimirCierreZ();
    // "CERRAR Y VOLVER": closes the dialog, then the opener's refresh runs.
    TurnoDialogOutcome cerrarYVolver() const;

    // The print's arguments: the heading's fallbacks and the closed shift.
    static CierreZEncabezado conFallbacks(CierreZEncabezado e);

    static inline const QString kMontoInvalido =
        QStringLiteral("Por favor declare el monto total contado en efectivo.");
    static inline const QString kErrorCerrar = QStringLiteral("Error al cerrar caja");
    static inline const QString kImpreso = QStringLiteral("Informe Cierre Z impreso.");
    static inline const QString kNoImpreso = QStringLiteral("No se pudo imprimir el informe.");

signals:
    void changed();

private:
    TurnoViewModel& m_turno;
    PrinterService& m_printer;
    const CierreCajaView* m_view;
    std::optional<TurnoModel> m_cerrado;
    bool m_sending = false;
    bool m_printing = false;
};

} // namespace orvia
