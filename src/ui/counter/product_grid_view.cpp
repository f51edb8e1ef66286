/*
 * Lays out and paints a scrolling grid of product tiles and turns mouse presses into taps with a
 * ripple. The view works out from the scroll position which rows are in sight and has the delegate
 * paint them; the delegate looks for a finished tile in its cache, and otherwise builds one from
 * the product, the configuration and a picture from the image loader. When the loader reports a
 * picture ready or failed, the signal comes back through the delegate and the tiles in sight that
 * show that address repaint. Cached tiles are keyed by product address, so they must be dropped
 * before the list or the configuration changes.
 */
#include "ui/counter/product_grid_view.h"

#include "core/config/app_config.h"
#include "ui/common/network_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <cmath>

namespace orvia {

// ---- ProductGridModel

ProductGridModel::ProductGridModel(QObject* parent) : QAbstractListModel(parent) {}

// Stores pointers, not copies, so the products must outlive their stay in this list. The reset
// signals do the rest: the view drops the painted tiles before the swap, then forgets the press
// and scrolls to the top after it.
void ProductGridModel::setProducts(const QList<const ProductoModel*>& products) {
    beginResetModel();
    m_products = products;
    endResetModel();
}

// configChanged goes out first so that the painted tiles are gone before dataChanged asks for a
// repaint; the other way round, old tiles could be copied again. An empty list has no first or
// last index to report.
void ProductGridModel::setConfig(const std::optional<ConfigModel>& config) {
    m_config = config;
    emit configChanged();
    if (!m_products.isEmpty())
        emit dataChanged(index(0), index(int(m_products.size()) - 1));
}

int ProductGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant ProductGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_products.at(index.row())->nombre;
    return {};
}

// ---- TileCache

namespace {
constexpr int kMaxTiles = 240; // about fifteen screens of tiles
constexpr std::size_t kMaxSpare = 48;
} // namespace

// A hit moves to the front of the list. Splicing relinks the node without invalidating iterators,
// so m_index stays correct. The pointer returned holds until the entry is replaced, evicted or
// cleared.
const QImage* TileCache::find(const QString& key) {
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, *it);
    return &m_lru.front().image;
}

// Sizes are compared in device pixels. A spare still holds the tile painted on it before, hence
// the transparent fill, which a new image needs too because its pixels start uninitialised.
QImage TileCache::blank(QSize pixels, qreal dpr) {
    QImage image;
    for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
        if (it->size() == pixels) {
            image = std::move(*it);
            m_spare.erase(it);
            break;
        }
    }
    if (image.isNull())
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// An entry under the same key is taken out first, so the list and the index keep one node per key.
// Eviction then works from the back until the count is within m_max.
void TileCache::insert(const QString& key, QImage tile) {
    if (const auto it = m_index.constFind(key); it != m_index.constEnd()) {
        spare(std::move((*it)->image));
        m_lru.erase(*it);
        m_index.remove(key);
    }
    m_lru.push_front({key, std::move(tile)});
    m_index.insert(key, m_lru.begin());
    while (int(m_lru.size()) > m_max) {
        // The index entry goes while the node that holds the key still exists; after pop_back the
        // key would be gone.
        m_index.remove(m_lru.back().key);
        spare(std::move(m_lru.back().image));
        m_lru.pop_back();
    }
}

void TileCache::clear() {
    for (Entry& e : m_lru)
        spare(std::move(e.image));
    m_lru.clear();
    m_index.clear();
}

// An image still shared with another holder is not kept: filling it later would copy the pixels,
// so reuse would save nothing.
void TileCache::spare(QImage image) {
    // Only the newest size is worth keeping: a resize makes every other size useless.
    if (!m_spare.empty() && m_spare.back().size() != image.size())
        m_spare.clear();
    if (m_spare.size() < kMaxSpare && image.isDetached())
        m_spare.push_back(std::move(image));
}

// ---- ProductCardDelegate

namespace {
constexpr int kScaledCacheKb = 24 * 1024;

// Cost in KB at four bytes a pixel, the unit of the cache limit above: 300 x 200 gives 240,000
// bytes, so 234. The minimum of 1 makes tiny pictures count too, and qint64 keeps the product from
// overflowing.
int costKb(const QPixmap& pm) {
    return std::max(1, int(qint64(pm.width()) * pm.height() * 4 / 1024));
}

QString scaledKey(const QUrl& url, QSize size) {
    return url.toString() + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
           QString::number(size.height());
}
} // namespace

