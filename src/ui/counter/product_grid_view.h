#pragma once

// The product grid as model and view: one list model over the products shown, a view that lays the
// tiles out by arithmetic (so a list of 50,000 costs no more than one of 50), and a delegate that
// paints each tile and fetches its picture when the tile first comes into view.

#include "data/models/config_model.h"
#include "data/models/producto_model.h"
#include "ui/common/network_image.h"
#include "ui/counter/product_card.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QCache>
#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <list>
#include <optional>
#include <vector>

namespace orvia {

class AppConfig;

// Painted tiles by key, the least recently used dropped first. The pictures of dropped tiles are kept
// for the next tiles of the same size, so scrolling through new products allocates nothing.
class TileCache {
public:
    explicit TileCache(int maxTiles) : m_max(maxTiles) {}

    const QImage* find(const QString& key);
    // A blank picture of this size, reused when one is spare.
    QImage blank(QSize pixels, qreal dpr);
    void insert(const QString& key, QImage tile);
    void clear();
    int size() const { return int(m_index.size()); }

private:
    struct Entry {
        QString key;
        QImage image;
    };
    void spare(QImage image);

    int m_max;
    std::list<Entry> m_lru; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
    std::vector<QImage> m_spare;
};

class ProductGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ProductGridModel(QObject* parent = nullptr);

    // The products shown, owned by the catalogue they point into; a new list starts the view afresh.
    void setProducts(const QList<const ProductoModel*>& products);
    const QList<const ProductoModel*>& products() const { return m_products; }
    const ProductoModel& product(int row) const { return *m_products.at(row); }

    void setConfig(const std::optional<ConfigModel>& config);
    const ConfigModel* config() const { return m_config ? &*m_config : nullptr; }
    // Where the products' pictures are fetched from; none shows no pictures.
    void setServerAddress(const AppConfig* address) { m_serverAddress = address; }
    const AppConfig* serverAddress() const { return m_serverAddress; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    void configChanged();

private:
    QList<const ProductoModel*> m_products;
    std::optional<ConfigModel> m_config;
    const AppConfig* m_serverAddress = nullptr;
};

class ProductCardDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit ProductCardDelegate(QObject* parent = nullptr);

    void setImageLoader(NetworkImageLoader* loader);
    NetworkImageLoader* imageLoader() const { return m_loader; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Set by the view while it paints.
    void setSpinnerAngle(int degrees) { m_spinnerAngle = degrees; }
    void setPress(const QPersistentModelIndex& index, const CardPress& press);
    void clearPress() { m_pressIndex = QPersistentModelIndex(); }
    // Whether the last paint drew a tile whose picture is still on its way.
    bool paintedLoading() const { return m_paintedLoading; }
    void resetPaintedLoading() const { m_paintedLoading = false; }

    // The picture of a tile at this size, fetched when it is not there yet.
    CardPicture pictureFor(const QUrl& url, const QRectF& area, qreal dpr) const;
    // Forgets the painted tiles (another list, another configuration).
    void clearTiles() { m_tiles.clear(); }

signals:
    // A picture arrived or failed: the tiles that show it repaint.
    void pictureChanged(const QUrl& url);

private:
    QPointer<NetworkImageLoader> m_loader;
    mutable QCache<QString, QPixmap> m_scaled; // pictures scaled to their tile, by address and size
    // Tiles painted once and copied on every later frame: a frame of tiles seen before costs a copy
    // per tile. Keyed by the product, the size and the picture's state.
    mutable TileCache m_tiles;
    mutable bool m_paintedLoading = false;
    int m_spinnerAngle = 0;
    QPersistentModelIndex m_pressIndex;
    CardPress m_press;
};

class ProductGridView : public QAbstractItemView {
    Q_OBJECT
public:
    struct Timings {
        int spinnerFrameMs = 80; // turn of the loading mark
        int rippleMs = 350;      // growth of the tap ripple
    };
    static constexpr int kMargin = 10;
    static constexpr int kSpacing = 10;
    static constexpr int kMinTileWidth = 145; // one column per 145 px of width
    static constexpr int kMinColumns = 2;
    static constexpr int kMaxColumns = 6;

    explicit ProductGridView(QWidget* parent = nullptr);

    Timings& timings() { return m_timings; }

    // The stored column count; the width may allow fewer (2 to 6 from floor(width / 145)).
    void setGridColumns(int columns);
    int gridColumns() const { return m_gridColumns; }
    static int columnsFor(int width, int gridColumns);
    int columnCount() const;
    QSizeF tileSize() const;

    ProductGridModel* gridModel() const { return m_model; }
    ProductCardDelegate* cardDelegate() const { return m_delegate; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // Rows with at least one pixel in view.
    std::pair<int, int> visibleRows() const;

signals:
    // A tap on an available product (taps on an out-of-stock tile do nothing).
    void productTapped(int row);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QRectF tileRect(int row) const; // in content coordinates
    void updateRows(const QUrl& url);
    void stepRipple();

    ProductGridModel* m_model;
    ProductCardDelegate* m_delegate;
    Timings m_timings;
    int m_gridColumns = 4;
    int m_spinnerAngle = 0;
    QTimer m_spinnerTimer;
    QTimer m_rippleTimer;
    QElapsedTimer m_rippleClock;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    bool m_pressReleased = false;
    qint64 m_releaseAtMs = 0;
};

} // namespace orvia
