/*
 * A request goes to the decoded pictures in memory, then to the raw bytes on disk, then to the
 * network, and what is fetched fills the nearer stores for the next request. NetworkImage looks in
 * memory first, so a picture already decoded appears without a loading state; otherwise it waits
 * in a coroutine. Code without such a widget calls fetch(), listens for ready() and reads the
 * result with cached(). The loader's tables have no locks and belong to its own thread. Either
 * object may be destroyed while a coroutine is suspended, so members are touched again only after
 * a QPointer check.
 */
#include "ui/common/network_image.h"

#include "data/services/bounded_download.h"
#include "data/services/bounded_picture.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>

namespace orvia {

namespace {
constexpr qint64 kDefaultMemoryBytes = 64LL * 1024 * 1024;
// No tile or side bar shows a picture larger than a screen.
constexpr int kMaxShownSide = 4096;

// QCache counts cost in whole units; kilobytes keep big pictures from overflowing it.
int imageCost(const QImage& img) {
    // A picture of 1000x1000 at four bytes a pixel costs 3906. One under a kilobyte costs 1
    // instead of 0, so tiny pictures still count against the limit.
    return std::max(1, int(img.sizeInBytes() / 1024));
}
} // namespace

// Empty bytes give a null image, which lets load() treat a missing, stale or unreadable file in
// the same way as a damaged one.
QImage decodeImage(const QByteArray& bytes, QSize decodeSize) {
    if (bytes.isEmpty())
        return {};
    // Refused from its header alone: a few bytes of PNG can announce gigabytes of pixels.
    const QSize original = BoundedPicture::announcedSize(bytes);
    if (!BoundedPicture::withinLimits(original))
        return {};
    QSize target = original;
    // A request for 200x0 becomes a box of 200x4096. With both sides at 0 the block is skipped and
    // the picture keeps its own size.
    if (decodeSize.width() > 0 || decodeSize.height() > 0) {
        // A 0 side follows the picture's proportions, up to a screen's width: a thin sliver of a
        // picture cannot grow without end along it.
        const QSize box(decodeSize.width() > 0 ? decodeSize.width() : kMaxShownSide,
                        decodeSize.height() > 0 ? decodeSize.height() : kMaxShownSide);
        target = BoundedPicture::fitWithin(original, box);
        // Never enlarge: a small picture is drawn scaled up instead.
        if (target.width() > original.width() || target.height() > original.height())
            target = original;
    }
    return BoundedPicture::decode(bytes, target);
}

// ---- NetworkImageLoader

NetworkImageLoader::NetworkImageLoader(const QString& cacheDir, QObject* parent) : QObject(parent) {
    setCacheDir(cacheDir);
    // The limit is in the kilobytes of imageCost(), so 64 MiB becomes 65536.
    m_memory.setMaxCost(int(kDefaultMemoryBytes / 1024));
}

void NetworkImageLoader::setCacheDir(const QString& dir) {
    m_cacheDir = dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                     QStringLiteral("/imagenes")
                               : dir;
    // The running total describes one folder only, so a change of folder makes the next store()
    // measure again.
    m_diskUsed = -1;
}

void NetworkImageLoader::setMemoryLimitBytes(qint64 bytes) {
    // A limit below one kilobyte still leaves one unit. Lowering the limit evicts at once, and
    // QCache refuses a picture that costs more than the whole limit.
    m_memory.setMaxCost(int(std::max<qint64>(1, bytes / 1024)));
}

void NetworkImageLoader::clearMemory() {
    m_memory.clear();
}

// The size is part of the key, so one address shown at two sizes takes two entries, and cached()
// finds a picture only with the size it was loaded at. Failures and running downloads go by
// address alone.
QString NetworkImageLoader::key(const QUrl& url, QSize size) {
    return url.toString() + QLatin1Char('#') + QString::number(size.width()) + QLatin1Char('x') +
           QString::number(size.height());
}

QString NetworkImageLoader::cacheFileFor(const QUrl& url) const {
    // Named after a hash of the address: nothing from the server ever becomes part of a path.
    const QByteArray hash =
        QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha1).toHex();
    // The file holds the bytes as downloaded, so it serves every decode size.
    return m_cacheDir + QLatin1Char('/') + QString::fromLatin1(hash);
}

