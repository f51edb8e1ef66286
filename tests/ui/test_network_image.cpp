/*
 * Checks how pictures are downloaded, limited, decoded, cached and shown. A fake server gives
 * prepared replies, the loader fetches from it into a temporary folder, and the tests compare
 * picture sizes, colours, cached files and the number of requests the server saw. Loading can be
 * awaited with load or started with fetch, which reports through signals. NetworkImage sits on top
 * of the loader and turns its answers into states. Tests about the disk cache use a new loader
 * over the same folder, so that the file and not an earlier loader's memory gives the picture.
 */
#include "data/services/bounded_picture.h"
#include "fake_back_office.h"
#include "trickling_server.h"
#include "ui/common/network_image.h"
#include "ui_test_helpers.h"
#include "wait_for.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>
#include <sys/resource.h>

using namespace orvia;
using namespace orvia::test;

namespace {

// PNG loses nothing, so the tests can compare colours exactly after the picture has been sent,
// stored and decoded.
QByteArray png(QSize size, QColor color) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

Reply pngReply(QSize size, QColor color, int delayMs = 0) {
    Reply r = Reply::text(png(size, color), 200, "image/png");
    r.delayMs = delayMs;
    return r;
}

// The order of the members matters: the loader is built from the folder's path, so the folder
// comes first. Destruction runs the other way, so the loader is gone before the server and the
// folder are.
struct Fixture {
    QTemporaryDir cache;
    FakeBackOffice server;
    NetworkImageLoader loader{cache.path()};
    // A time-out no busy machine reaches; the rows about the time-out shorten it.
    Fixture() { loader.timings().timeoutMs = 60000; }
    QUrl url(const QString& path) const { return QUrl(server.baseUrl() + path); }
    int cachedFiles() const { return int(QDir(cache.path()).entryList(QDir::Files).size()); }
};

} // namespace

