#pragma once

// The counter's red notice of payments no stored sale holds (data/services/pagos_pendientes.h): one
// box per payment with what happened and what to do, each shown until the cashier acknowledges it.

#include <QCoroTask>
#include <QFrame>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace orvia {

class PagosPendientes;

class PagosPendientesBanner : public QFrame {
    Q_OBJECT
public:
    // `abrirHistorial` opens the sales history, where a doubtful sale is looked for.
    PagosPendientesBanner(PagosPendientes& pendientes, std::function<void()> abrirHistorial,
                          QWidget* parent = nullptr);

    static inline const QString kTitulo = QStringLiteral("Pago pendiente de revisión");
    static inline const QString kEnCurso = QStringLiteral("En curso: se espera el final de la operación.");
    static inline const QString kApartadoTitulo =
        QStringLiteral("No se pudo leer el registro de pagos pendientes");
    static inline const QString kApartadoQueHacer =
        QStringLiteral("Se guardó aparte como %1 para que soporte lo revise. Antes de cobrar de nuevo un "
                       "pago dudoso, revise el terminal y el historial de ventas.");

private:
    void rebuild();
    // One box of the notice; its "Entendido" button is answered.
    QPushButton* addBox(const QString& titulo, const QString& acciones, const QString& queHacer,
                        bool puedeCerrarse);
    QCoro::Task<> noEstaEnHistorial(QString id);

    PagosPendientes& m_pendientes;
    std::function<void()> m_abrirHistorial;
    QVBoxLayout* m_rows;
};

} // namespace orvia
