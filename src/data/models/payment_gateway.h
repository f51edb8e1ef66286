#pragma once

// What the terminal knows of each gateway id of a branch's gateway list: one row per id, the cash
// machine and the five card terminals. The counter's cards, the tables' chips, the terminal dialogs,
// the pending payments and the documents all read it; adding a gateway is one row here and its
// stand-in in the demo back office.

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvia {

// The "gateway" ids of the gateway list, compared exactly.
namespace gateway {
inline const QString kProsegurCash = QStringLiteral("prosegur_cash");
inline const QString kBancoEstadoPos = QStringLiteral("bancoestado_pos");
inline const QString kBciPagos = QStringLiteral("bci_pagos");
inline const QString kGetnetC2c = QStringLiteral("getnet_c2c");
inline const QString kTransbankC2c = QStringLiteral("transbank_c2c");
inline const QString kMercadoPago = QStringLiteral("mercadopago");
} // namespace gateway

struct PaymentGateway {
    // The dialog that charges on it.
    enum class Terminal { Maquina, Serial, Nube };
    // What the cloud dialog draws in its header.
    enum class Icono { Ninguno, Dispositivo, SinContacto, Tarjeta, Nube };
    // What prints after the official PDF of a sale charged on it.
    enum class Voucher { Ninguno, Bci };

    // The cloud dialog's words while it charges.
    struct TextosNube {
        QString titulo{};
        QString iniciando{};
        QString iniciado{};
        QString esperandoEquipo{};
        QString botonCancelar{};
        QString cancelando{};
        QString ayuda{};
        QString tiempoAgotado{};
    };

    QString id{};
    Terminal terminal = Terminal::Nube;
    QString etiquetaCaja{};      // the counter's card
    QString etiquetaCajaCorta{}; // the counter's card among two or more card gateways
    QString etiquetaMesa{};      // the tables' chip; empty: not offered at the tables
    QRgb colorCaja = 0;          // the counter's card
    QRgb marca = 0;              // the brand, on its dialog
    QString nombre{};            // the card terminal in the refusal text
    QString tituloPendiente{};   // a pending payment's title, before its amount
    QString aviso{};             // the line under the counter's cards while it is the card terminal
    Icono icono = Icono::Ninguno;
    Voucher voucher = Voucher::Ninguno;
    bool esperaLarga = false; // the cloud charge gives up after the longer time
    // The device may stay held after a failure: the dialog offers to free it, and a close or a retry
    // without a charge id frees it first.
    bool desbloqueo = false;
    bool codigo01OtraTarjeta = false; // its answer code 01 asks for another card
    TextosNube nube{};

    bool esTarjeta() const { return terminal != Terminal::Maquina; }
};

namespace gateway {

// Every row, the cash machine first, then the card gateways in the counter's order.
const QList<PaymentGateway>& filas();
// The row of an id; none for an id the terminal does not know.
const PaymentGateway* fila(const QString& id);
// The row a card charge on `id` goes by: a card gateway's own, Transbank's for any other id.
const PaymentGateway& filaTarjeta(const QString& id);
// The row a cloud charge on `id` goes by: a cloud gateway's own, Transbank's for any other id.
const PaymentGateway& filaNube(const QString& id);

// The ids a card payment may resolve to, in the counter's order.
const QStringList& cardGateways();
bool isCardGateway(const QString& id);
// The cash machine takes the cash itself.
bool isCashMachine(const std::optional<QString>& id);
// The voucher a sale charged on `id` carries: its row's; an id the table does not know carries BCI's
// when it names BCI in any case ("BCI_Pagos", "bci"), as the documents have always read it.
PaymentGateway::Voucher voucherDe(const std::optional<QString>& id);

} // namespace gateway

} // namespace orvia