QImage NetworkImageLoader::cached(const QUrl& url, QSize decodeSize) const {
    // Looking an entry up also marks it as recently used. The image is handed out as a copy
    // sharing its pixels, because the cache may delete its own object at the next insert.
    if (const QImage* img = m_memory.object(key(url, decodeSize)))
        return *img;
    return {};
}

QByteArray NetworkImageLoader::readFresh(const QString& file) const {
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    // Age runs from the last write, so reading a picture often does not prolong its stay.
    if (info.lastModified().msecsTo(QDateTime::currentDateTime()) > m_timings.maxAgeMs)
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void NetworkImageLoader::store(const QString& file, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return;
    // The bytes go to a temporary file that takes the final name in commit(), so a reader does not
    // meet half a picture. A failed write makes commit() return false, and the picture is simply
    // downloaded again another time.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(bytes);
    if (out.commit())
        trimDiskCache(bytes.size());
}

// While the total is -1 nothing is added to it, since the listing below already includes the file
// just written.
void NetworkImageLoader::trimDiskCache(qint64 added) {
    // The folder is listed once and then counted up as pictures come, not listed at every write.
    if (m_diskUsed >= 0 && (m_diskUsed += added) <= m_diskLimit)
        return;
    const QFileInfoList files =
        QDir(m_cacheDir)
            .entryInfoList(QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed); // oldest first
    qint64 used = 0;
    for (const QFileInfo& f : files)
        used += f.size();
    // Trimmed below the limit, so the next trim is many pictures away.
    const qint64 target = used > m_diskLimit ? m_diskLimit / 4 * 3 : m_diskLimit;
    for (const QFileInfo& f : files) {
        if (used <= target)
            break;
        // A file that cannot be removed stays in the total, and the loop goes on to newer ones.
        if (QFile::remove(f.filePath()))
            used -= f.size();
    }
    m_diskUsed = used;
}

// Every kind of failure comes back as an empty array. The address is taken by value because the
// coroutine can outlive the caller's argument.
QCoro::Task<QByteArray> NetworkImageLoader::download(QUrl url) {
    QPointer<NetworkImageLoader> self(this);
    const BoundedDownload::Result r =
        co_await BoundedDownload::get(&m_nam, url, {m_timings.timeoutMs, m_timings.maxBytes});
    if (!self)
        co_return QByteArray();
    if (!r.ok()) {
        qDebug().noquote() << "[NetworkImage] No se pudo descargar" << url.toString()
                           << (r.failed() ? r.error : QStringLiteral("HTTP %1").arg(r.status));
        co_return QByteArray();
    }
    co_return r.bytes;
}

QCoro::Task<QByteArray> NetworkImageLoader::bytesFor(QUrl url) {
    // One download per address, however many tiles ask for it at once.
    const QString k = url.toString();
    if (auto it = m_inflight.find(k); it != m_inflight.end()) {
        // A copy is taken because the table's entry is removed before the download completes,
        // which would leave the iterator dangling.
        const Completion<QByteArray> pending = it.value();
        co_return co_await pending;
    }
    const Completion<QByteArray> pending;
    m_inflight.insert(k, pending);
    QPointer<NetworkImageLoader> self(this);
    QByteArray bytes = co_await download(url);
    // Waiters hold their own copies of `pending`, so they are released with an empty answer even
    // though the loader and its table are gone.
    if (!self) {
        pending.complete({});
        co_return QByteArray();
    }
    // Taken out before completing, so a later request starts a new download instead of joining a
    // finished one.
    m_inflight.remove(k);
    // Only a real picture goes to the disk; an error page must not be served from the cache later.
    if (!bytes.isEmpty()) {
        QBuffer probe(&bytes);
        probe.open(QIODevice::ReadOnly);
        // This recognises the format without decoding the pixels; whether the picture really
        // decodes is found out in load().
        if (QImageReader(&probe).canRead())
            store(cacheFileFor(url), bytes);
        else
            bytes.clear();
    }
    pending.complete(bytes);
    co_return bytes;
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url, QSize decodeSize) {
    // Refused addresses, such as file: ones, give a null image and are not recorded in m_failed.
    if (!url.isValid() || url.isEmpty() ||
        !(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        co_return QImage();
    }
    const QString k = key(url, decodeSize);
    if (const QImage* img = m_memory.object(k))
        co_return *img;

    // From the disk when the file is there and readable; a damaged file is dropped and fetched again.
    const QString file = cacheFileFor(url);
    QImage img = decodeImage(readFresh(file), decodeSize);
    if (img.isNull()) {
        // This covers expired files too, so an old picture is gone even when the new download
        // fails.
        QFile::remove(file);
        QPointer<NetworkImageLoader> self(this);
        const QByteArray bytes = co_await bytesFor(url);
        if (!self)
            co_return QImage();
        img = decodeImage(bytes, decodeSize);
    }
    if (img.isNull()) {
        // Recorded without the size, so a failure at one size stops fetch() at the others as well.
        // load() itself does not consult the set: calling it directly tries again, and a success
        // clears the mark.
        m_failed.insert(url.toString());
        co_return QImage();
    }
    m_failed.remove(url.toString());
    // The cache owns the new object and may drop it straight away if it is too big, so the local
    // image is returned instead of being read back.
    m_memory.insert(k, new QImage(img), imageCost(img));
    co_return img;
}

// QCoro tasks run at once up to their first real wait, so a picture found on disk can emit ready()
// before this call returns.
void NetworkImageLoader::fetch(const QUrl& url, QSize decodeSize) {
    const QString k = key(url, decodeSize);
    if (m_memory.contains(k) || m_fetching.contains(k) || hasFailed(url))
        return;
    m_fetching.insert(k);
    // Everything is passed as a parameter, not captured: captures would die with the temporary
    // lambda while the coroutine is still suspended.
    [](QPointer<NetworkImageLoader> self, QUrl url, QSize size, QString k) -> QCoro::Task<> {
        const QImage img = co_await self->load(url, size);
        if (!self)
            co_return;
        // Cleared before the signals, so a slot may call fetch() for the same picture again.
        self->m_fetching.remove(k);
        if (img.isNull())
            emit self->failed(url, size);
        else
            emit self->ready(url, size);
    }(this, url, decodeSize, k);
}

// ---- NetworkImage

NetworkImage::NetworkImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("networkImage"));
    m_spinner = new Spinner(this, 20, Theme::Slate400, 2.5);
    m_spinner->hide();
}