ProductCardDelegate::ProductCardDelegate(QObject* parent)
    : QAbstractItemDelegate(parent), m_scaled(kScaledCacheKb), m_tiles(kMaxTiles) {}

// Pictures and tiles made with the previous loader are dropped with it. A failure is passed on
// just like an arrival, because the waiting tile has to change its look in both cases.
void ProductCardDelegate::setImageLoader(NetworkImageLoader* loader) {
    if (m_loader)
        disconnect(m_loader, nullptr, this, nullptr);
    m_loader = loader;
    m_scaled.clear();
    m_tiles.clear();
    if (!loader)
        return;
    connect(loader, &NetworkImageLoader::ready, this,
            [this](const QUrl& url, QSize) { emit pictureChanged(url); });
    connect(loader, &NetworkImageLoader::failed, this,
            [this](const QUrl& url, QSize) { emit pictureChanged(url); });
}

void ProductCardDelegate::setPress(const QPersistentModelIndex& index, const CardPress& press) {
    m_pressIndex = index;
    m_press = press;
}

// Tries the cheapest source first: the picture already scaled, then the loader's decoded image,
// then a known failure, and last a new fetch. Without a loader, a product with an address shows as
// failed rather than loading for ever.
CardPicture ProductCardDelegate::pictureFor(const QUrl& url, const QRectF& area, qreal dpr) const {
    if (url.isEmpty())
        return {};
    if (!m_loader)
        return {CardPicture::State::Failed, {}};
    // The decode height depends on the pixel ratio and not on the tile, so the loader is asked for
    // the same size after a resize. The target is the tile's own area in device pixels: 180 x 120
    // at a ratio of 1.5 gives 270 x 180.
    const QSize decode(0, int(std::lround(ProductCard::kDecodeHeight * dpr)));
    const QSize target(int(std::lround(area.width() * dpr)), int(std::lround(area.height() * dpr)));
    const QString key = scaledKey(url, target);
    if (const QPixmap* pm = m_scaled.object(key))
        return {CardPicture::State::Ready, *pm};
    const QImage image = m_loader->cached(url, decode);
    if (!image.isNull()) {
        // Scaled once to the tile, so a frame only copies pixels.
        const QSize size = ProductCard::pictureSizeFor(image.size(), QRectF(0, 0, 1, target.height()));
        QPixmap scaled =
            QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        scaled.setDevicePixelRatio(dpr);
        const QPixmap pm = ProductCard::composeArea(area.size(), dpr, &scaled);
        // QCache owns the pointer and may delete it at once if the cost is over its limit, so the
        // local pixmap is what gets returned.
        m_scaled.insert(key, new QPixmap(pm), costKb(pm));
        return {CardPicture::State::Ready, pm};
    }
    if (m_loader->hasFailed(url))
        return {CardPicture::State::Failed, {}};
    m_loader->fetch(url, decode);
    // A disk hit arrives inside fetch().
    const QImage now = m_loader->cached(url, decode);
    // The second call finds the decoded image and leaves through the scaling branch above.
    if (!now.isNull())
        return pictureFor(url, area, dpr);
    if (m_loader->hasFailed(url))
        return {CardPicture::State::Failed, {}};
    // Tells the view's paintEvent to keep the spinner timer running.
    m_paintedLoading = true;
    return {CardPicture::State::Loading, {}};
}

