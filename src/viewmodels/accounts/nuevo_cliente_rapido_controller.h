#pragma once

// The quick customer account form without its widgets: what the cashier typed, the checks before
// the request, the one request at a time, and what the form does with the answer.

#include "data/models/cuenta_corriente_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace orvia {

class CuentaCorrienteService;

// Checkout and the customer accounts dialog open the same form with a few texts of their own.
enum class NuevoClienteRapidoOrigen { Checkout, CuentasCorrientes };

struct NuevoClienteRapidoTexts {
    QString titulo;
    QString chipParticular;
    QString chipEmpresa;
    QString campoNombre;
    QString campoRut;
    QString campoTelefono;
    QString campoLimite;
    QString prefijoLimite;
    QString pistaLimite;
    QString ayudaLimite;
    QString cancelar;
    QString guardar;
    int ancho = 420;
    // What an empty limit sends: the line under the field says it.
    double limiteVacio = 50000;

    static NuevoClienteRapidoTexts of(NuevoClienteRapidoOrigen origen);
};

class NuevoClienteRapidoController : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind {
            Ignored, // no name, or a request already running: nothing happens
            Refused, // a check failed before the request: the form stays with the message
            Failed,  // the server created nothing: the form stays with the message
            Created, // the form closes with the account
        };
        Kind kind = Kind::Ignored;
        std::optional<CuentaCorrienteModel> cuenta;
        QString message;
    };

    NuevoClienteRapidoController(CuentaCorrienteService* service, std::optional<qint64> sucursalId,
                                 NuevoClienteRapidoOrigen origen, QObject* parent = nullptr);

    const NuevoClienteRapidoTexts& texts() const { return m_texts; }

    QString nombre;
    QString rut;
    QString telefono;
    QString limite;
    const QString& tipo() const { return m_tipo; }
    void setTipo(const QString& tipo); // "particular" or "empresa"

    bool isSubmitting() const { return m_submitting; }
    // The message of the last refused or failed submit; cleared by the next submit.
    const std::optional<QString>& error() const { return m_error; }

    QCoro::Task<Outcome> submit();

    static inline const QString kParticular = QStringLiteral("particular");
    static inline const QString kEmpresa = QStringLiteral("empresa");
    static inline const QString kLimiteIlegible =
        QStringLiteral("El límite de crédito no es un número válido (ejemplo: 50.000).");
    static inline const QString kLimiteNegativo =
        QStringLiteral("El límite de crédito no puede ser negativo.");
    static inline const QString kLimiteExcesivo = QStringLiteral("El límite de crédito es demasiado alto.");
    static inline const QString kRutInvalido =
        QStringLiteral("El RUT ingresado no es válido. Revise el dígito verificador.");
    static inline const QString kNoCreada =
        QStringLiteral("No se pudo crear la cuenta. Revise los datos o la conexión e intente nuevamente.");
    static inline const QString kSinConfirmar =
        QStringLiteral("No se pudo confirmar si la cuenta quedó registrada: revise la lista de cuentas antes "
                       "de repetirla.");

signals:
    void changed();

private:
    Outcome refuse(Outcome::Kind kind, const QString& message);

    CuentaCorrienteService* m_service;
    std::optional<qint64> m_sucursalId;
    NuevoClienteRapidoTexts m_texts;
    QString m_tipo = kParticular;
    bool m_submitting = false;
    std::optional<QString> m_error;
};

} // namespace orvia
