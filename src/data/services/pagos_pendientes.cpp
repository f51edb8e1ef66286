#include "data/services/pagos_pendientes.h"

#include "core/utils/error_text.h"
#include "data/services/payment_service.h"
#include "data/services/storage_service.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

namespace orvia {

namespace {

const char* const kPendientesTag = "[Pagos pendientes]";

using Estado = PagoPendienteModel::Estado;

bool finalSinPago(const PaymentStatusResult& r) {
    const QString e = r.estado.value_or(QString());
    return r.success && !r.isApproved && (e == QLatin1String("RECHAZADO") || e == QLatin1String("CANCELADO"));
}

} // namespace

PagosPendientes::PagosPendientes(StorageService* storage, PaymentService* payments, QObject* parent)
    : QObject(parent), m_storage(storage), m_payments(payments) {}

QList<PagoPendienteModel> PagosPendientes::lista() const {
    return m_storage->pagosPendientes();
}

void PagosPendientes::escribir(const QList<PagoPendienteModel>& pagos) {
    m_storage->savePagosPendientes(pagos);
}

QString PagosPendientes::registrar(PagoPendienteModel pago) {
    pago.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!pago.creado.isValid())
        pago.creado = QDateTime::currentDateTime();
    qWarning().noquote() << kPendientesTag << "Pago sin venta registrada:" << pago.titulo() << "|"
                         << pago.acciones.join(QStringLiteral("; "));
    try {
        QList<PagoPendienteModel> pagos = lista();
        pagos.append(pago);
        escribir(pagos);
    } catch (const std::exception& e) {
        qWarning().noquote() << kPendientesTag << "No se pudo guardar el pago pendiente:" << whatText(e);
        return QString();
    }
    // Left behind by a session that ended: its cloud charge waits for the next login.
    m_sesion = false;
    m_vivos.insert(pago.id);
    emit changed();
    return pago.id;
}

bool PagosPendientes::actualizar(const QString& id, const std::function<void(PagoPendienteModel&)>& cambio,
                                 bool final) {
    if (id.isEmpty())
        return false;
    if (final)
        m_vivos.remove(id);
    std::optional<PagoPendienteModel> cambiado;
    try {
        QList<PagoPendienteModel> pagos = lista();
        for (PagoPendienteModel& p : pagos)
            if (p.id == id) {
                cambio(p);
                cambiado = p;
            }
        if (!cambiado) {
            emit changed();
            return false;
        }
        escribir(pagos);
    } catch (const std::exception& e) {
        qWarning().noquote() << kPendientesTag << "No se pudo guardar el pago pendiente:" << whatText(e);
        return false;
    }
    qWarning().noquote() << kPendientesTag << cambiado->titulo() << "|"
                         << cambiado->acciones.value(cambiado->acciones.size() - 1);
    emit changed();
    if (final && m_sesion && cambiado->estado == Estado::PorAnular) {
        auto t = anularCobro(id);
        Q_UNUSED(t);
    }
    return true;
}

void PagosPendientes::reconocer(const QString& id) {
    try {
        QList<PagoPendienteModel> pagos = lista();
        const qsizetype antes = pagos.size();
        pagos.removeIf([&id](const PagoPendienteModel& p) { return p.id == id; });
        if (pagos.size() == antes)
            return;
        escribir(pagos);
    } catch (const std::exception& e) {
        qWarning().noquote() << kPendientesTag << "No se pudo guardar el pago pendiente:" << whatText(e);
        return;
    }
    qWarning().noquote() << kPendientesTag << "El cajero tomó conocimiento del pago pendiente" << id;
    emit changed();
}

QCoro::Task<> PagosPendientes::reanudar() {
    m_sesion = true;
    QList<QString> abiertos;
    for (const PagoPendienteModel& p : lista())
        if (p.estado == Estado::PorAnular && !enTramite(p.id))
            abiertos.append(p.id);
    QPointer self(this);
    for (const QString& id : abiertos) {
        co_await anularCobro(id);
        if (!self)
            co_return;
    }
}

QCoro::Task<> PagosPendientes::anularCobro(QString id) {
    if (enTramite(id) || !m_payments)
        co_return;
    std::optional<PagoPendienteModel> pago;
    for (const PagoPendienteModel& p : lista())
        if (p.id == id)
            pago = p;
    if (!pago || pago->estado != Estado::PorAnular)
        co_return;
    if (!pago->traceId) {
        actualizar(id, [](PagoPendienteModel& p) {
            p.estado = Estado::Dudoso;
            p.anotar(QStringLiteral("El cobro no tiene identificador: no se pudo anular."));
        });
        co_return;
    }
    QPointer self(this);
    m_anulando.insert(id);
    emit changed();
    const PaymentCancelResult cancel =
        co_await m_payments->cancelarCobro(*pago->traceId, pago->gateway, pago->sucursalId, pago->terminalId);
    if (!self)
        co_return;
    // Not cancelled: the charge's state says whether it ended without payment or was paid meanwhile.
    std::optional<PaymentStatusResult> estado;
    if (!cancel.success) {
        estado = co_await m_payments->consultarEstado(*pago->traceId);
        if (!self)
            co_return;
    }
    m_anulando.remove(id);
    actualizar(id, [&](PagoPendienteModel& p) {
        if (cancel.success) {
            p.estado = Estado::Anulado;
            p.anotar(QStringLiteral("Cobro anulado en el terminal al iniciar sesión."));
        } else if (estado && estado->success && estado->isApproved) {
            p.estado = Estado::Aprobado;
            if (estado->codigoAutorizacion)
                p.codigoAutorizacion = estado->codigoAutorizacion;
            p.anotar(QStringLiteral("El cobro quedó pagado en el terminal (") +
                     estado->estado.value_or(QString()) + QStringLiteral("): no se anuló."));
        } else if (estado && finalSinPago(*estado)) {
            p.estado = Estado::SinCobro;
            p.anotar(QStringLiteral("El cobro terminó sin pago (") + estado->estado.value_or(QString()) +
                     QStringLiteral(")."));
        } else {
            p.estado = Estado::Dudoso;
            QString nota = PaymentService::kErrorCancelar;
            if (cancel.error && *cancel.error != nota)
                nota += u' ' + *cancel.error;
            p.anotar(nota);
        }
    });
}

} // namespace orvia
