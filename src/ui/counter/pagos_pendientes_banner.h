#pragma once

// The counter's red notice of payments no stored sale holds (data/services/pagos_pendientes.h): one
// box per payment with what happened and what to do, each shown until the cashier acknowledges it.

#include <QFrame>

class QVBoxLayout;

namespace orvia {

class PagosPendientes;

class PagosPendientesBanner : public QFrame {
    Q_OBJECT
public:
    explicit PagosPendientesBanner(PagosPendientes& pendientes, QWidget* parent = nullptr);

    static inline const QString kTitulo = QStringLiteral("Pago pendiente de revisión");
    static inline const QString kEnCurso = QStringLiteral("En curso: se espera el final de la operación.");

private:
    void rebuild();

    PagosPendientes& m_pendientes;
    QVBoxLayout* m_rows;
};

} // namespace orvia