// Paints finished tiles once into an image and copies that image on later frames. The press ripple
// is drawn over the copy and stays out of the cache, as it changes from frame to frame.
void ProductCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* model = qobject_cast<const ProductGridModel*>(index.model());
    if (!model)
        return;
    const ProductoModel& producto = model->product(index.row());
    const ProductCardState state = productCardState(producto, model->config(), model->serverAddress());
    const QRect rect = option.rect;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const CardPicture picture = pictureFor(state.imagenUrl, ProductCard::pictureRect(QRectF(rect)), dpr);
    const bool pressed = m_pressIndex.isValid() && m_pressIndex == index;
    if (picture.state == CardPicture::State::Loading) {
        // The loading mark turns: painted afresh on every frame.
        ProductCard::paint(*painter, QRectF(rect), state, picture, m_spinnerAngle,
                           pressed ? &m_press : nullptr);
        return;
    }
    // The configuration is not part of the key, which is why a change of configuration has to
    // clear the tiles. The picture state is, so a tile painted as failed is not reused once its
    // picture is ready.
    const QString key = QString::number(quintptr(&producto), 16) + QLatin1Char('|') +
                        QString::number(rect.width()) + QLatin1Char('x') + QString::number(rect.height()) +
                        QLatin1Char('@') + QString::number(dpr) + QLatin1Char('|') +
                        QString::number(int(picture.state));
    if (const QImage* tile = m_tiles.find(key)) {
        painter->drawImage(rect.topLeft(), *tile);
    } else {
        // The image is sized in device pixels but painted in logical ones: a 180 x 240 tile at a
        // ratio of 1.5 gets 270 x 360 pixels.
        QImage image = m_tiles.blank((QSizeF(rect.size()) * dpr).toSize(), dpr);
        QPainter p(&image);
        ProductCard::paint(p, QRectF(QPointF(0, 0), QSizeF(rect.size())), state, picture);
        // The painter must let go of the image before it is drawn and moved into the cache.
        p.end();
        painter->drawImage(rect.topLeft(), image);
        m_tiles.insert(key, std::move(image));
    }
    if (pressed)
        ProductCard::paintPress(*painter, QRectF(rect), state, m_press);
}

// The view sets the rectangle by its own arithmetic, so the delegate has no size of its own to ask
// for.
QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return option.rect.size();
}

// ---- ProductGridView

ProductGridView::ProductGridView(QWidget* parent)
    : QAbstractItemView(parent), m_model(new ProductGridModel(this)),
      m_delegate(new ProductCardDelegate(this)) {
    setObjectName(QStringLiteral("productGridView"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QAbstractItemView { background: transparent; }"));
    // A finger drags the grid; the mouse keeps its wheel and scroll bar.
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);

    connect(m_delegate, &ProductCardDelegate::pictureChanged, this, &ProductGridView::updateRows);
    m_spinnerTimer.setInterval(m_timings.spinnerFrameMs);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        viewport()->update();
    });
    m_rippleTimer.setInterval(16);
    connect(&m_rippleTimer, &QTimer::timeout, this, &ProductGridView::stepRipple);
    connect(m_model, &ProductGridModel::configChanged, m_delegate, &ProductCardDelegate::clearTiles);
    // Cleared before the reset, since a new product could sit at the address of an old one and
    // match its key.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, m_delegate, &ProductCardDelegate::clearTiles);
    // A press refers to a row of the old list, so it is dropped; the ripple timer stops itself at
    // its next step.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_pressed = QPersistentModelIndex();
        m_delegate->clearPress();
        verticalScrollBar()->setValue(0);
    });
}

// The width sets the upper limit: 600 px allows 600 / 145 = 4 columns, so a stored 6 becomes 4. At
// 200 px the division gives 1, which is raised to 2; the limit is thus at least kMinColumns and
// the second clamp has valid bounds.
int ProductGridView::columnsFor(int width, int gridColumns) {
    const int limit = std::clamp(width / kMinTileWidth, kMinColumns, kMaxColumns);
    return std::clamp(gridColumns, kMinColumns, limit);
}

void ProductGridView::setGridColumns(int columns) {
    if (columns == m_gridColumns)
        return;
    m_gridColumns = columns;
    updateGeometries();
    viewport()->update();
}

int ProductGridView::columnCount() const {
    // The area's own width: a scroll bar coming or going must not change the column count.
    return columnsFor(contentsRect().width(), m_gridColumns);
}

// Margins and gaps come off the viewport width before it is shared out: 800 px in 4 columns gives
// (800 - 20 - 30) / 4 = 187.5. The floor of 1 keeps the divisions by tile size valid in a very
// narrow window.
QSizeF ProductGridView::tileSize() const {
    const int cols = columnCount();
    const qreal w =
        std::max<qreal>(1, (viewport()->width() - 2.0 * kMargin - (cols - 1.0) * kSpacing) / cols);
    return {w, w / ProductCard::kAspect};
}

