/*
 * Fills, styles and paints a column of category rows over an optional background picture. A
 * catalogue change rebuilds the colours, the picture address and the rows in refreshCatalog, which
 * then restores the mark through refreshSelection; a plain view model change runs refreshSelection
 * alone. A tap goes the other way: the click handler hands the row number to the view model and
 * leaves the mark to refreshSelection. The window's resizes reach the column through an event
 * filter and set its width, and a new width loads the picture again at the matching size.
 */
#include "ui/counter/categories_sidebar.h"

#include "core/config/app_config.h"
#include "ui/common/grid_icons.h"
#include "ui/common/network_image.h"
#include "ui/common/number_text.h"
#include "ui/common/plain_label.h"
#include "ui/common/theme.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScroller>
#include <QVBoxLayout>
#include <cmath>

namespace orvia {

// ---- CategoryListModel

void CategoryListModel::setRows(QList<Row> rows) {
    // The mark is dropped with the old rows, since its number could point at another category in
    // the new list. The caller has to set it again, as refreshCatalog does through
    // refreshSelection.
    beginResetModel();
    m_rows = std::move(rows);
    m_selected = -1;
    endResetModel();
}

void CategoryListModel::setSelectedRow(int row) {
    if (row == m_selected)
        return;
    const int old = m_selected;
    // Stored before the signals go out, because a view answering dataChanged reads the check state
    // back through data(). Only the row losing the mark and the one gaining it are redrawn; -1
    // stands for no row and is skipped by the range checks.
    m_selected = row;
    if (old >= 0 && old < m_rows.size())
        emit dataChanged(index(old), index(old));
    if (row >= 0 && row < m_rows.size())
        emit dataChanged(index(row), index(row));
}

int CategoryListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_rows.at(index.row()).nombre.toUpper();
    case Qt::UserRole:
        return m_rows.at(index.row()).id;
    // Carries the current category to the delegate; the view's own selection is switched off in
    // the sidebar's constructor.
    case Qt::CheckStateRole:
        return index.row() == m_selected ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// ---- CategoryRowDelegate

void CategoryRowDelegate::setColors(const QColor& emphasis, const QColor& text, const QColor& plate) {
    // Does not repaint by itself. refreshCatalog calls it ahead of setRows, whose model reset
    // redraws the rows in the new colours.
    m_emphasis = emphasis;
    m_text = text;
    m_plate = plate;
}

QSize CategoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void CategoryRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const bool selected = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Leaves a gap around each row: of the 58 px height, 52 are left for the marked box and, after
    // the text margins below, 44 for the name.
    const QRectF row = QRectF(option.rect).adjusted(8, 3, -8, -3);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QColor fill = m_emphasis;
        fill.setAlphaF(0.18f);
        // The side bar's own colour under the tint keeps the name readable over its picture.
        p->setPen(Qt::NoPen);
        p->setBrush(m_plate);
        // Half the 1.5 px pen lies outside the path, so the inset of 0.75 keeps the whole outline
        // inside the row.
        p->drawRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        p->setBrush(fill);
        p->setPen(QPen(m_emphasis, 1.5));
        p->drawRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
    // The name gives up the chevron's width only on the marked row. Its right edge then lies 28 px
    // from the row's edge, and the chevron spans 26 to 8 px from it, which leaves 2 px between
    // them.
    const int chevron = selected ? 18 : 0;
    const QRect textRect = row.adjusted(12, 4, -10 - chevron, -4).toRect();
    p->setPen(selected ? m_emphasis : m_text);
    // 16 px display font, down to 13 px, two lines at most; digits in the number face, as the display
    // face's "1" reads as an "I".
    NumberText::drawFitted(p, textRect, index.data(Qt::DisplayRole).toString(), Theme::displayFont(16), 16,
                           13, 2, Qt::AlignLeft | Qt::AlignVCenter);
    if (selected)
        paintGridIcon(*p, GridIcon::ChevronRight,
                      QRectF(row.right() - 8 - chevron, row.center().y() - chevron / 2.0, chevron, chevron),
                      m_emphasis);
    p->restore();
}

// ---- CategoriesSidebar

