#pragma once

// The terminal's record of payments no stored sale holds (PagoPendienteModel), kept through
// StorageService so it outlives a forced logout and a restart. A terminal operation the session left
// behind writes its record at once and brings it up to date as it ends; the counter shows every
// record until the cashier acknowledges it. After a login a sale post whose outcome was unknown is
// posted again with its Idempotency-Key first: a sale the server answers as recorded is the
// payment's; any other answer leaves it doubtful, never cancelled (the cashier settles it from the
// sales history). Then the cloud charges still open are cancelled with the new session.

#include "core/utils/owned_work.h"
#include "data/models/pago_pendiente_model.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>

namespace orvia {

class PaymentService;
class StorageService;

class PagosPendientes : public QObject {
    Q_OBJECT
public:
    PagosPendientes(StorageService* storage, PaymentService* payments, QObject* parent = nullptr);

    // The records as stored, oldest first.
    QList<PagoPendienteModel> lista() const;
    // The name a record that could not be read was set aside under in this run, until the cashier
    // has read so (reconocerApartados); empty when none was.
    QString apartados() const;
    void reconocerApartados();

    // Writes a new record (its id and time are given here) and answers its id. Its owner is still
    // working on it until it updates it with `final` set. Empty when it could not be written (logged).
    QString registrar(PagoPendienteModel pago);
    // Changes a stored record and writes the list whole; false when it is no longer there. With
    // `final` the owner is done with it: a cloud charge left open is then cancelled as soon as a
    // session is there for it.
    bool actualizar(const QString& id, const std::function<void(PagoPendienteModel&)>& cambio,
                    bool final = true);
    // A sale being made took its record up again (a new run, a new login): its owner works on it
    // until it updates it with `final` set.
    void retomar(const QString& id);
    // The cashier read it.
    void reconocer(const QString& id);
    // The cashier checked the sales history: the doubtful sale is not there. Its payment is then
    // one no sale holds: a cloud charge is cancelled (with the session there is), the others are
    // undone by hand as the record says. False when the record is not a doubtful sale.
    bool ventaNoRegistrada(const QString& id);
    // The cashier posts a doubtful sale again from the banner, with its key: a recorded answer settles
    // it, any other leaves it doubtful. False when the record is not a doubtful sale left behind.
    bool reenviar(const QString& id);
    // Whether the outcome is still being worked out (the terminal's answer, a sale posted again, a
    // cancel).
    bool enTramite(const QString& id) const {
        return m_vivos.contains(id) || m_confirmando.contains(id) || m_anulando.contains(id);
    }

    // A login began a session: every sale post whose outcome is unknown is posted again with its
    // key, then every cloud charge still open is cancelled.
    QCoro::Task<> reanudar();

    // The terminal is closing: the posts and cancels in flight give up once answered, leaving their
    // records as they stand for the next start, and none begins after. For good. work() says when
    // what is in flight has ended.
    void stopWork() { m_work.requestStop(); }
    const OwnedWork& work() const { return m_work; }

signals:
    void changed();

private:
    // A doubtful sale's record that nothing works on now.
    bool ventaDudosaLibre(const QString& id) const;
    QCoro::Task<> confirmarVenta(QString id);
    QCoro::Task<> anularCobro(QString id);
    void escribir(const QList<PagoPendienteModel>& pagos);

    StorageService* m_storage;
    PaymentService* m_payments;
    QSet<QString> m_vivos;       // owners still working
    QSet<QString> m_confirmando; // sales posted again, on their way
    QSet<QString> m_anulando;    // cancels on their way
    bool m_sesion = false;       // a login came after the last record was left behind
    OwnedWork m_work;
};

} // namespace orvia
