/*
 * Checks the checkout's money and selection rules as plain function calls, without opening a
 * dialog or talking to a server. Most rules are tested by table: a data function lists inputs with
 * expected results, and the slot of the same name runs once per row. Gateway lists are written as
 * JSON text and parsed into gateway entries first, so a row covers the parsing as well as the rule
 * that picks cards, notices, terminals or a preselection. Tests share no state, so rows can be
 * added or reordered freely.
 */
#include "viewmodels/checkout/checkout_rules.h"

#include <QTest>

using namespace orvia;
using namespace orvia::checkout;
using namespace orvia::payments;

namespace {

// Builds the gateway list from a JSON array through the fromJson parser, so odd rows such as a
// missing gateway or a text baud rate pass through the real reading code.
QList<PaymentGatewayInfo> lista(const char* json) {
    QList<PaymentGatewayInfo> out;
    // The parsed value is itself the range expression, so the loop keeps the temporary alive to
    // its end. Iterating over a part of it, such as a member of the parse result, would not give
    // the same guarantee in every C++ standard.
    for (const Json& e : Json::parse(json))
        out.append(PaymentGatewayInfo::fromJson(e));
    return out;
}

// Reduces cards to their labels in the same order, so comparing the list checks which cards exist,
// what they say and their sequence in one step.
QStringList labels(const QList<MedioCard>& cards) {
    QStringList out;
    for (const MedioCard& c : cards)
        out << c.label;
    return out;
}

} // namespace

// Qt Test calls the private slots by name through the meta-object. A slot ending in _data must
// keep the exact name of its partner, or the partner finds no rows to fetch.
class TestCheckoutRules : public QObject {
    Q_OBJECT
private slots:
    void tip_data() {
        // Payment means are written as their numeric codes: in these tables 1 is cash, 2 card, 3
        // transfer, 4 credit, 5 cheque and 6 courtesy.
        QTest::addColumn<int>("medio");
        QTest::addColumn<int>("porcentaje");
        QTest::addColumn<double>("manual");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("tip");
        QTest::addColumn<double>("total");
        // 10005 × 0.15 = 1500.75, which rounds to 1501, and 10005 + 1501 = 11506. The dot in the
        // row's name separates thousands.
        QTest::newRow("15% of 10.005 rounds 1500.75 up") << 1 << 15 << 0.0 << 10005.0 << 1501.0 << 11506.0;
        // 12995 × 0.10 = 1299.5, exactly half a peso, and goes up to 1300.
        QTest::newRow("10% half away from zero") << 1 << 10 << 0.0 << 12995.0 << 1300.0 << 14295.0;
        // A percentage of 0 is a choice of its own: the typed 500 is ignored.
        QTest::newRow("no tip") << 2 << 0 << 500.0 << 12990.0 << 0.0 << 12990.0;
        // A percentage of -1 stands for "use the typed amount", so 3000 is added as it is.
        QTest::newRow("typed tip") << 3 << -1 << 3000.0 << 12990.0 << 3000.0 << 15990.0;
        QTest::newRow("negative typed tip never lowers") << 1 << -1 << -500.0 << 12990.0 << 0.0 << 12990.0;
        // A courtesy charges nothing: the 20% is dropped and the total is 0 whatever the subtotal.
        QTest::newRow("courtesy") << 6 << 20 << 0.0 << 12990.0 << 0.0 << 0.0;
    }
    void tip() {
        QFETCH(int, medio);
        QFETCH(int, porcentaje);
        QFETCH(double, manual);
        QFETCH(double, subtotal);
        QFETCH(double, tip);
        QFETCH(double, total);
        const double t = montoPropina(medioPagoDeCodigo(medio), porcentaje, manual, subtotal);
        // QCOMPARE allows doubles a tiny difference relative to their size, so an expected 0 is
        // met only by exactly 0.
        QCOMPARE(t, tip);
        // The total is built from the computed tip, not from the expected one, so this follows the
        // chain the two rules form.
        QCOMPARE(totalConPropina(medioPagoDeCodigo(medio), subtotal, t), total);
    }