CategoriesSidebar::CategoriesSidebar(PosViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_vm(viewModel) {
    setObjectName(QStringLiteral("categoriesSidebar"));
    setFixedWidth(kWideWidth);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 14, 0, 8);
    col->setSpacing(8);
    m_heading = new PlainLabel(QStringLiteral("CATEGORÍAS"), this);
    m_heading->setObjectName(QStringLiteral("categoriesHeading"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setFont(Theme::displayFont(20, 1));
    col->addWidget(m_heading);
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    col->addWidget(m_divider);

    m_model = new CategoryListModel(this);
    m_delegate = new CategoryRowDelegate(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("categoriesList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    QScroller::grabGesture(m_list->viewport(), QScroller::TouchGesture);
    col->addWidget(m_list, 1);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!m_vm || !index.isValid())
            return;
        // Copied before the call below: should selecting make the view model announce a new
        // catalogue, refreshCatalog replaces the rows and this index no longer stands for the
        // tapped one.
        const qint64 id = m_model->row(index.row()).id;
        // The row number is what the view model gets, so the rows have to keep the order of
        // categorias() in which refreshCatalog adds them.
        m_vm->selectCategory(index.row());
        emit categoriaSelected(id);
    });
    if (m_vm) {
        connect(m_vm, &PosViewModel::catalogChanged, this, &CategoriesSidebar::refreshCatalog);
        connect(m_vm, &PosViewModel::changed, this, &CategoriesSidebar::refreshSelection);
    }
    // Comes last because it uses the heading, divider, model and delegate created above. Without a
    // view model it still sets the theme's colours and an empty list.
    refreshCatalog();
}

int CategoriesSidebar::widthFor(int windowWidth) {
    return windowWidth >= kWideFromWindowWidth ? kWideWidth : kNarrowWidth;
}

void CategoriesSidebar::setImageLoader(NetworkImageLoader* loader) {
    if (m_loader)
        disconnect(m_loader, nullptr, this, nullptr);
    m_loader = loader;
    m_picture = QImage();
    loadPicture();
}

void CategoriesSidebar::refreshCatalog() {
    const std::optional<ConfigModel>* config = m_vm ? &m_vm->config() : nullptr;
    // True only with a view model present, so the branch below may use m_vm unchecked. Otherwise
    // the theme defaults stay and the address is empty, which means no picture.
    const bool hasConfig = config && config->has_value();
    QColor emphasis = Theme::Amber;
    QColor rowText = Theme::Slate700;
    QColor heading = Theme::Slate800;
    m_background = Theme::Slate200;
    m_backgroundUrl = QUrl();
    if (hasConfig) {
        const ConfigModel& c = **config;
        emphasis = c.emphasisColor();
        rowText = c.mainTextColor();
        heading = c.mainTextColor();
        m_background = c.leftBarColor();
        if (c.leftBarBackgroundImage && !c.leftBarBackgroundImage->isEmpty())
            m_backgroundUrl = QUrl(m_vm->serverAddress().getLeftBarBgUrl(*c.leftBarBackgroundImage));
    }
    m_delegate->setColors(emphasis, rowText, m_background);
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(heading)));
    QColor line = heading;
    line.setAlphaF(0.15f);
    m_divider->setStyleSheet(QStringLiteral("background: %1; margin: 0 16px;").arg(Theme::rgba(line)));

    QList<CategoryListModel::Row> rows;
    if (m_vm)
        for (const CategoriaModel& c : m_vm->categorias())
            rows.append({c.id, c.nombre});
    m_model->setRows(std::move(rows));
    // The old picture may belong to another address. loadPicture puts one back at once when it is
    // cached, or later when the load ends; until then the plain colour shows.
    m_picture = QImage();
    loadPicture();
    refreshSelection();
    update();
}

void CategoriesSidebar::refreshSelection() {
    // Marked by id, so an equal category of a reloaded catalogue stays marked.
    int selected = -1;
    if (m_vm) {
        if (const CategoriaModel* c = m_vm->categoriaSeleccionada()) {
            for (int r = 0; r < m_model->rowCount(); ++r)
                if (m_model->row(r).id == c->id) {
                    selected = r;
                    break;
                }
        }
    }
    m_model->setSelectedRow(selected);
}

QSize CategoriesSidebar::pictureDecodeSize() const {
    // Device pixels, so the picture stays sharp on scaled screens: a 170 px column at a ratio of
    // 1.5 asks for 255. The height is passed as 0, and resizeEvent compares widths only.
    return {int(std::lround(width() * devicePixelRatioF())), 0};
}

void CategoriesSidebar::loadPicture() {
    if (m_backgroundUrl.isEmpty() || !m_loader)
        return;
    const QUrl url = m_backgroundUrl;
    const QSize size = pictureDecodeSize();
    const QImage hit = m_loader->cached(url, size);
    if (!hit.isNull()) {
        m_picture = hit;
        update();
        return;
    }
    QPointer<CategoriesSidebar> self(this);
    // Everything the coroutine needs is passed as a parameter, which is copied into its frame.
    // Captures would live in the temporary lambda, which is gone once the load suspends. The
    // guarded pointer tells afterwards whether the sidebar still exists.
    [](QPointer<CategoriesSidebar> self, QPointer<NetworkImageLoader> loader, QUrl url,
       QSize size) -> QCoro::Task<> {
        const QImage img = co_await loader->load(url, size);
        // A failed picture leaves the colour alone; a newer address or size drops this one.
        if (!self || img.isNull() || self->m_backgroundUrl != url || self->pictureDecodeSize() != size)
            co_return;
        self->m_picture = img;
        self->update();
    }(self, m_loader, url, size);
}

void CategoriesSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    if (!m_picture.isNull()) {
        // Covers the whole column, centred, cut at the sides it overflows.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF img = m_picture.deviceIndependentSize();
        // One side fits and the other may overflow: a 400 x 800 picture in a 170 x 700 column
        // becomes 350 x 700 and starts at x = -90, losing 90 px left and right.
        const QSizeF target = img.scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((width() - target.width()) / 2, (height() - target.height()) / 2, target.width(),
                           target.height()),
                    m_picture);
    }
}

void CategoriesSidebar::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The sidebar can be shown again inside another window, so the filter moves from the old one
    // to the new.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // Catches up with any size the window took before the filter was in place.
    fitToWindow();
}

void CategoriesSidebar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The picture is decoded at the column's width.
    if (!m_backgroundUrl.isEmpty() &&
        (m_picture.isNull() || m_picture.width() != pictureDecodeSize().width()))
        loadPicture();
}

bool CategoriesSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        fitToWindow();
    // The event is only observed and goes on to the window as usual.
    return QWidget::eventFilter(watched, event);
}

void CategoriesSidebar::fitToWindow() {
    // As a window of its own the column would measure itself: 170 is below 1050, so it would
    // shrink to 140.
    if (QWidget* w = window(); w && w != this)
        setFixedWidth(widthFor(w->width()));
}

} // namespace orvia
