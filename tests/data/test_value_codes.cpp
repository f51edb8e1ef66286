/*
 * Checks that the payment means, document types, modes and charge states keep their number or text
 * when they cross JSON in either direction. Known values must map to their enumerator and back.
 * Unknown codes must survive unchanged inside the enum, while unknown texts give an empty
 * optional. The template helpers hold the round trips shared by several tests, and the tests feed
 * them rows of codes or texts. No state is shared between tests, so they can run in any order.
 */
#include "data/models/config_model.h"
#include "data/models/documento_tipo.h"
#include "data/models/estado_cobro_nube.h"
#include "data/models/medio_pago.h"
#include "data/models/modo_balanza.h"
#include "data/models/modo_impresion.h"
#include "data/models/modo_pantalla.h"
#include "data/models/tipo_dte.h"
#include "data/models/venta_historial_model.h"
#include "data/models/venta_result_model.h"
#include "data/repositories/pos_repository.h"

#include <QTest>
#include <algorithm>
#include <iterator>

using namespace orvia;

namespace {

// The named values that nombrado() searches. An enumerator missing here would be taken for an
// unknown code by mediosDesconocidos.
constexpr MedioPago kMedios[] = {MedioPago::Efectivo, MedioPago::Tarjeta, MedioPago::Transferencia,
                                 MedioPago::Credito,  MedioPago::Cheque,  MedioPago::Cortesia};
// Its length matters too: documentTableRowsAreWhole expects exactly one table row for each of
// these five types.
constexpr TipoDte kTipos[] = {TipoDte::Ticket, TipoDte::Factura, TipoDte::FacturaExenta, TipoDte::Boleta,
                              TipoDte::BoletaExenta};

// An enum variable can hold a number that has no enumerator, so membership is decided by comparing
// against the list. Taking the array by reference lets the compiler deduce its length N.
template <typename E, std::size_t N> bool nombrado(E valor, const E (&nombres)[N]) {
    return std::find(std::begin(nombres), std::end(nombres), valor) != std::end(nombres);
}

// The code as every wire the terminal writes carries it: the sale request, the history's and the
// sale answer's own JSON.
void mismoCodigoEnElCable(MedioPago medio, qint64 codigo) {
    PosRepository::VentaArgs venta;
    venta.medioPago = medio;
    // Read back as 64 bits, so a code cut to 32 bits on the way would show. A failed QCOMPARE
    // records the failure but returns from this helper only, so the calling test goes on.
    QCOMPARE(PosRepository::ventaBody(venta)["medio"].get<qint64>(), codigo);
    // The sale holds nothing but the code, so the model must also accept JSON in which its other
    // keys are absent.
    const VentaHistorialModel leida = VentaHistorialModel::fromJson(Json{{"medio", codigo}});
    QVERIFY(leida.medio == medio);
    QCOMPARE(leida.toJson()["medio"].get<qint64>(), codigo);
}

// Chosen by the enum type of the argument. It does the same round trips as the overload above and
// adds the sale answer, which carries the document type as well.
void mismoCodigoEnElCable(TipoDte tipo, qint64 codigo) {
    PosRepository::VentaArgs venta;
    venta.tipoDte = tipo;
    QCOMPARE(PosRepository::ventaBody(venta)["tipo_dte"].get<qint64>(), codigo);
    const VentaHistorialModel historial = VentaHistorialModel::fromJson(Json{{"tipo_dte", codigo}});
    QVERIFY(historial.tipoDte == tipo);
    QCOMPARE(historial.toJson()["tipo_dte"].get<qint64>(), codigo);
    // The answer is not symmetrical: the type is read from inside the nested "dte" object and
    // written back as a top-level "tipo_dte".
    const VentaResultModel resultado =
        VentaResultModel::fromJson(Json{{"venta_id", 1}, {"dte", {{"tipo_dte", codigo}}}});
    QVERIFY(resultado.tipoDte == tipo);
    QCOMPARE(resultado.toJson()["tipo_dte"].get<qint64>(), codigo);
}

// A text names its value exactly and the value writes that text back; any other text names nothing.
template <typename E, typename DeTexto, typename ATexto>
void mismoTexto(const QString& texto, std::optional<E> valor, DeTexto deTexto, ATexto aTexto) {
    // Compares optionals, so when no value is expected the parser must return an empty one and not
    // some default enumerator.
    QVERIFY(deTexto(texto) == valor);
    if (valor)
        QCOMPARE(aTexto(*valor), texto);
}

} // namespace

