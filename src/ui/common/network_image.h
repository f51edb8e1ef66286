#pragma once

// Pictures from the server: downloaded once into a disk cache, decoded at the size they are shown,
// and kept decoded in a small memory cache so a grid of thousands of products stays light.

#include "viewmodels/common/completion.h"

#include <QCache>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace orvia {

class Spinner;

class NetworkImageLoader : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int timeoutMs = 4000;                      // a picture that takes longer counts as failed
        qint64 maxBytes = 16LL * 1024 * 1024;      // a larger answer is no picture we show
        qint64 maxAgeMs = 30LL * 24 * 3600 * 1000; // a cached file older than this is fetched again
    };

    // An empty cacheDir means the user's cache location.
    explicit NetworkImageLoader(const QString& cacheDir = {}, QObject* parent = nullptr);

    void setCacheDir(const QString& dir);
    QString cacheDir() const { return m_cacheDir; }
    Timings& timings() { return m_timings; }
    void setMemoryLimitBytes(qint64 bytes);
    // The disk cache is kept within this size, the oldest pictures going first.
    void setDiskLimitBytes(qint64 bytes) { m_diskLimit = bytes; }

    // The picture decoded to fit decodeSize in physical pixels (a 0 side follows the picture's
    // proportions; an empty size keeps the picture's own size; never enlarged). A null image when it
    // cannot be fetched or decoded.
    QCoro::Task<QImage> load(QUrl url, QSize decodeSize = {});

    // From the memory cache only; a null image when it is not there yet.
    QImage cached(const QUrl& url, QSize decodeSize = {}) const;
    // Starts a load without waiting; ready() or failed() tells the outcome. A picture that already
    // failed is not asked again until forgetFailures().
    void fetch(const QUrl& url, QSize decodeSize = {});
    bool hasFailed(const QUrl& url) const { return m_failed.contains(url.toString()); }
    void forgetFailures() { m_failed.clear(); }
    void clearMemory();

    QString cacheFileFor(const QUrl& url) const;

signals:
    void ready(const QUrl& url, QSize decodeSize);
    void failed(const QUrl& url, QSize decodeSize);

private:
    QCoro::Task<QByteArray> bytesFor(QUrl url);
    QCoro::Task<QByteArray> download(QUrl url);
    static QString key(const QUrl& url, QSize size);
    QByteArray readFresh(const QString& file) const;
    void store(const QString& file, const QByteArray& bytes);
    void trimDiskCache(qint64 added);

    QString m_cacheDir;
    qint64 m_diskLimit = 512LL * 1024 * 1024;
    qint64 m_diskUsed = -1; // what the folder holds, as far as this loader knows; -1 until measured
    Timings m_timings;
    QNetworkAccessManager m_nam;
    QCache<QString, QImage> m_memory;
    QHash<QString, Completion<QByteArray>> m_inflight;
    QSet<QString> m_fetching;
    QSet<QString> m_failed;
};

// Decodes a picture at the given size; the null image when the bytes are not a picture.
QImage decodeImage(const QByteArray& bytes, QSize decodeSize);

class NetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Ready, Failed };
    enum class Fit { Contain, Cover };

    // Shows nothing until it is given a loader.
    explicit NetworkImage(QWidget* parent = nullptr);

    // A new address drops whatever an earlier one still delivers.
    void setUrl(const QUrl& url);
    QUrl url() const { return m_url; }
    // Size to decode at, in logical pixels (multiplied by the device pixel ratio); 0 sides follow
    // the picture. An empty size decodes at the widget's size when the load starts.
    void setDecodeSize(QSize logical);
    void setLoader(NetworkImageLoader* loader);

    void setFit(Fit fit);
    void setOpacity(qreal opacity);
    void setCornerRadius(int px);
    void setCircular(bool circular);
    // Background drawn while loading and on failure (invalid: none).
    void setPlaceholderColor(const QColor& c);
    void setSpinnerVisible(bool visible);
    void setSpinnerColor(const QColor& c);
    // Shown centred when the picture fails; a null pixmap shows nothing over the placeholder colour.
    void setErrorPixmap(const QPixmap& pixmap);
    // Shown in place of a failed picture, fitted like the picture itself (a fallback logo).
    void setFallbackImage(const QImage& image);

    State state() const { return m_state; }
    QImage image() const { return m_image; }

    QSize sizeHint() const override { return {120, 120}; }

signals:
    void stateChanged(orvia::NetworkImage::State state);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<> start(quint64 generation, QUrl url, QSize decodeSize);
    void setState(State s);
    QSize physicalDecodeSize() const;
    void placeSpinner();

    QPointer<NetworkImageLoader> m_loader;
    QUrl m_url;
    QSize m_decodeSize;
    quint64 m_generation = 0;
    State m_state = State::Empty;
    QImage m_image;
    QImage m_fallback;
    QPixmap m_errorPixmap;
    Fit m_fit = Fit::Contain;
    qreal m_opacity = 1.0;
    int m_radius = 0;
    bool m_circular = false;
    QColor m_placeholder;
    bool m_spinnerVisible = true;
    Spinner* m_spinner;
};

} // namespace orvia
