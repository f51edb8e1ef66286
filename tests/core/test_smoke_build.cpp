/*
 * Stores a base URL that ends in a slash and checks the login URL joins it with a single slash.
 */
#include "core/config/app_config.h"

#include <QTest>

class SmokeBuild : public QObject {
    Q_OBJECT
private slots:
    void endpointJoinsBaseUrl() {
        orvia::AppConfig::setBaseUrl(QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(orvia::AppConfig::loginUrl(), QStringLiteral("http://127.0.0.1:9/api/login"));
    }
};

QTEST_GUILESS_MAIN(SmokeBuild)
#include "test_smoke_build.moc"