class ValueCodesTest : public QObject {
    Q_OBJECT

private slots:
    void mediosConocidos_data() {
        QTest::addColumn<qint64>("codigo");
        QTest::addColumn<MedioPago>("medio");
        QTest::newRow("cash") << qint64(1) << MedioPago::Efectivo;
        QTest::newRow("card") << qint64(2) << MedioPago::Tarjeta;
        QTest::newRow("transfer") << qint64(3) << MedioPago::Transferencia;
        QTest::newRow("credit account") << qint64(4) << MedioPago::Credito;
        QTest::newRow("cheque") << qint64(5) << MedioPago::Cheque;
        QTest::newRow("courtesy") << qint64(6) << MedioPago::Cortesia;
    }
    void mediosConocidos() {
        QFETCH(qint64, codigo);
        QFETCH(MedioPago, medio);
        QVERIFY(medioPagoDeCodigo(codigo) == medio);
        QCOMPARE(codigoDe(medio), codigo);
        mismoCodigoEnElCable(medio, codigo);
    }

    // A code the terminal does not know is no named mean, and goes back out as it came.
    void mediosDesconocidos_data() {
        QTest::addColumn<qint64>("codigo");
        QTest::newRow("7") << qint64(7);
        QTest::newRow("0") << qint64(0);
        QTest::newRow("negative") << qint64(-2);
        // This is 2^40 + 1, or 1099511627777. Its low 32 bits are 1, so a narrowing conversion
        // would turn the unknown code into cash.
        QTest::newRow("beyond 32 bits") << (qint64(1) << 40 | 1);
    }
    void mediosDesconocidos() {
        QFETCH(qint64, codigo);
        const MedioPago medio = medioPagoDeCodigo(codigo);
        // The enum must keep the raw number without snapping to a named value, or the original
        // code could not be written back below.
        QVERIFY(!nombrado(medio, kMedios));
        QCOMPARE(codigoDe(medio), codigo);
        mismoCodigoEnElCable(medio, codigo);
        // The display name is the one place where the unknown codes fall together: they all read
        // "Otro".
        QCOMPARE(VentaHistorialModel::fromJson(Json{{"medio", codigo}}).medioPagoNombre(),
                 QStringLiteral("Otro"));
    }

    void tiposConocidos_data() {
        QTest::addColumn<qint64>("codigo");
        QTest::addColumn<TipoDte>("tipo");
        QTest::addColumn<bool>("tributario");
        QTest::addColumn<bool>("factura");
        // Code 0 is a known type and yet no tax document, so being known and being a tax document
        // are separate questions.
        QTest::newRow("internal ticket") << qint64(0) << TipoDte::Ticket << false << false;
        QTest::newRow("invoice") << qint64(33) << TipoDte::Factura << true << true;
        // The exempt invoice counts as an invoice just as 33 does, while the receipts 39 and 41
        // are tax documents but not invoices.
        QTest::newRow("exempt invoice") << qint64(34) << TipoDte::FacturaExenta << true << true;
        QTest::newRow("receipt") << qint64(39) << TipoDte::Boleta << true << false;
        QTest::newRow("exempt receipt") << qint64(41) << TipoDte::BoletaExenta << true << false;
    }
    void tiposConocidos() {
        QFETCH(qint64, codigo);
        QFETCH(TipoDte, tipo);
        QVERIFY(tipoDteDeCodigo(codigo) == tipo);
        QCOMPARE(codigoDe(tipo), codigo);
        // QTEST compares the value with the current row's cell in the named column, which saves
        // fetching that column first.
        QTEST(esDocumentoTributario(tipo), "tributario");
        QTEST(esFactura(tipo), "factura");
        mismoCodigoEnElCable(tipo, codigo);
    }

