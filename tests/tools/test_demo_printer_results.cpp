// The demo back office's record of remote printer test reports, served in-process: only a
// registered terminal may report, and the record stays small whatever is sent.

#include "core/config/app_config.h"
#include "data/services/api_service.h"
#include "data/services/storage_service.h"
#include "demo_printing.h"
#include "demo_server.h"
#include "support/in_process_back_office.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;

namespace {

// The one terminal init() registers; a report under another identity has to be refused.
const QString kUuid = QStringLiteral("7c1d9e2a-caja-demo");

Json report(const std::string& uuid, const std::string& jobId, const std::string& message) {
    return Json{{"job_id", jobId},
                {"success", true},
                {"device_uuid", uuid},
                {"device_nombre", "Caja 1"},
                {"message", message}};
}

// An absent key reads as an empty string, so a field the server failed to keep shows up as a
// failed comparison.
std::string text(const httpkit::Json& record, const char* key) {
    return record.value(key, std::string());
}

} // namespace

class DemoPrinterResultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::InProcessBackOffice> office;

    ApiResponse post(const Json& body) {
        return orvia::test::waitFor(
            office->api.post(office->address.dispositivosPrinterTestResultUrl(), body, false));
    }
    // Read straight from the server's state, not through a route, so a test sees what was really
    // stored. The reference points into that state: use it before the next post changes the list.
    const httpkit::Json& results() const { return office->server->state["printing"]["test_results"]; }

private slots:
    // Qt Test runs init() and cleanup() around each test function and each data row, so the record
    // starts anew every time.
    void init() {
        office = std::make_unique<test::InProcessBackOffice>(demo::registerPrintingRoutes);
        office->server->state["auth"]["devices"][kUuid.toStdString()] = {{"id", 1001}, {"nombre", "Caja 1"}};
        QVERIFY(office->start());
    }
    void cleanup() { office.reset(); }

    void onlyARegisteredTerminalReports_data() {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("unknown terminal") << "otra-caja";
        QTest::newRow("no identity") << "";
    }
    void onlyARegisteredTerminalReports() {
        QFETCH(QString, uuid);
        const ApiResponse r = post(report(uuid.toStdString(), "job-1", "impreso"));
        QVERIFY(!r.success);
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("Dispositivo no registrado."));
        QVERIFY(results().empty());
    }

    // The three steps share one record: a normal report kept word for word, an oversized one cut
    // to the limits, then enough small ones to push both out.
    void recordIsBoundedInCountAndSize() {
        const ApiResponse first = post(report(kUuid.toStdString(), "job-1", "¡Ticket de prueba impreso!"));
        QVERIFY(first.success);
        QCOMPARE(results().size(), std::size_t(1));
        QCOMPARE(text(results()[0], "job_id"), std::string("job-1"));
        QVERIFY(results()[0]["success"] == true);
        QCOMPARE(text(results()[0], "message"), std::string("¡Ticket de prueba impreso!"));

        // Large texts and members nobody asked for are not kept.
        Json big = report(kUuid.toStdString(), std::string(100000, 'j'), std::string(2 * 1024 * 1024, 'm'));
        big["relleno"] = std::string(1024 * 1024, 'r');
        QVERIFY(post(big).success);
        const Json& kept = results().back();
        QCOMPARE(text(kept, "job_id").size(), std::size_t(demo::kMaxReportText));
        QCOMPARE(text(kept, "message").size(), std::size_t(demo::kMaxReportMessage));
        QVERIFY(!kept.contains("relleno"));
        // The dump covers both reports so far, though the second alone carried over 3 MB.
        QVERIFY(results().dump().size() < 4096);

        // Only the latest reports stay.
        for (std::size_t i = 0; i < demo::kKeptTestResults + 5; ++i)
            QVERIFY(post(report(kUuid.toStdString(), "job-n" + std::to_string(i), "ok")).success);
        // The loop sends kKeptTestResults + 5 reports, numbered from 0. Keeping the last
        // kKeptTestResults drops job-1, the big report and job-n0 to job-n4, so the front is
        // job-n5 and the back is numbered kKeptTestResults + 4.
        QCOMPARE(results().size(), demo::kKeptTestResults);
        QCOMPARE(text(results().back(), "job_id"), "job-n" + std::to_string(demo::kKeptTestResults + 4));
        QCOMPARE(text(results().front(), "job_id"), std::string("job-n5"));
    }
};

// The guiless main gives the in-process server and client an event loop without needing a display.
QTEST_GUILESS_MAIN(DemoPrinterResultsTest)
#include "test_demo_printer_results.moc"