QRectF ProductGridView::tileRect(int row) const {
    const int cols = columnCount();
    const QSizeF tile = tileSize();
    const int r = row / cols;
    const int c = row % cols;
    return QRectF(kMargin + c * (tile.width() + kSpacing), kMargin + r * (tile.height() + kSpacing),
                  tile.width(), tile.height());
}

// Rounds outwards to whole pixels, so a repaint of this rectangle covers the tile's fractional
// edges.
QRect ProductGridView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != m_model)
        return {};
    return tileRect(index.row()).translated(0, -verticalOffset()).toAlignedRect();
}

int ProductGridView::verticalOffset() const {
    return verticalScrollBar()->value();
}

// An empty list gives {0, -1}, so loops from first to last do not run. With 4 columns, a row step
// of 250, an offset of 600 and a height of 500, top is 590, the lines are 2 to 4 and the rows 8 to
// 19, capped at the last product.
std::pair<int, int> ProductGridView::visibleRows() const {
    const int count = m_model->rowCount();
    if (count == 0)
        return {0, -1};
    const int cols = columnCount();
    const qreal rowStep = tileSize().height() + kSpacing;
    const qreal top = verticalOffset() - kMargin;
    const int firstLine = std::max(0, int(std::floor(top / rowStep)));
    const int lastLine = std::max(firstLine, int(std::floor((top + viewport()->height()) / rowStep)));
    const int first = std::min(count - 1, firstLine * cols);
    const int last = std::min(count - 1, (lastLine + 1) * cols - 1);
    return {first, last};
}

// The inverse of tileRect. Negative positions are turned away first because int() truncates
// towards zero and would put the margin in column 0. With tiles 187.5 wide, x = 200 lies 190 into
// column 0, past its edge, and so hits the gap.
QModelIndex ProductGridView::indexAt(const QPoint& point) const {
    const int cols = columnCount();
    const QSizeF tile = tileSize();
    const qreal x = point.x() - kMargin;
    const qreal y = point.y() + verticalOffset() - kMargin;
    if (x < 0 || y < 0)
        return {};
    const int c = int(x / (tile.width() + kSpacing));
    const int r = int(y / (tile.height() + kSpacing));
    // The gaps between tiles belong to no tile.
    if (c >= cols || x - c * (tile.width() + kSpacing) > tile.width() ||
        y - r * (tile.height() + kSpacing) > tile.height())
        return {};
    const int row = r * cols + c;
    return row < m_model->rowCount() ? m_model->index(row) : QModelIndex();
}

void ProductGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    const QRectF r = tileRect(index.row());
    const int h = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (hint == PositionAtTop || (hint == EnsureVisible && r.top() < bar->value()))
        bar->setValue(int(r.top() - kMargin));
    else if (hint == PositionAtBottom || (hint == EnsureVisible && r.bottom() > bar->value() + h))
        bar->setValue(int(std::ceil(r.bottom() + kMargin - h)));
    else if (hint == PositionAtCenter)
        bar->setValue(int(r.center().y() - h / 2.0));
}

QModelIndex ProductGridView::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    return currentIndex();
}

// Rounds the line count up: 9 products in 4 columns make 3 lines. With tiles 240 high the content
// is 20 + 720 + 20 = 760, so a viewport of 500 scrolls from 0 to 260. Must run again whenever the
// width, column count or product count changes.
void ProductGridView::updateGeometries() {
    const int count = m_model->rowCount();
    const int cols = columnCount();
    const int lines = (count + cols - 1) / cols;
    const QSizeF tile = tileSize();
    const qreal content = lines == 0 ? 0 : 2.0 * kMargin + lines * tile.height() + (lines - 1) * kSpacing;
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(std::max(1, int(tile.height() / 4)));
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
    QAbstractItemView::updateGeometries();
}

void ProductGridView::resizeEvent(QResizeEvent* e) {
    QAbstractItemView::resizeEvent(e);
    updateGeometries();
}

void ProductGridView::paintEvent(QPaintEvent* e) {
    QPainter painter(viewport());
    const auto [first, last] = visibleRows();
    m_delegate->setSpinnerAngle(m_spinnerAngle);
    // Cleared before the tiles and read after the loop, so the flag speaks for this frame alone.
    m_delegate->resetPaintedLoading();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect dirty = e->rect();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = visualRect(index);
        if (!option.rect.intersects(dirty))
            continue;
        m_delegate->paint(&painter, option, index);
    }
    // The loading mark turns only while a tile in view is waiting for its picture.
    if (m_delegate->paintedLoading()) {
        if (!m_spinnerTimer.isActive()) {
            // Read again at each start, so a change made through timings() takes effect here.
            m_spinnerTimer.setInterval(m_timings.spinnerFrameMs);
            m_spinnerTimer.start();
        }
    } else {
        m_spinnerTimer.stop();
    }
}