// Nothing is loaded here. The loader must be set before setUrl(), which otherwise goes straight to
// Failed for a non-empty address.
void NetworkImage::setLoader(NetworkImageLoader* loader) {
    m_loader = loader;
}

// Read by setUrl() only, so a change takes effect with the next address.
void NetworkImage::setDecodeSize(QSize logical) {
    m_decodeSize = logical;
}

void NetworkImage::setFit(Fit fit) {
    m_fit = fit;
    update();
}

void NetworkImage::setOpacity(qreal opacity) {
    m_opacity = opacity;
    update();
}

void NetworkImage::setCornerRadius(int px) {
    m_radius = px;
    update();
}

void NetworkImage::setCircular(bool circular) {
    m_circular = circular;
    update();
}

void NetworkImage::setPlaceholderColor(const QColor& c) {
    m_placeholder = c;
    update();
}

void NetworkImage::setSpinnerVisible(bool visible) {
    m_spinnerVisible = visible;
    m_spinner->setVisible(visible && m_state == State::Loading);
}

void NetworkImage::setSpinnerColor(const QColor& c) {
    m_spinner->setColor(c);
}

void NetworkImage::setErrorPixmap(const QPixmap& pixmap) {
    m_errorPixmap = pixmap;
    update();
}

void NetworkImage::setFallbackImage(const QImage& image) {
    m_fallback = image;
    update();
}