    // An unknown document is a tax document when its code is above zero, never an invoice.
    void tiposDesconocidos_data() {
        QTest::addColumn<qint64>("codigo");
        QTest::addColumn<bool>("tributario");
        QTest::newRow("credit note") << qint64(61) << true;
        QTest::newRow("negative") << qint64(-1) << false;
        // This is 2^40 + 33. Cut to 32 bits it would become 33 and pass as an invoice, which the
        // test below rules out.
        QTest::newRow("beyond 32 bits") << (qint64(1) << 40 | 33) << true;
    }
    void tiposDesconocidos() {
        QFETCH(qint64, codigo);
        const TipoDte tipo = tipoDteDeCodigo(codigo);
        QVERIFY(!nombrado(tipo, kTipos));
        QCOMPARE(codigoDe(tipo), codigo);
        QTEST(esDocumentoTributario(tipo), "tributario");
        QVERIFY(!esFactura(tipo));
        mismoCodigoEnElCable(tipo, codigo);
    }

    // Every named document has one whole row; an unknown one shows and prints as the internal ticket,
    // and the chips offer the receipt, the invoice and the ticket in that order.
    void documentTableRowsAreWhole() {
        QList<TipoDte> vistos;
        for (const DocumentoTipo& d : documento::filas()) {
            // No repeats, named types only, and a final count of five: together these three checks
            // prove that each named type has exactly one row.
            QVERIFY2(!vistos.contains(d.tipo), qPrintable(d.clave));
            vistos << d.tipo;
            QVERIFY(nombrado(d.tipo, kTipos));
            // Compares addresses, so the lookup must return the table's own row and not a copy or
            // a second row with equal content.
            QVERIFY(&documento::fila(d.tipo) == &d);
            for (const QString* t : {&d.clave, &d.nombreHistorial, &d.tituloImpreso, &d.etiquetaFolio})
                QVERIFY2(!t->isEmpty(), qPrintable(d.clave));
            // Offered at the counter exactly where it is offered at the tables.
            QCOMPARE(d.chipCaja.isEmpty(), d.chipMesa.isEmpty());
        }
        QCOMPARE(vistos.size(), qsizetype(std::size(kTipos)));
        // Code 61 has no row, so the lookup falls back to the ticket row itself, again checked by
        // address.
        QVERIFY(&documento::fila(tipoDteDeCodigo(61)) == &documento::ticket());
        QCOMPARE(documento::ticket().tipo, TipoDte::Ticket);
        QStringList chips;
        // An empty chip text means the type is not offered. Of the five rows three have one, and
        // the order of the table is the order of the chips.
        for (const DocumentoTipo& d : documento::filas())
            if (!d.chipCaja.isEmpty())
                chips << d.chipCaja;
        QCOMPARE(chips, (QStringList{"BOLETA (39)", "FACTURA (33)", "TICKET"}));
    }

