/*
 * Turns the texts typed into the quick account form into one account request, and tells the form
 * what to do with the answer. submit() checks the name, then the tax id, then the limit, and only
 * after these marks the request as running and awaits the service. Refusals go through refuse(),
 * which keeps the message for the form and returns the same one. The texts picked at construction
 * depend on where the form was opened, and with them the limit that an empty field sends.
 */
#include "viewmodels/accounts/nuevo_cliente_rapido_controller.h"

#include "core/utils/rut_validator.h"
#include "core/utils/typed_amount.h"
#include "data/services/cuenta_corriente_service.h"

#include <QPointer>
#include <QRegularExpression>

namespace orvia {

namespace {

// A field left blank, or with spaces alone, goes to the service as no value instead of an empty
// text.
std::optional<QString> nonEmpty(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Digits (with or without thousands points), a hyphen and a check character: a Chilean RUT, whose
// check character can be verified. Other identity numbers (a foreign DNI) go as typed.
bool looksLikeRut(const QString& text) {
    // Anchored at both ends: "12.345.678-5" and "12345678-k" match and get their check character
    // tested, while "12345678" has no hyphen and goes as typed.
    static const QRegularExpression re(QStringLiteral("^[0-9.]+-[0-9kK]$"));
    return re.match(text).hasMatch();
}

} // namespace

NuevoClienteRapidoTexts NuevoClienteRapidoTexts::of(NuevoClienteRapidoOrigen origen) {
    NuevoClienteRapidoTexts t;
    t.titulo = QStringLiteral("Nuevo Cliente a Crédito / Fiado");
    t.chipEmpresa = QStringLiteral("Empresa (Convenio)");
    t.campoRut = QStringLiteral("RUT / DNI (Opcional)");
    t.campoTelefono = QStringLiteral("Teléfono (Opcional)");
    t.campoLimite = QStringLiteral("Límite de Crédito ($)");
    t.prefijoLimite = QStringLiteral("$ ");
    t.pistaLimite = QStringLiteral("50000");
    t.cancelar = QStringLiteral("Cancelar");
    // Four texts, the width and the empty limit depend on the origin. A text set in only one
    // branch would be blank in the other form.
    if (origen == NuevoClienteRapidoOrigen::Checkout) {
        t.chipParticular = QStringLiteral("Cliente Particular (Fiado)");
        t.campoNombre = QStringLiteral("Nombre / Razón Social *");
        t.ayudaLimite = QStringLiteral("Dejar vacío para límite sugerido (50.000)");
        t.guardar = QStringLiteral("Guardar y Seleccionar");
        t.ancho = 420;
        // Must agree with the help line above, which promises 50.000 for an empty field.
        t.limiteVacio = 50000;
    } else {
        t.chipParticular = QStringLiteral("Particular (Fiado)");
        t.campoNombre = QStringLiteral("Nombre Completo / Razón Social *");
        t.ayudaLimite = QStringLiteral("Dejar vacío o 0 para crédito ilimitado");
        t.guardar = QStringLiteral("Crear Cuenta");
        t.ancho = 440;
        // Its line offers an empty field as no limit at all, as 0 is.
        t.limiteVacio = 0;
    }
    return t;
}

NuevoClienteRapidoController::NuevoClienteRapidoController(CuentaCorrienteService* service,
                                                           std::optional<qint64> sucursalId,
                                                           NuevoClienteRapidoOrigen origen, QObject* parent)
    : QObject(parent), m_service(service), m_sucursalId(sucursalId),
      m_texts(NuevoClienteRapidoTexts::of(origen)) {}

void NuevoClienteRapidoController::setTipo(const QString& tipo) {
    // Whatever is not "empresa" becomes "particular", so m_tipo, which goes into the request,
    // holds one of these two values.
    const QString t = tipo == kEmpresa ? kEmpresa : kParticular;
    if (t == m_tipo)
        return;
    m_tipo = t;
    emit changed();
}

NuevoClienteRapidoController::Outcome NuevoClienteRapidoController::refuse(Outcome::Kind kind,
                                                                           const QString& message) {
    // After a request, m_submitting must already be false here, because changed() makes the form
    // read its state again.
    m_error = message;
    emit changed();
    return Outcome{kind, std::nullopt, message};
}

QCoro::Task<NuevoClienteRapidoController::Outcome> NuevoClienteRapidoController::submit() {
    // A second press while the first request runs must not create a second account.
    if (m_submitting || !m_service)
        co_return Outcome{};
    const QString nombreLimpio = nombre.trimmed();
    if (nombreLimpio.isEmpty())
        co_return Outcome{};

    const std::optional<QString> rutLimpio = nonEmpty(rut);
    if (rutLimpio && looksLikeRut(*rutLimpio) && !RutValidator::isValid(*rutLimpio))
        co_return refuse(Outcome::Kind::Refused, kRutInvalido);

    const TypedAmount monto = readTypedAmount(limite);
    // Starts as the origin's value for an empty field, 50000 from checkout and 0 from the accounts
    // dialog. Only a readable amount replaces it; the remaining kinds end the submit before any
    // request.
    double limiteCredito = m_texts.limiteVacio;
    switch (monto.kind) {
    case TypedAmount::Kind::Empty:
        break;
    case TypedAmount::Kind::Unreadable:
    case TypedAmount::Kind::NotWhole:
        co_return refuse(Outcome::Kind::Refused, kLimiteIlegible);
    case TypedAmount::Kind::Negative:
        co_return refuse(Outcome::Kind::Refused, kLimiteNegativo);
    case TypedAmount::Kind::TooLarge:
        co_return refuse(Outcome::Kind::Refused, kLimiteExcesivo);
    case TypedAmount::Kind::Value:
        limiteCredito = monto.value;
        break;
    }

    // The form can be destroyed while the request runs. After the co_await no member may be
    // touched until this guard has been checked.
    QPointer self(this);
    m_submitting = true;
    m_error.reset();
    emit changed();
    const CuentaNuevaResult creada = co_await m_service->crearCuenta(
        nombreLimpio, rutLimpio, m_sucursalId, nonEmpty(telefono), m_tipo, limiteCredito);
    const std::optional<CuentaCorrienteModel>& cuenta = creada.cuenta;
    // The form is gone, but the account may have been created: the caller still gets it, without a
    // message since no form is left to show one.
    if (!self)
        co_return Outcome{cuenta ? Outcome::Kind::Created : Outcome::Kind::Failed, cuenta, QString()};
    m_submitting = false;
    // A request with an unknown outcome gets its own message, which asks to look at the list
    // first: repeating it blindly could create the account twice.
    if (!cuenta)
        co_return refuse(Outcome::Kind::Failed, creada.outcomeUnknown ? kSinConfirmar : kNoCreada);
    emit changed();
    co_return Outcome{Outcome::Kind::Created, cuenta, QString()};
}

} // namespace orvia