class NetworkImageTest : public QObject {
    Q_OBJECT
private slots:
    void decodedAtShownSize_data() {
        QTest::addColumn<QSize>("request");
        QTest::addColumn<QSize>("decoded");
        // The picture on the server is 400x200.
        QTest::newRow("height only, like a product tile") << QSize(0, 100) << QSize(200, 100);
        QTest::newRow("width only, like the sidebar") << QSize(100, 0) << QSize(100, 50);
        // The tighter side decides: 100 / 400 = 0.25 against 100 / 200 = 0.5, so the picture
        // becomes 100x50.
        QTest::newRow("box keeps proportions") << QSize(100, 100) << QSize(100, 50);
        QTest::newRow("no size: as sent") << QSize() << QSize(400, 200);
        QTest::newRow("never enlarged") << QSize(0, 800) << QSize(400, 200);
    }
    void decodedAtShownSize() {
        QFETCH(QSize, request);
        QFETCH(QSize, decoded);
        Fixture f;
        f.server.on("GET", "/img/productos/a.png", pngReply({400, 200}, Qt::red));
        const QImage img = orvia::test::waitFor(f.loader.load(f.url("/img/productos/a.png"), request));
        QCOMPARE(img.size(), decoded);
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() / 2), QColor(Qt::red));
        QCOMPARE(f.cachedFiles(), 1);
    }

    void hugePicturesRefusedOrBounded_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("request");
        // A default QSize counts as empty, which lets one column hold both the expected size and
        // the refusal.
        QTest::addColumn<QSize>("decoded"); // empty: refused
        QTest::newRow("1 x 20000 refused") << QSize(1, 20000) << QSize(0, 200) << QSize();
        // That is 64 million pixels, or 256 MB at 4 bytes a pixel, twice the growth in memory that
        // the test allows.
        QTest::newRow("8000 x 8000 refused by its pixel count")
            << QSize(8000, 8000) << QSize(200, 200) << QSize();
        QTest::newRow("1 x 5000 within the shown height") << QSize(1, 5000) << QSize(0, 200) << QSize(1, 200);
        QTest::newRow("5000 x 1 within the shown width") << QSize(5000, 1) << QSize(200, 0) << QSize(200, 1);
        // The request limits only the height, and 1 is well below 200, so nothing in it bounds the
        // width. The loader's own limit of 4096 must do that.
        QTest::newRow("5000 x 1 at a tile's height, within a screen")
            << QSize(5000, 1) << QSize(0, 200) << QSize(4096, 1);
    }
    void hugePicturesRefusedOrBounded() {
        QFETCH(QSize, picture);
        QFETCH(QSize, request);
        QFETCH(QSize, decoded);
        QByteArray bytes;
        {
            // One bit a pixel: a few kilobytes of PNG for what decodes to hundreds of megabytes.
            QImage img(picture, QImage::Format_Mono);
            img.fill(0);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(img.save(&buffer, "PNG"));
        }
        // Keeps the download itself small, so a large rise in memory would have to come from
        // decoding.
        QVERIFY(bytes.size() < 256 * 1024);
        // The system reports the highest memory use so far, a number that does not fall. Reading
        // it after the test picture was built and freed keeps that picture out of the difference.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        Fixture f;
        f.server.on("GET", "/img/productos/huge.png", Reply::text(bytes, 200, "image/png"));
        const QUrl url = f.url("/img/productos/huge.png");
        const QImage img = orvia::test::waitFor(f.loader.load(url, request));
        QCOMPARE(img.isNull(), decoded.isEmpty());
        if (!img.isNull())
            QCOMPARE(img.size(), decoded);
        QCOMPARE(f.loader.hasFailed(url), decoded.isEmpty());
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // Peak memory in kilobytes: none of these is ever decoded whole at 32 bits a pixel.
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 128 * 1024,
                 qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss)));
    }

    // The formats the back office sends are read, told by their first bytes; others are no picture.
    void onlyTheFormatsSentAreRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("decoded"); // empty: no picture
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // Gives empty bytes when Qt cannot write the format. The test body refuses empty input, so
        // a missing image plugin fails the row instead of passing as "no picture".
        const auto saved = [&picture](const char* format) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            return picture.save(&buffer, format) ? bytes : QByteArray();
        };
        for (const char* format : {"PNG", "JPEG", "BMP", "PPM", "PGM", "PBM", "XPM"})
            QTest::newRow(format) << saved(format) << QSize(40, 20);
        // One white dot: Qt writes no GIF.
        QTest::newRow("GIF") << QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=")
                             << QSize(1, 1);
        for (const char* format : {"XBM", "ICO"})
            QTest::newRow(format) << saved(format) << QSize(40, 20);
        // The signature must be at the very start. Two bytes in front are enough for the data to
        // be no picture, although a whole PNG follows.
        QTest::newRow("a PNG behind other bytes") << QByteArray("xx") + saved("PNG") << QSize();
    }
    void onlyTheFormatsSentAreRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, decoded);
        QVERIFY(!bytes.isEmpty());
        const QImage img = decodeImage(bytes, {});
        QCOMPARE(img.isNull() ? QSize() : img.size(), decoded);
        // The size read from the header alone must agree with the decoded one, because it is what
        // allows a picture to be judged before it is decoded.
        QCOMPARE(BoundedPicture::announcedSize(bytes), decoded.isEmpty() ? QSize() : decoded);
    }

    void failuresGiveNoPictureAndCacheNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("trickle"); // the body comes a byte at a time, never pausing long
        QTest::newRow("not found") << 404 << QByteArray("<html>404</html>") << 0 << false;
        QTest::newRow("server error") << 500 << QByteArray("{}") << 0 << false;
        QTest::newRow("a page that is not a picture") << 200 << QByteArray("<html>hola</html>") << 0 << false;
        QTest::newRow("empty") << 200 << QByteArray() << 0 << false;
        QTest::newRow("stalled past the time-out") << 200 << png({10, 10}, Qt::blue) << 5000 << false;
        // Data keeps arriving here, so a time-out that restarts with each byte would not end the
        // download. The limit has to cover the transfer as a whole.
        QTest::newRow("trickling past the time-out") << 200 << png({10, 10}, Qt::blue) << 0 << true;
    }
    void failuresGiveNoPictureAndCacheNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(bool, trickle);
        Fixture f;
        // Shortened to 300 ms, well below the 5000 ms delay of the stalled row. The other rows
        // keep the long limit, so their failure cannot be a time-out.
        if (delayMs > 0 || trickle)
            f.loader.timings().timeoutMs = 300;
        // The empty body is announced as a PNG with status 200, so it has to be refused for its
        // content. The HTML pages are announced as text.
        Reply r =
            Reply::text(body, status, status == 200 && !body.startsWith('<') ? "image/png" : "text/html");
        r.delayMs = delayMs;
        f.server.on("GET", "/img/x.png", r);
        TricklingServer trickling(body, "image/png", 40);
        const QUrl url = trickle ? QUrl(trickling.baseUrl() + "/img/x.png") : f.url("/img/x.png");
        const QImage img = orvia::test::waitFor(f.loader.load(url, {0, 50}));
        QVERIFY(img.isNull());
        QCOMPARE(f.cachedFiles(), 0);
        // A failure is remembered by address, which is what later stops repeated requests.
        QVERIFY(f.loader.hasFailed(url));
    }

    void refusesAddressesThatAreNotWeb_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("local file") << "file:///etc/hostname";
        QTest::newRow("no scheme") << "img/productos/a.png";
    }
    void refusesAddressesThatAreNotWeb() {
        QFETCH(QString, url);
        Fixture f;
        QVERIFY(orvia::test::waitFor(f.loader.load(QUrl(url), {})).isNull());
        // A null picture could also come from a failed download, so the request count is what
        // shows that the server was not asked.
        QCOMPARE(f.server.requests().size(), 0);
    }

    void servedFromDiskWithoutNetwork() {
        Fixture f;
        f.server.on("GET", "/img/p.png", pngReply({40, 40}, Qt::green));
        QVERIFY(!orvia::test::waitFor(f.loader.load(f.url("/img/p.png"), {0, 20})).isNull());
        QCOMPARE(f.server.countTo("/img/p.png"), 1);

        // The server now fails; a new loader over the same folder still has the picture, at any size.
        f.server.on("GET", "/img/p.png", Reply::text("gone", 404));
        NetworkImageLoader second(f.cache.path());
        const QImage img = orvia::test::waitFor(second.load(f.url("/img/p.png"), {0, 10}));
        // The first load asked for a height of 20 and this one asks for 10.
        QCOMPARE(img.size(), QSize(10, 10));
        QCOMPARE(img.pixelColor(5, 5), QColor(Qt::green));
        QCOMPARE(f.server.countTo("/img/p.png"), 1);

        // A damaged file on disk is dropped and fetched again.
        QFile file(second.cacheFileFor(f.url("/img/p.png")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("basura");
        file.close();
        f.server.on("GET", "/img/p.png", pngReply({40, 40}, Qt::yellow));
        NetworkImageLoader third(f.cache.path());
        QCOMPARE(orvia::test::waitFor(third.load(f.url("/img/p.png"), {})).pixelColor(1, 1),
                 QColor(Qt::yellow));
        // Exactly one request more: the damaged file led to a single new download.
        QCOMPARE(f.server.countTo("/img/p.png"), 2);
    }

    // The disk cache stays within its size: the oldest files go first, the newest picture stays.
    void diskCacheTrimmedOldestFirst() {
        Fixture f;
        // The three old files hold 3 x 40 = 120 KiB against a limit of 100 KiB, so the folder is
        // already too full before the new picture is stored.
        f.loader.setDiskLimitBytes(100 * 1024);
        const QDateTime now = QDateTime::currentDateTime();
        QStringList old;
        for (int age = 3; age >= 1; --age) {
            const QString path = f.cache.filePath(QStringLiteral("antigua-%1").arg(age));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(40 * 1024, 'p'));
            // The files are written within moments of each other, so their ages are set by hand.
            // The list starts with the one that is three days old.
            QVERIFY(file.setFileTime(now.addDays(-age), QFileDevice::FileModificationTime));
            old << path;
        }
        f.server.on("GET", "/img/nueva.png", pngReply({40, 40}, Qt::blue));
        QVERIFY(!orvia::test::waitFor(f.loader.load(f.url("/img/nueva.png"), {})).isNull());
        QVERIFY(!QFile::exists(old.at(0)));
        // Without the oldest file 80 KiB are left, and the tiny new picture would fit within the
        // limit. The second oldest is expected to go as well, so trimming continues to some point
        // below the limit.
        QVERIFY(!QFile::exists(old.at(1)));
        QVERIFY(QFile::exists(old.at(2)));
        QVERIFY(QFile::exists(f.loader.cacheFileFor(f.url("/img/nueva.png"))));

        // Picture after picture, the folder never grows past the limit.
        for (int i = 0; i < 12; ++i) {
            // A plain colour would compress to almost nothing. This pattern changes from pixel to
            // pixel and with i, which gives larger files that differ from one another.
            QImage noise(64, 64, QImage::Format_ARGB32);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    noise.setPixel(
                        x, y, qRgba((x * 37 + i * 11) % 256, (y * 53 + i) % 256, (x * y + i * 7) % 256, 255));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            noise.save(&buffer, "PNG");
            const QString path = QStringLiteral("/img/ruido-%1.png").arg(i);
            f.server.on("GET", path, Reply::text(bytes, 200, "image/png"));
            QVERIFY(!orvia::test::waitFor(f.loader.load(f.url(path), {})).isNull());
            qint64 used = 0;
            for (const QFileInfo& info : QDir(f.cache.path()).entryInfoList(QDir::Files))
                used += info.size();
            // Measured after each picture and not just at the end, so a passing overshoot is
            // caught too. The newest file must still be there each time.
            QVERIFY2(used <= 100 * 1024, qPrintable(QString::number(used)));
            QVERIFY(QFile::exists(f.loader.cacheFileFor(f.url(path))));
        }
    }

    void oneDownloadForManyTiles() {
        Fixture f;
        // The 50 ms delay keeps the download running while the other requests come in.
        f.server.on("GET", "/img/shared.png", pngReply({30, 30}, Qt::cyan, 50));
        QSignalSpy ready(&f.loader, &NetworkImageLoader::ready);
        for (int i = 0; i < 5; ++i)
            f.loader.fetch(f.url("/img/shared.png"), {0, 15});
        f.loader.fetch(f.url("/img/shared.png"), {0, 30}); // another size, same download
        // Six requests give two signals, one for each size and not one for each caller.
        QTRY_COMPARE(ready.size(), 2);
        QCOMPARE(f.server.countTo("/img/shared.png"), 1);
        QCOMPARE(f.loader.cached(f.url("/img/shared.png"), {0, 15}).size(), QSize(15, 15));
        QCOMPARE(f.loader.cached(f.url("/img/shared.png"), {0, 30}).size(), QSize(30, 30));

        // A picture that failed is not asked again by tiles repainting.
        f.server.on("GET", "/img/bad.png", Reply::text("x", 404));
        QSignalSpy failed(&f.loader, &NetworkImageLoader::failed);
        f.loader.fetch(f.url("/img/bad.png"), {});
        QTRY_COMPARE(failed.size(), 1);
        // This second request must end without a download, so there is no signal to wait for. The
        // events are processed once and the server's count has to stay at 1.
        f.loader.fetch(f.url("/img/bad.png"), {});
        QCoreApplication::processEvents();
        QCOMPARE(f.server.countTo("/img/bad.png"), 1);
    }

    void widgetStates() {
        Fixture f;
        f.server.on("GET", "/img/slow.png", pngReply({20, 20}, Qt::red, 150));
        f.server.on("GET", "/img/missing.png", Reply::text("no", 404));
        NetworkImage w;
        w.setLoader(&f.loader);
        w.resize(100, 100);
        w.setPlaceholderColor(QColor(0xF1, 0xF5, 0xF9));
        // The widget must be on show, because a child of a hidden window does not count as visible
        // and the spinner check would fail.
        w.show();

        w.setUrl(f.url("/img/slow.png"));
        QCOMPARE(w.state(), NetworkImage::State::Loading);
        QVERIFY(w.findChild<QWidget*>("spinner")->isVisible());
        QTRY_COMPARE(w.state(), NetworkImage::State::Ready);
        QVERIFY(!w.findChild<QWidget*>("spinner")->isVisible());
        // The 20x20 picture is drawn into a 100x100 widget, and the middle pixel lies inside it
        // wherever the edges fall.
        QCOMPARE(w.grab().toImage().pixelColor(50, 50), QColor(Qt::red));

        // Failure: the fallback picture takes the place.
        QImage fallback(10, 10, QImage::Format_ARGB32);
        fallback.fill(Qt::darkBlue);
        w.setFallbackImage(fallback);
        w.setUrl(f.url("/img/missing.png"));
        QTRY_COMPARE(w.state(), NetworkImage::State::Failed);
        QCOMPARE(w.grab().toImage().pixelColor(50, 50), QColor(Qt::darkBlue));

        // An empty address takes the widget out of the failed state, so no picture and a broken
        // picture stay distinct.
        w.setUrl(QUrl());
        QCOMPARE(w.state(), NetworkImage::State::Empty);
    }

    void lateAnswerForOldAddressIsDropped() {
        Fixture f;
        f.server.on("GET", "/img/old.png", pngReply({20, 20}, Qt::red, 200));
        f.server.on("GET", "/img/new.png", pngReply({20, 20}, Qt::green));
        NetworkImage w;
        w.setLoader(&f.loader);
        w.resize(40, 40);
        w.show();
        // The old picture takes 200 ms and the new one comes without delay, so the answers arrive
        // in the opposite order to the requests.
        w.setUrl(f.url("/img/old.png"));
        w.setUrl(f.url("/img/new.png"));
        QTRY_COMPARE(w.state(), NetworkImage::State::Ready);
        // Let the old answer arrive, then check it changed nothing.
        QVERIFY(!orvia::test::waitFor(f.loader.load(f.url("/img/old.png"), w.size())).isNull());
        QCoreApplication::processEvents();
        QCOMPARE(w.url(), f.url("/img/new.png"));
        QCOMPARE(w.image().pixelColor(5, 5), QColor(Qt::green));

        // A widget deleted while its picture loads takes no answer.
        auto* gone = new NetworkImage;
        gone->setLoader(&f.loader);
        f.server.on("GET", "/img/late.png", pngReply({20, 20}, Qt::red, 100));
        gone->setUrl(f.url("/img/late.png"));
        // The download goes on in the loader after the widget is gone. Waiting for the same
        // address below makes sure the answer arrives while the test is still running, so a call
        // into the deleted widget would show up here.
        delete gone;
        QVERIFY(!orvia::test::waitFor(f.loader.load(f.url("/img/late.png"), {})).isNull());
    }
};

QTEST_MAIN(NetworkImageTest)
#include "test_network_image.moc"