    // Matching is exact: a capital letter or a blank at either end makes the text unknown, with no
    // trimming or case folding.
    void modoPantalla_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<std::optional<ModoPantalla>>("modo");
        QTest::newRow("retail") << QStringLiteral("retail") << std::optional(ModoPantalla::Retail);
        QTest::newRow("mesas") << QStringLiteral("mesas") << std::optional(ModoPantalla::Mesas);
        QTest::newRow("capitals") << QStringLiteral("Mesas") << std::optional<ModoPantalla>();
        QTest::newRow("blank around") << QStringLiteral(" retail") << std::optional<ModoPantalla>();
        // A default QString is null, and it must give no mode instead of falling back to retail.
        QTest::newRow("empty") << QString() << std::optional<ModoPantalla>();
    }
    void modoPantalla() {
        QFETCH(QString, texto);
        QFETCH(std::optional<ModoPantalla>, modo);
        QVERIFY(modoPantallaDeTexto(texto) == modo);
        if (modo)
            QCOMPARE(textoDe(*modo), texto);
    }

    void modoImpresion_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<std::optional<ModoImpresion>>("modo");
        QTest::newRow("local ticket")
            << QStringLiteral("ticket_local") << std::optional(ModoImpresion::TicketLocal);
        QTest::newRow("stamp") << QStringLiteral("timbre_ted") << std::optional(ModoImpresion::TimbreTed);
        QTest::newRow("official pdf")
            << QStringLiteral("pdf_dtemite") << std::optional(ModoImpresion::PdfDtemite);
        QTest::newRow("capitals") << QStringLiteral("PDF_DTEMITE") << std::optional<ModoImpresion>();
        QTest::newRow("blank around") << QStringLiteral("timbre_ted ") << std::optional<ModoImpresion>();
        QTest::newRow("other") << QStringLiteral("pdf") << std::optional<ModoImpresion>();
        QTest::newRow("empty") << QString() << std::optional<ModoImpresion>();
    }
    void modoImpresion() {
        QFETCH(QString, texto);
        QFETCH(std::optional<ModoImpresion>, modo);
        // The lambda selects one textoDe overload. The bare name covers several functions, so the
        // template could not deduce its parameter type from it.
        mismoTexto(texto, modo, modoImpresionDeTexto, [](ModoImpresion m) { return textoDe(m); });
        // The sale answer keeps the text as it came, known or not, and writes it back unchanged.
        if (!texto.isEmpty()) {
            // Rows with no matching mode pass through here too: "PDF_DTEMITE" names no
            // ModoImpresion but must still come back in capitals.
            const VentaResultModel r = VentaResultModel::fromJson(
                Json{{"venta_id", 1}, {"modo_impresion_dte", texto.toStdString()}});
            QCOMPARE(r.modoImpresionDte, texto);
            QCOMPARE(r.toJson()["modo_impresion_dte"].get<std::string>(), texto.toStdString());
        }
    }

    void modoBalanza_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<std::optional<ModoBalanza>>("modo");
        QTest::newRow("by hand") << QStringLiteral("manual") << std::optional(ModoBalanza::Manual);
        QTest::newRow("serial scale") << QStringLiteral("serial") << std::optional(ModoBalanza::Serial);
        QTest::newRow("both") << QStringLiteral("hibrido") << std::optional(ModoBalanza::Hibrido);
        QTest::newRow("labels") << QStringLiteral("etiquetadora") << std::optional(ModoBalanza::Etiquetadora);
        QTest::newRow("capitals") << QStringLiteral("Manual") << std::optional<ModoBalanza>();
        // The accepted spelling has no accent, so the correctly accented Spanish word is refused
        // like any other text.
        QTest::newRow("accented") << QStringLiteral("híbrido") << std::optional<ModoBalanza>();
        QTest::newRow("empty") << QString() << std::optional<ModoBalanza>();
    }
    void modoBalanza() {
        QFETCH(QString, texto);
        QFETCH(std::optional<ModoBalanza>, modo);
        mismoTexto(texto, modo, modoBalanzaDeTexto, [](ModoBalanza m) { return textoDe(m); });
        // The configuration keeps the text as it came and writes it back unchanged.
        if (!texto.isEmpty()) {
            // The model stores the text and not the enum, so saving a configuration does not erase
            // a mode this terminal cannot name.
            const ConfigModel c = ConfigModel::fromJson(Json{{"balanza_modo", texto.toStdString()}});
            QCOMPARE(c.balanzaModo, texto);
            QCOMPARE(c.toJson()["balanza_modo"].get<std::string>(), texto.toStdString());
        }
    }

    void estadoCobroNube_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<std::optional<EstadoCobroNube>>("estado");
        // Paid and final differ: a declined or cancelled charge is final without being paid, while
        // a paid one is also final in each row here.
        QTest::addColumn<bool>("pagado");
        QTest::addColumn<bool>("final");
        using E = EstadoCobroNube;
        QTest::newRow("sent") << QStringLiteral("INFORMADO") << std::optional(E::Informado) << false << false;
        QTest::newRow("reading") << QStringLiteral("PROCESANDO") << std::optional(E::Procesando) << false
                                 << false;
        QTest::newRow("processed") << QStringLiteral("PROCESADO") << std::optional(E::Procesado) << true
                                   << true;
        QTest::newRow("completed") << QStringLiteral("COMPLETADO") << std::optional(E::Completado) << true
                                   << true;
        QTest::newRow("declined") << QStringLiteral("RECHAZADO") << std::optional(E::Rechazado) << false
                                  << true;
        QTest::newRow("cancelled") << QStringLiteral("CANCELADO") << std::optional(E::Cancelado) << false
                                   << true;
        // An unknown state is neither paid nor final, so an unexpected text from the service
        // cannot settle a charge either way.
        QTest::newRow("lower case") << QStringLiteral("cancelado") << std::optional<E>() << false << false;
        QTest::newRow("other") << QStringLiteral("APROBADO") << std::optional<E>() << false << false;
        QTest::newRow("empty") << QString() << std::optional<E>() << false << false;
    }
    void estadoCobroNube() {
        QFETCH(QString, texto);
        QFETCH(std::optional<EstadoCobroNube>, estado);
        // The explicit QStringView picks one estadoCobroDeTexto overload; another takes an
        // optional text and is checked at the end of this test.
        mismoTexto(
            texto, estado, [](const QString& t) { return estadoCobroDeTexto(QStringView(t)); },
            [](EstadoCobroNube e) { return textoDe(e); });
        QTEST(esPagado(estado), "pagado");
        QTEST(esFinal(estado), "final");
        // A state that was never received reads the same as one that is not known.
        QVERIFY(estadoCobroDeTexto(std::optional<QString>()) == std::nullopt);
    }

    // A payment to an account sends cash, card or transfer; any other mean goes as cash.
    void medioAbono_data() {
        QTest::addColumn<qint64>("codigo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("leido"); // the text reads back as the mean
        QTest::newRow("cash") << qint64(1) << QStringLiteral("efectivo") << true;
        QTest::newRow("card") << qint64(2) << QStringLiteral("tarjeta") << true;
        QTest::newRow("transfer") << qint64(3) << QStringLiteral("transferencia") << true;
        // The code sends "efectivo", which reads back as cash and not as the credit account. The
        // trip loses the original mean, so leido is false.
        QTest::newRow("credit account") << qint64(4) << QStringLiteral("efectivo") << false;
        QTest::newRow("cheque") << qint64(5) << QStringLiteral("efectivo") << false;
        QTest::newRow("unknown code") << qint64(9) << QStringLiteral("efectivo") << false;
    }
    void medioAbono() {
        QFETCH(qint64, codigo);
        QFETCH(QString, texto);
        QFETCH(bool, leido);
        const MedioPago medio = medioPagoDeCodigo(codigo);
        QCOMPARE(textoAbonoDe(medio), texto);
        // Compares an optional with a plain value. An empty optional equals no value, so an
        // unreadable text would also count as not read back.
        QCOMPARE(medioAbonoDeTexto(texto) == medio, leido);
        QVERIFY(!medioAbonoDeTexto(texto.toUpper()));
        // Cheque is a named MedioPago, yet its name is not accepted as the text of a payment to an
        // account.
        QVERIFY(!medioAbonoDeTexto(QStringLiteral("cheque")));
    }
};

QTEST_GUILESS_MAIN(ValueCodesTest)
#include "test_value_codes.moc"