    void paidAndChange_data() {
        QTest::addColumn<int>("medio");
        QTest::addColumn<QString>("recibido");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("pagado");
        QTest::addColumn<double>("cambio");
        QTest::addColumn<bool>("suficiente");
        QTest::newRow("20.000 for 12.990") << 1 << "20.000" << 12990.0 << 20000.0 << 7010.0 << true;
        // A comma makes the text unreadable, and unreadable text counts as paying the exact total,
        // not as 20000.
        QTest::newRow("comma unreadable: exact") << 1 << "20000,5" << 12990.0 << 12990.0 << 0.0 << true;
        QTest::newRow("empty: exact") << 1 << "" << 12990.0 << 12990.0 << 0.0 << true;
        QTest::newRow("dollar and blanks") << 1 << " $15000 " << 12990.0 << 15000.0 << 2010.0 << true;
        // 10000 does not cover 12990: the change stays at 0 instead of going negative, and the
        // separate check reports the shortage.
        QTest::newRow("short") << 1 << "10.000" << 12990.0 << 10000.0 << 0.0 << false;
        // The total is compared in whole pesos: 1061.45 rounds to 1061, so 1061 in cash is enough
        // and no change is due.
        QTest::newRow("weighed total paid with Exacto") << 1 << "1061" << 1061.45 << 1061.0 << 0.0 << true;
        // 1061.5 rounds to 1062, so the same 1061 is now one peso short.
        QTest::newRow("weighed total half up") << 1 << "1061" << 1061.5 << 1061.0 << 0.0 << false;
        // Change is taken from the rounded total: 1100 - 1061 = 39, not 38.55.
        QTest::newRow("weighed total change whole") << 1 << "1100" << 1061.45 << 1100.0 << 39.0 << true;
        QTest::newRow("negative counts as exact") << 1 << "-500" << 12990.0 << 12990.0 << 0.0 << true;
        // The 5000 typed earlier has no effect on a courtesy: paid and change are both 0.
        QTest::newRow("courtesy") << 6 << "5000" << 0.0 << 0.0 << 0.0 << true;
    }
    void paidAndChange() {
        QFETCH(int, medio);
        QFETCH(QString, recibido);
        QFETCH(double, total);
        QFETCH(double, pagado);
        QFETCH(double, cambio);
        QFETCH(bool, suficiente);
        const double p = montoPagado(medioPagoDeCodigo(medio), recibido, total);
        QCOMPARE(p, pagado);
        QCOMPARE(vuelto(medioPagoDeCodigo(medio), p, total), cambio);
        // The cash check takes no payment mean, so it is not asked about a courtesy and that row's
        // last column goes unused.
        if (medioPagoDeCodigo(medio) != MedioPago::Cortesia)
            QCOMPARE(efectivoSuficiente(p, total), suficiente);
    }

