#pragma once

// The middle of the counter: the search and scan field with the "ESCÁNER ACTIVO" badge and the count
// of products shown, over the grid of product tiles of the current category or search. A tap weighs,
// customises or adds the product.

#include "data/models/producto_model.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace orvia {

class ModalDialog;
class Navigator;
class PosViewModel;
class ProductGridView;
class ScaleReader;

class ProductGrid : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSearchHint =
        QStringLiteral("Escanear código de barras con la pistola o buscar producto...");
    static inline const QString kEmptyText =
        QStringLiteral("No se encontraron productos en esta categoría o búsqueda.");

    // The dialogs a tap opens show on the navigator's window.
    ProductGrid(PosViewModel* viewModel, Navigator& navigator, QWidget* parent = nullptr);

    // The stored column count ("grid_columns"); the width may allow fewer.
    void setGridColumns(int columns);
    int gridColumns() const;
    // The scale the weighing dialog captures from; none: the weight is typed. It must outlive the grid.
    void setScaleReader(ScaleReader* reader) { m_scaleReader = reader; }

    QLineEdit* searchField() const { return m_search; }
    // Empties the field and the search (after a code was processed).
    void clearSearch();
    ProductGridView* view() const { return m_view; }
    QLabel* countLabel() const { return m_count; }
    bool showsEmptyState() const;

signals:
    // Enter in the search field, with its trimmed, non-blank text.
    void barcodeSubmitted(const QString& code);
    // A tap on an available product, before the grid weighs, customises or adds it.
    void productTapped(const orvia::ProductoModel& producto);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    void refreshProducts();
    void refreshConfig();
    void onTapped(int row);
    void dropOpenDialog();

    QPointer<PosViewModel> m_vm;
    QPointer<Navigator> m_navigator;
    QLineEdit* m_search = nullptr;
    QLabel* m_scanIcon = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_count = nullptr;
    QStackedLayout* m_stack = nullptr;
    ProductGridView* m_view = nullptr;
    QWidget* m_empty = nullptr;
    ScaleReader* m_scaleReader = nullptr;
    QPointer<ModalDialog> m_openDialog;
};

} // namespace orvia
