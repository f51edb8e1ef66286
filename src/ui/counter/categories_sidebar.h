/*
 * Declares a flat list model, the delegate that paints its rows and the widget that joins both to
 * the view model. The model offers the current row as a check state, from which the delegate picks
 * a row's look. The widget creates model, delegate and list as its own children, while the view
 * model, the picture loader and the watched window belong to others and are held through guarded
 * pointers that turn null when their object is destroyed.
 */
#pragma once

// The category column at the left of the counter: "CATEGORÍAS" over one row per category of the
// branch's catalogue, the current one marked in the emphasis colour. A tap makes a category current.

#include "data/models/config_model.h"
#include "ui/common/network_image.h"
#include "ui/common/theme.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;
class QListView;

namespace orvia {

class PosViewModel;

class CategoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    struct Row {
        qint64 id = 0;
        QString nombre;
    };

    void setRows(QList<Row> rows);
    void setSelectedRow(int row);
    int selectedRow() const { return m_selected; }
    // Unlike data(), this does not check the range: r has to lie between 0 and rowCount() - 1.
    const Row& row(int r) const { return m_rows.at(r); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Row> m_rows;
    // -1 while no row is marked.
    int m_selected = -1;
};

class CategoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 58;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setColors(const QColor& emphasis, const QColor& text, const QColor& plate);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QColor m_emphasis = Theme::Amber;
    QColor m_text = Theme::Slate700;
    QColor m_plate = Theme::Slate200;
};

class CategoriesSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 170;
    static constexpr int kNarrowWidth = 140;
    // Narrowest window that gets the wide column: 1050 gives 170, 1049 gives 140.
    static constexpr int kWideFromWindowWidth = 1050;

    explicit CategoriesSidebar(PosViewModel* viewModel, QWidget* parent = nullptr);

    static int widthFor(int windowWidth);
    void setImageLoader(NetworkImageLoader* loader);

    QListView* list() const { return m_list; }
    CategoryListModel* categoryModel() const { return m_model; }
    QColor backgroundColor() const { return m_background; }
    QUrl backgroundUrl() const { return m_backgroundUrl; }
    bool hasBackgroundPicture() const { return !m_picture.isNull(); }

signals:
    // After the view model made it current.
    void categoriaSelected(qint64 id);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshCatalog();
    void refreshSelection();
    void fitToWindow();
    void loadPicture();
    QSize pictureDecodeSize() const;

    QPointer<PosViewModel> m_vm;
    QPointer<NetworkImageLoader> m_loader;
    QPointer<QWidget> m_watchedWindow;
    QLabel* m_heading = nullptr;
    QWidget* m_divider = nullptr;
    QListView* m_list = nullptr;
    CategoryListModel* m_model = nullptr;
    CategoryRowDelegate* m_delegate = nullptr;
    QColor m_background = Theme::Slate200;
    // Empty when there is no picture to show. A load that ends late compares its own address with
    // this one to see whether it is still wanted.
    QUrl m_backgroundUrl;
    // Null until a load succeeds; the column is then filled with m_background alone.
    QImage m_picture;
};

} // namespace orvia