    void exactoWritesWholePesos_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("fraction below half") << 1061.45 << "1061";
        QTest::newRow("half away from zero") << 1061.5 << "1062";
        QTest::newRow("whole") << 14289.0 << "14289";
    }
    // Covers the text that "Exacto" puts in the received field: whole pesos, no thousands dot,
    // rounded as the cash check rounds the total. If the two roundings differed, 1061.5 could be
    // written as 1061 and then be refused as short.
    void exactoWritesWholePesos() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(textoMonto(amount), text);
        // Whatever Exacto wrote, the cash check accepts against the same total.
        QVERIFY(efectivoSuficiente(montoPagado(MedioPago::Efectivo, textoMonto(amount), amount), amount));
    }

    void typedAmounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << "3000" << true << 3000.0 << "";
        QTest::newRow("thousands") << "3.000" << true << 3000.0 << "";
        // Blank and unreadable text both give no value and no error; the error texts are kept for
        // amounts that can be read but not accepted.
        QTest::newRow("empty") << "  " << false << 0.0 << "";
        QTest::newRow("unreadable") << "3,5" << false << 0.0 << "";
        QTest::newRow("negative") << "-500" << false << 0.0 << kPropinaNegativa;
        // 1e400 is beyond the range of a double, so it must be refused before it reaches any sum.
        QTest::newRow("not finite") << "1e400" << false << 0.0 << kPropinaInvalida;
        QTest::newRow("absurd") << "9e12" << false << 0.0 << kPropinaInvalida;
        QTest::newRow("part of a peso") << "1e-3" << false << 0.0 << kPropinaInvalida;
        // A dot is accepted as a thousands mark, as in 3.000, but a single digit after it makes a
        // fraction of a peso, which is refused and not read as 91005.
        QTest::newRow("a decimal point") << "9100.5" << false << 0.0 << kPropinaInvalida;
    }
    void typedAmounts() {
        QFETCH(QString, text);
        QFETCH(bool, hasValue);
        QFETCH(double, value);
        QFETCH(QString, error);
        const MontoTecleado m = leerMonto(text, kPropinaNegativa, kPropinaInvalida);
        QCOMPARE(m.valor.has_value(), hasValue);
        if (hasValue)
            QCOMPARE(*m.valor, value);
        // A missing error is compared as empty text, which lets the table use "" for rows that
        // expect none.
        QCOMPARE(m.error.value_or(QString()), error);
    }

    void cardRows_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("credito");
        QTest::addColumn<QStringList>("expected");
        // Without gateways there is still one plain card entry, and credit sits between transfer
        // and cheque when it is allowed.
        QTest::newRow("empty list") << "[]" << true
                                    << QStringList{"EFECTIVO",         "TARJETA", "TRANSFERENCIA",
                                                   "A CUENTA / FIADO", "CHEQUE",  "CORTESÍA"};
        QTest::newRow("credit off") << "[]" << false
                                    << QStringList{"EFECTIVO", "TARJETA", "TRANSFERENCIA", "CHEQUE",
                                                   "CORTESÍA"};
        // A single card gateway adds its name to the long label, since there is no other card
        // entry to tell it from.
        QTest::newRow("one card gateway: long label")
            << R"([{"gateway":"getnet_c2c"}])" << false
            << QStringList{"EFECTIVO", "TARJETA / GETNET", "TRANSFERENCIA", "CHEQUE", "CORTESÍA"};
        // The cards do not keep the list's order: transbank comes first in the JSON but last among
        // the three, and the serial terminal leads.
        QTest::newRow("three card gateways: short labels, serial first")
            << R"([{"gateway":"transbank_c2c"},{"gateway":"getnet_c2c"},{"gateway":"bancoestado_pos"}])"
            << false << QStringList{"EFECTIVO",      "BANCOESTADO", "GETNET",  "TRANSBANK",
                                    "TRANSFERENCIA", "CHEQUE",      "CORTESÍA"};
        // The cash machine gets a card of its own and renames plain cash to the drawer. It is no
        // card gateway, so the plain card entry stays.
        QTest::newRow("cash machine only: plain card")
            << R"([{"gateway":"prosegur_cash"}])" << false
            << QStringList{"EFECTIVO (CAJA)", "MÁQUINA PROSEGUR", "TARJETA",
                           "TRANSFERENCIA",   "CHEQUE",           "CORTESÍA"};
    }
    void cardRows() {
        QFETCH(QString, json);
        QFETCH(bool, credito);
        QFETCH(QStringList, expected);
        // The byte array made by toUtf8 lives until the end of the full expression, which is long
        // enough for the parser to read its characters.
        QCOMPARE(labels(tarjetasMedioPago(lista(json.toUtf8().constData()), credito)), expected);
    }

    void cardSelection() {
        const auto cards =
            tarjetasMedioPago(lista(R"([{"gateway":"prosegur_cash"},{"gateway":"bci_pagos"}])"), true);
        // The positions follow the order checked in the table above: drawer cash, cash machine,
        // then the first card gateway.
        const MedioCard caja = cards[0], maquina = cards[1], bci = cards[2];
        QCOMPARE(*maquina.brand, QRgb(0xFFD97706));
        // Two cards share the cash mean, so the selected gateway decides between them: the machine
        // is marked only with its own id, the drawer card otherwise.
        QVERIFY(cardSeleccionada(maquina, MedioPago::Efectivo, gateway::kProsegurCash));
        QVERIFY(!cardSeleccionada(caja, MedioPago::Efectivo, gateway::kProsegurCash));
        QVERIFY(cardSeleccionada(caja, MedioPago::Efectivo, std::nullopt));
        // A card gateway preselected under cash marks nothing but the cash card.
        QVERIFY(cardSeleccionada(caja, MedioPago::Efectivo, gateway::kBciPagos));
        // The gateway matches but the mean does not: both must agree before a card entry is
        // marked.
        QVERIFY(!cardSeleccionada(bci, MedioPago::Efectivo, gateway::kBciPagos));
        QVERIFY(cardSeleccionada(bci, MedioPago::Tarjeta, gateway::kBciPagos));
    }

    void terminalNotice_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("medio");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("notice");
        const char* three =
            R"([{"gateway":"bancoestado_pos"},{"gateway":"getnet_c2c"},{"gateway":"transbank_c2c"}])";
        // With three terminals and no choice there is no telling which will charge, so no notice
        // is given.
        QTest::newRow("several, none chosen") << three << 2 << ""
                                              << "";
        QTest::newRow("several, getnet chosen")
            << three << 2 << "getnet_c2c"
            << "Cobro mediante terminal POS físico Getnet (Cloud to Cloud)";
        // A lone gateway needs no selection: it is the one that will charge, so its notice shows
        // even on the plain card entry.
        QTest::newRow("single gateway, plain card") << R"([{"gateway":"mercadopago"}])" << 2 << ""
                                                    << "Cobro mediante Smart POS Mercado Pago Point";
        QTest::newRow("not card") << R"([{"gateway":"mercadopago"}])" << 1 << "mercadopago"
                                  << "";
        QTest::newRow("cash machine only") << R"([{"gateway":"prosegur_cash"}])" << 2 << ""
                                           << "";
    }
    void terminalNotice() {
        QFETCH(QString, json);
        QFETCH(int, medio);
        QFETCH(QString, selected);
        QFETCH(QString, notice);
        // Tables cannot leave a cell out, so "" stands for no selection and is turned into an
        // empty optional here.
        const std::optional<QString> sel = selected.isEmpty() ? std::nullopt : std::optional(selected);
        QCOMPARE(avisoTerminal(medioPagoDeCodigo(medio), sel, lista(json.toUtf8().constData()))
                     .value_or(QString()),
                 notice);
    }

    void gatewayResolution_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("gateway"); // empty: no terminal
        QTest::addColumn<QString>("nombre");
        QTest::newRow("empty list") << "[]"
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("cash machine only: never the machine")
            << R"([{"gateway":"prosegur_cash","es_default":true}])"
            << ""
            << ""
            << "";
        // The machine is both the default and the selection, yet it cannot take cards: the search
        // passes over it and lands on getnet_c2c.
        QTest::newRow("cash machine default, card second")
            << R"([{"gateway":"prosegur_cash","es_default":true},{"gateway":"getnet_c2c","terminal_id":"G1"}])"
            << "prosegur_cash"
            << "getnet_c2c"
            << "Getnet POS";
        QTest::newRow("chosen gateway present")
            << R"([{"gateway":"transbank_c2c","es_default":true},{"gateway":"bci_pagos"}])"
            << "bci_pagos"
            << "bci_pagos"
            << "BCI Pagos";
        // The choice is missing from the list, so the default wins over the first entry:
        // mercadopago, not bci_pagos.
        QTest::newRow("chosen gateway gone: default charges")
            << R"([{"gateway":"bci_pagos"},{"gateway":"mercadopago","es_default":true}])"
            << "getnet_c2c"
            << "mercadopago"
            << "Mercado Pago Point";
        QTest::newRow("entry without gateway is the serial terminal") << R"([{"terminal_id":"T9"}])"
                                                                      << ""
                                                                      << "bancoestado_pos"
                                                                      << "BancoEstado POS";
        QTest::newRow("unknown gateway ids are skipped")
            << R"([{"gateway":"otra_cosa","es_default":true},{"gateway":"transbank_c2c"}])"
            << ""
            << "transbank_c2c"
            << "Transbank";
        // The text "true" does not count as a default mark. With no default left, the first card
        // gateway is taken.
        QTest::newRow("es_default must be JSON true")
            << R"([{"gateway":"bci_pagos"},{"gateway":"getnet_c2c","es_default":"true"}])"
            << ""
            << "bci_pagos"
            << "BCI Pagos";
    }
    void gatewayResolution() {
        QFETCH(QString, json);
        QFETCH(QString, selected);
        QFETCH(QString, gateway);
        QFETCH(QString, nombre);
        const std::optional<QString> sel = selected.isEmpty() ? std::nullopt : std::optional(selected);
        const auto t = resolverTerminalTarjeta(lista(json.toUtf8().constData()), sel);
        QCOMPARE(t.has_value(), !gateway.isEmpty());
        // Rows that expect no terminal end here, as there is nothing to read from an empty
        // optional.
        if (t) {
            QCOMPARE(t->gateway, gateway);
            QCOMPARE(t->nombre, nombre);
            // The local text called gateway does not get in the way: a name before :: is looked up
            // only among namespaces, types and templates.
            QVERIFY(gateway::isCardGateway(t->gateway));
        }
    }

    void serialTerminalSettings() {
        // The port comes with blanks around it and the speed as text, so this covers trimming and
        // conversion; an entry without either falls back to the default port and 115200.
        const auto t = resolverTerminalTarjeta(
            lista(R"([{"gateway":"bancoestado_pos","puerto_com":" /dev/pts/7 ","baud_rate":"9600"}])"),
            std::nullopt);
        QVERIFY(t);
        QCOMPARE(t->puertoCom, QStringLiteral("/dev/pts/7"));
        QCOMPARE(t->baudRate, 9600);
        const auto d = resolverTerminalTarjeta(lista(R"([{"gateway":"bancoestado_pos"}])"), std::nullopt);
        QCOMPARE(d->puertoCom, PaymentGatewayInfo::kDefaultSerialPort);
        QCOMPARE(d->baudRate, 115200);
    }

    void preselection_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<int>("medio");
        QTest::addColumn<QString>("expected");
        const char* machine = R"([{"gateway":"bci_pagos"},{"gateway":"prosegur_cash","es_default":true}])";
        // The default gateway is taken only if it fits the current mean and the cashier has not
        // chosen yet.
        QTest::newRow("machine default under cash") << machine << false << 1 << "prosegur_cash";
        QTest::newRow("cashier already chose") << machine << true << 1 << "";
        // Under card the default machine does not fit, and the rule does not go looking for
        // another: bci_pagos is in the list but is not selected.
        QTest::newRow("machine does not fit card") << machine << false << 2 << "";
        QTest::newRow("card default does not fit cash") << R"([{"gateway":"bci_pagos"}])" << false << 1 << "";
        // No entry is marked as default here, so the first one acts as the default.
        QTest::newRow("card default fits card")
            << R"([{"gateway":"bci_pagos"}])" << false << 2 << "bci_pagos";
        QTest::newRow("transfer takes none") << machine << false << 3 << "";
        QTest::newRow("empty") << "[]" << false << 1 << "";
    }
    void preselection() {
        QFETCH(QString, json);
        QFETCH(bool, chosen);
        QFETCH(int, medio);
        QFETCH(QString, expected);
        QCOMPARE(preseleccion(lista(json.toUtf8().constData()), chosen, medioPagoDeCodigo(medio))
                     .value_or(QString()),
                 expected);
    }

    void chequeDates() {
        // Day and month differ and are both below ten, so swapped fields or missing leading zeros
        // would show.
        QCOMPARE(fechaChequeTexto(QDate(2027, 3, 5)), QStringLiteral("05/03/2027"));
        QCOMPARE(fechaChequeIso(QDate(2027, 3, 5)), QStringLiteral("2027-03-05"));
        const QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
        QCOMPARE(fechaChequeMinima(now), QDate(2026, 11, 16));
        // 14 June is 180 days after 16 December; six calendar months would give 16 June. The
        // earliest date above lies 30 days back.
        QCOMPARE(fechaChequeMaxima(now), QDate(2027, 6, 14));
    }

    void buyerText_data() {
        QTest::addColumn<int>("medio");
        QTest::addColumn<QString>("expected"); // "<none>" for no text
        QTest::newRow("credit") << 4 << "Almacén Rosa";
        // Bank and number arrive with blanks around them, and both are trimmed before they are
        // joined.
        QTest::newRow("cheque without blank after N°") << 5 << "Cheque BCI N°9482014";
        QTest::newRow("courtesy") << 6 << "Cortesía: Atención de la Casa";
        QTest::newRow("cash with receiver") << 1 << "Empresa SpA";
        QTest::newRow("transfer with receiver") << 3 << "Empresa SpA";
    }
    void buyerText() {
        QFETCH(int, medio);
        QFETCH(QString, expected);
        // With cash or transfer the buyer is named by razon_social from this receiver; for credit,
        // cheque and courtesy the receiver is present too but gives way to their own text.
        const Json receptor = {{"rut", "76123456-0"}, {"razon_social", "Empresa SpA"}};
        QCOMPARE(textoComprador(medioPagoDeCodigo(medio), QStringLiteral("Almacén Rosa"),
                                QStringLiteral(" BCI "), QStringLiteral(" 9482014 "),
                                QStringLiteral(" Atención de la Casa "), receptor),
                 std::optional(expected));
        // With a card and no receiver there is nobody to name, and the result is an empty
        // optional, not empty text.
        QVERIFY(!textoComprador(MedioPago::Tarjeta, std::nullopt, {}, {}, {}, std::nullopt));
    }

    void netAndVat() {
        QCOMPARE(netoDe(11900), 10000.0);
        // 12990 / 1.19 = 10915.97, rounded to 10916; 11900 above divides evenly to 10000.
        QCOMPARE(netoDe(12990), 10916.0);
    }
};

// These tests need no window, so the program runs with a core application and no display.
QTEST_GUILESS_MAIN(TestCheckoutRules)
#include "test_checkout_rules.moc"
