// The counter's drawn icons are made once per kind, colour and size: every dialog that shows one
// draws the same pixmaps, so showing dialogs all day does not fill Qt's pixmap cache with copies.

#include "ui/auth/auth_icons.h"
#include "ui/common/back_office_icons.h"
#include "ui/common/counter_icons.h"
#include "ui/common/grid_icons.h"
#include "ui/common/turno_icons.h"

#include <QTest>
#include <functional>

using namespace orvia;

using IconMaker = std::function<QIcon(const QColor&, int)>;
Q_DECLARE_METATYPE(IconMaker)

class TestSharedIcons : public QObject {
    Q_OBJECT
private slots:
    void sameIconSamePixmaps_data() {
        QTest::addColumn<IconMaker>("make");
        QTest::newRow("grid") << IconMaker(
            [](const QColor& c, int s) { return gridIcon(GridIcon::Scanner, c, s); });
        QTest::newRow("counter") << IconMaker(
            [](const QColor& c, int s) { return counterIcon(CounterIcon::Sweep, c, s); });
        QTest::newRow("shift") << IconMaker(
            [](const QColor& c, int s) { return turnoIcon(TurnoIcon::Close, c, s); });
        QTest::newRow("back office") << IconMaker(
            [](const QColor& c, int s) { return backOfficeIcon(BackOfficeIcon::History, c, s); });
        QTest::newRow("login") << IconMaker(
            [](const QColor& c, int s) { return authIcon(AuthIcon::Lock, c, s); });
    }
    void sameIconSamePixmaps() {
        QFETCH(IconMaker, make);
        const QColor red(220, 38, 38), blue(37, 99, 235);
        const qint64 first = make(red, 20).pixmap(20).cacheKey();
        // A dialog opened again asks for the same icon: the pixmap Qt caches is the same one.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(make(red, 20).pixmap(20).cacheKey(), first);
        // Another colour or size is another icon, drawn as asked.
        QVERIFY(make(blue, 20).pixmap(20).cacheKey() != first);
        QVERIFY(make(red, 32).pixmap(32).cacheKey() != first);
        const QImage a = make(red, 20).pixmap(20).toImage(), b = make(blue, 20).pixmap(20).toImage();
        QVERIFY(a != b);
    }
};

QTEST_MAIN(TestSharedIcons)
#include "test_shared_icons.moc"