// A logical 120x0 at a pixel ratio of 1.5 gives 180x0, the 0 still meaning "follow the picture".
// Only when both sides are unset does the widget's own size count.
QSize NetworkImage::physicalDecodeSize() const {
    const qreal dpr = devicePixelRatioF();
    const QSize logical = m_decodeSize.width() <= 0 && m_decodeSize.height() <= 0 ? size() : m_decodeSize;
    return {int(std::lround(std::max(0, logical.width()) * dpr)),
            int(std::lround(std::max(0, logical.height()) * dpr))};
}

void NetworkImage::setUrl(const QUrl& url) {
    // Raised before any early return, so an empty address or a memory hit also invalidates a load
    // still running.
    const quint64 generation = ++m_generation;
    m_url = url;
    m_image = QImage();
    if (url.isEmpty() || !m_loader) {
        setState(url.isEmpty() ? State::Empty : State::Failed);
        return;
    }
    const QSize size = physicalDecodeSize();
    const QImage hit = m_loader->cached(url, size);
    if (!hit.isNull()) {
        m_image = hit;
        setState(State::Ready);
        return;
    }
    setState(State::Loading);
    start(generation, url, size);
}

QCoro::Task<> NetworkImage::start(quint64 generation, QUrl url, QSize decodeSize) {
    QPointer<NetworkImage> self(this);
    QPointer<NetworkImageLoader> loader(m_loader);
    // If the loader dies during the wait, its load() yields a null image and the widget ends in
    // Failed.
    const QImage img = co_await loader->load(url, decodeSize);
    // A newer address, or a widget that is gone, drops this answer.
    if (!self || generation != m_generation)
        co_return;
    m_image = img;
    setState(img.isNull() ? State::Failed : State::Ready);
}

// The signal comes last, so listeners find the state and spinner already settled. It is emitted
// even when the state is unchanged.
void NetworkImage::setState(State s) {
    m_state = s;
    m_spinner->setVisible(m_spinnerVisible && s == State::Loading);
    placeSpinner();
    update();
    emit stateChanged(s);
}

void NetworkImage::placeSpinner() {
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

// Growing the widget does not decode again; the existing picture is scaled when painted.
void NetworkImage::resizeEvent(QResizeEvent*) {
    placeSpinner();
}

void NetworkImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    // Set before anything is drawn, so the placeholder and the error pixmap are cut to the same
    // shape as the picture.
    if (m_circular || m_radius > 0) {
        QPainterPath clip;
        if (m_circular)
            clip.addEllipse(r);
        else
            clip.addRoundedRect(r, m_radius, m_radius);
        p.setClipPath(clip);
    }

    const QImage* picture = nullptr;
    if (m_state == State::Ready)
        picture = &m_image;
    else if (m_state == State::Failed && !m_fallback.isNull())
        picture = &m_fallback;

    if (!picture) {
        if (m_placeholder.isValid())
            p.fillRect(r, m_placeholder);
        if (m_state == State::Failed && !m_errorPixmap.isNull()) {
            const QSizeF s = m_errorPixmap.deviceIndependentSize();
            p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), m_errorPixmap);
        }
        return;
    }

    const QSizeF img = picture->deviceIndependentSize();
    // A 400x200 picture in a 100x100 widget becomes 200x100 with Cover, starting at x = -50 and
    // losing both ends, and 100x50 with Contain, starting at y = 25.
    const QSizeF target =
        img.scaled(r.size(), m_fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF dest((r.width() - target.width()) / 2, (r.height() - target.height()) / 2, target.width(),
                      target.height());
    // Set this late, the opacity affects the picture or the fallback but not the placeholder or
    // the error pixmap.
    p.setOpacity(m_opacity);
    p.drawImage(dest, *picture);
}

} // namespace orvia