// Rows out of sight need no repaint, as they look up their picture when they are next painted. The
// loop goes on after a match because several products may share an address.
void ProductGridView::updateRows(const QUrl& url) {
    const auto [first, last] = visibleRows();
    for (int row = first; row <= last; ++row) {
        const ProductoModel& p = m_model->product(row);
        if (!p.imagen || p.imagen->isEmpty())
            continue;
        if (m_model->serverAddress() && QUrl(m_model->serverAddress()->getProductoImagenUrl(p.imagen)) == url)
            viewport()->update(visualRect(m_model->index(row)));
    }
}

void ProductGridView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid() || !m_model->product(index.row()).hasStock()) {
        // An out-of-stock tile takes no tap and shows no ripple.
        m_pressed = QPersistentModelIndex();
        e->accept();
        return;
    }
    m_pressed = index;
    m_pressPos = e->position().toPoint();
    m_pressReleased = false;
    m_rippleClock.start();
    // The ripple starts from the touch point relative to the tile, with no growth yet and full
    // opacity.
    m_delegate->setPress(index, {QPointF(m_pressPos - visualRect(index).topLeft()), 0.0, 1.0});
    m_rippleTimer.start();
    viewport()->update(visualRect(index));
    e->accept();
}

void ProductGridView::mouseMoveEvent(QMouseEvent* e) {
    // A finger that slides off the tile is a drag, not a tap.
    if (m_pressed.isValid() && indexAt(e->position().toPoint()) != QModelIndex(m_pressed)) {
        // Asked for while m_pressed is still valid; afterwards the rectangle would be empty and
        // the ripple would stay on screen.
        viewport()->update(visualRect(m_pressed));
        m_pressed = QPersistentModelIndex();
        m_delegate->clearPress();
        m_rippleTimer.stop();
    }
    e->accept();
}

// m_pressed stays set after the release so that the ripple can fade out; stepRipple clears it at
// the end. The tap is emitted last, once the press state is settled.
void ProductGridView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed.isValid()) {
        e->accept();
        return;
    }
    const QModelIndex index = indexAt(e->position().toPoint());
    const bool tapped = index.isValid() && index == QModelIndex(m_pressed);
    m_pressReleased = true;
    m_releaseAtMs = m_rippleClock.elapsed();
    e->accept();
    if (tapped)
        emit productTapped(index.row());
}

// Qt delivers the second of two quick presses here instead of to mousePressEvent. Starting a press
// makes the release that follows count as a tap.
void ProductGridView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Two quick taps are two taps.
    mousePressEvent(e);
}

// Growth runs from the press and fading from the release, over half the time. With 350 ms and a
// release at 100 ms, the fade ends at 275 ms, before the ripple is fully grown. While the button
// is held, the ripple stays at full size and opacity.
void ProductGridView::stepRipple() {
    if (!m_pressed.isValid()) {
        m_rippleTimer.stop();
        m_delegate->clearPress();
        return;
    }
    const qint64 t = m_rippleClock.elapsed();
    const qreal progress = std::min<qreal>(1.0, qreal(t) / std::max(1, m_timings.rippleMs));
    qreal opacity = 1.0;
    if (m_pressReleased) {
        const qreal fade = qreal(t - m_releaseAtMs) / std::max(1, m_timings.rippleMs / 2);
        opacity = std::max<qreal>(0.0, 1.0 - fade);
    }
    // Taken before m_pressed may be cleared below, so the last repaint still wipes the ripple off
    // its tile.
    const QRect rect = visualRect(m_pressed);
    if (m_pressReleased && opacity <= 0.0) {
        m_rippleTimer.stop();
        m_delegate->clearPress();
        m_pressed = QPersistentModelIndex();
    } else {
        m_delegate->setPress(m_pressed, {QPointF(m_pressPos - rect.topLeft()), progress, opacity});
    }
    viewport()->update(rect);
}

} // namespace orvia
