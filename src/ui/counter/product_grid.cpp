/*
 * Shows the counter's product tiles under a search row and turns a tap on a tile into a cart line.
 * The view model supplies products and configuration; its signals trigger refreshProducts() and
 * refreshConfig(), which push the new data into the tile view's model and swap in a message when
 * the list is empty. A tap goes to the weighing dialog, to the options dialog or straight to the
 * cart. Dialog answers arrive later, so each is tied to the branch it was opened for and dropped
 * if that has changed.
 */
#include "ui/counter/product_grid.h"

#include "ui/common/grid_icons.h"
#include "ui/common/navigator.h"
#include "ui/common/number_text.h"
#include "ui/common/plain_label.h"
#include "ui/common/theme.h"
#include "ui/counter/product_customization_dialog.h"
#include "ui/counter/product_grid_view.h"
#include "ui/counter/weighing_dialog.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {
const QColor kBadgeGreen = Theme::ForestGreen;

// The green "scanner on" mark beside the search field.
QFrame* scannerBadge(QWidget* header) {
    auto* badge = new QFrame(header);
    badge->setObjectName(QStringLiteral("scannerBadge"));
    // Selecting by object name keeps the border off the two labels inside, which are QFrames too.
    badge->setStyleSheet(QStringLiteral("QFrame#scannerBadge { background: %1; border: 1px solid %2;"
                                        " border-radius: 12px; }")
                             .arg(Theme::rgba(Theme::Green100), Theme::rgba(Theme::Green300)));
    badge->setMinimumHeight(Theme::MinTouch);
    auto* b = new QHBoxLayout(badge);
    b->setContentsMargins(12, 0, 14, 0);
    b->setSpacing(6);
    auto* badgeIcon = new PlainLabel(badge);
    badgeIcon->setPixmap(gridIcon(GridIcon::Scanner, kBadgeGreen, 20).pixmap(20, 20));
    badgeIcon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto* badgeText = new PlainLabel(QStringLiteral("ESCÁNER ACTIVO"), badge);
    badgeText->setObjectName(QStringLiteral("scannerBadgeText"));
    badgeText->setFont(Theme::textFont(12, QFont::Bold));
    badgeText->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(Theme::rgba(kBadgeGreen)));
    b->addWidget(badgeIcon);
    b->addWidget(badgeText);
    return badge;
}

} // namespace

// viewModel may be null: the grid then stays on its empty message and ignores taps. The header is
// built first because refreshProducts() writes to the count label it creates.
ProductGrid::ProductGrid(PosViewModel* viewModel, Navigator& navigator, QWidget* parent)
    : QWidget(parent), m_vm(viewModel), m_navigator(&navigator) {
    setObjectName(QStringLiteral("productGrid"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildHeader());

    auto* area = new QWidget(this);
    m_stack = new QStackedLayout(area);
    m_view = new ProductGridView(area);
    // Passes a pointer to the view model's own address instead of a copy made here.
    if (m_vm)
        m_view->gridModel()->setServerAddress(&m_vm->serverAddress());
    m_stack->addWidget(m_view);
    m_empty = new QWidget(area);
    m_empty->setObjectName(QStringLiteral("productGridEmpty"));
    auto* emptyCol = new QVBoxLayout(m_empty);
    // This stretch and the one at the end share the spare height, which centres the icon and text
    // vertically.
    emptyCol->addStretch(1);
    auto* icon = new PlainLabel(m_empty);
    icon->setPixmap(gridIcon(GridIcon::Box, Theme::Slate400, 72).pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);
    auto* text = new PlainLabel(kEmptyText, m_empty);
    text->setObjectName(QStringLiteral("productGridEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(Theme::textFont(16, QFont::DemiBold));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    emptyCol->addWidget(icon);
    emptyCol->addSpacing(12);
    emptyCol->addWidget(text);
    emptyCol->addStretch(1);
    m_stack->addWidget(m_empty);
    col->addWidget(area, 1);

    connect(m_view, &ProductGridView::productTapped, this, &ProductGrid::onTapped);
    if (m_vm) {
        connect(m_vm, &PosViewModel::productosFiltradosChanged, this, &ProductGrid::refreshProducts);
        // A new catalogue may come with a new configuration, so both are pushed again, the
        // configuration before the products, in the same order as at construction.
        connect(m_vm, &PosViewModel::catalogChanged, this, [this] {
            refreshConfig();
            refreshProducts();
        });
        // Another user or branch: a dialog opened for the old catalogue must not add to the new cart.
        connect(m_vm, &PosViewModel::sessionReset, this, &ProductGrid::dropOpenDialog);
    }
    // The signals report only later changes, so what the view model already holds has to be
    // fetched once here.
    refreshConfig();
    refreshProducts();
}

QWidget* ProductGrid::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("productGridHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 0);
    row->setSpacing(10);

    m_search = new QLineEdit(header);
    m_search->setObjectName(QStringLiteral("productSearchField"));
    m_search->setPlaceholderText(kSearchHint);
    m_search->setMinimumHeight(Theme::MinTouch);
    m_search->setFont(Theme::textFont(15));
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid %1;"
                       " border-radius: 12px; padding: 0 8px; color: %2; }"
                       "QLineEdit:focus { border: 2px solid %3; }")
            .arg(Theme::rgba(Theme::Slate300), Theme::rgba(Theme::Navy), Theme::rgba(Theme::Slate400)));
    // The scanner mark in front and the clear button at the end sit inside the field.
    m_scanIcon = new PlainLabel(m_search);
    m_scanIcon->setPixmap(gridIcon(GridIcon::Scanner, Theme::Slate500, 22).pixmap(22, 22));
    m_scanIcon->setFixedSize(22, 22);
    m_scanIcon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_clear = new QToolButton(m_search);
    m_clear->setObjectName(QStringLiteral("searchClearButton"));
    m_clear->setIcon(gridIcon(GridIcon::Close, Theme::Slate500, 20));
    m_clear->setIconSize(QSize(20, 20));
    // A 40 px square with a corner radius of 20 makes a round button, larger than its 20 px icon
    // so that it is easy to hit.
    m_clear->setFixedSize(40, 40);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setToolTip(QStringLiteral("Limpiar búsqueda"));
    m_clear->setStyleSheet(
        QStringLiteral("QToolButton { min-width: 0; min-height: 0; padding: 0; border-radius: 20px; }"));
    m_clear->hide();
    // Keeps typed text clear of the marks inside the field. The scanner icon ends at 12 + 22 = 34
    // and the clear button is 40 wide; the 8 px padding of the style sheet comes on top of both
    // margins.
    m_search->setTextMargins(34, 0, 40, 0);
    connect(m_clear, &QToolButton::clicked, this, [this] { clearSearch(); });
    // Every change filters at once, over all categories.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Visibility follows the text itself, so typing, clearing by button and clearSearch() from
        // elsewhere all keep the button right.
        m_clear->setVisible(!text.isEmpty());
        if (m_vm)
            m_vm->search(text);
    });
    // Enter submits the trimmed text as a code, and blank text is ignored. The field is not
    // emptied here, so the filter stays until clearSearch() or the next input.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        const QString code = m_search->text().trimmed();
        if (code.isEmpty())
            return;
        emit barcodeSubmitted(code);
    });
    // Installed before the field gets its final size, so the first resize already places the icon
    // and the clear button. Both must exist by now, as the filter moves them.
    m_search->installEventFilter(this);
    row->addWidget(m_search, 1);

    row->addWidget(scannerBadge(header));

    m_count = new NumberLabel(header);
    m_count->setObjectName(QStringLiteral("productCountLabel"));
    m_count->setMinimumHeight(Theme::MinTouch);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setFont(Theme::displayFont(18, 0.5));
    m_count->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: 12px; padding: 0 14px;")
            .arg(Theme::rgba(Theme::Navy)));
    row->addWidget(m_count);
    return header;
}

void ProductGrid::setGridColumns(int columns) {
    m_view->setGridColumns(columns);
}

int ProductGrid::gridColumns() const {
    return m_view->gridColumns();
}

// clear() on an empty field emits no textChanged, so a query still held by the view model without
// a matching text has to be reset directly. When both are empty nothing is searched again.
void ProductGrid::clearSearch() {
    if (m_search->text().isEmpty()) {
        if (m_vm && !m_vm->searchQuery().isEmpty())
            m_vm->search(QString());
        return;
    }
    m_search->clear(); // textChanged searches for the empty text
}

bool ProductGrid::showsEmptyState() const {
    return m_stack->currentWidget() == m_empty;
}

// The list holds pointers to products, not copies, so this must run again whenever the catalogue
// is replaced; catalogChanged is connected for that reason. The count and the choice of page come
// from the same list and cannot disagree with the tiles.
void ProductGrid::refreshProducts() {
    const QList<const ProductoModel*> products =
        m_vm ? m_vm->productosFiltrados() : QList<const ProductoModel*>();
    m_view->gridModel()->setProducts(products);
    m_count->setText(QString::number(products.size()) + QStringLiteral(" ÍTEMS"));
    m_stack->setCurrentWidget(products.isEmpty() ? m_empty : static_cast<QWidget*>(m_view));
}

// Without a view model the configuration is cleared, not left at its former value.
void ProductGrid::refreshConfig() {
    m_view->gridModel()->setConfig(m_vm ? m_vm->config() : std::nullopt);
}

// The row is checked against the model as it is now, since the list may have shrunk since the tap
// began.
void ProductGrid::onTapped(int row) {
    if (!m_vm || !m_navigator || row < 0 || row >= m_view->gridModel()->rowCount())
        return;
    // A copy: the catalogue the row points into may be replaced while a dialog is open.
    const ProductoModel producto = m_view->gridModel()->product(row);
    emit productTapped(producto);
    // Slots of productTapped have just run and may have torn down what the rest relies on, so the
    // test is repeated.
    if (!m_vm || !m_navigator)
        return;
    // Points into the view model's optional, so it is good only while that configuration stays in
    // place; null means there is none.
    const ConfigModel* config = m_vm->config() ? &*m_vm->config() : nullptr;
    // Remembers the branch at the moment of the tap. If the dialog was opened for branch 3 and the
    // catalogue now belongs to branch 5, sameBranch() is false and the answer is discarded.
    const std::optional<qint64> sucursal = m_vm->catalogSucursalId();
    QPointer<PosViewModel> vm = m_vm;
    // Only the catalogue the dialog was opened for may add its product.
    auto sameBranch = [vm, sucursal] { return vm && vm->catalogSucursalId() == sucursal; };

    // The weighed test comes first: a weighed product is never customised.
    if (producto.esPesable) {
        auto* dialog = WeighingDialog::open(*m_navigator, producto, config, m_scaleReader);
        // Stored even when null, so that dropOpenDialog() never acts on the dialog of an earlier
        // tap.
        m_openDialog = dialog;
        // The view model is the context object, so the connection ends with it. The lambda holds
        // its own product copy and does not use this grid.
        if (dialog)
            connect(dialog, &WeighingDialog::confirmed, vm.data(), [vm, producto, sameBranch](double peso) {
                if (!sameBranch())
                    return;
                PosAddOptions options;
                // The weight takes the place of the quantity: a peso of 0.35 is added as a
                // cantidad of 0.35.
                options.cantidad = peso;
                vm->addToCart(producto, options);
            });
        // Returns even if no dialog could be opened, so a weighed product is never added without a
        // weight.
        return;
    }
    if (producto.hasCustomizations()) {
        auto* dialog = ProductCustomizationDialog::open(*m_navigator, producto, config);
        m_openDialog = dialog;
        if (dialog)
            connect(dialog, &ProductCustomizationDialog::confirmed, vm.data(),
                    [vm, producto, sameBranch](const CustomizationResult& r) {
                        if (!sameBranch())
                            return;
                        // Passes on the whole choice, including the price the dialog worked out.
                        PosAddOptions options;
                        options.cantidad = r.cantidad;
                        options.indicaciones = r.indicaciones;
                        options.cambios = r.cambios;
                        options.adicionales = r.adicionales;
                        options.precioFinal = r.precioFinal;
                        vm->addToCart(producto, options);
                    });
        return;
    }
    // Neither weighed nor customisable: it goes into the cart at once with the default options.
    m_vm->addToCart(producto);
}

// Dismissing is not confirming, so nothing is added. It complements the branch test in onTapped(),
// which catches an answer that still arrives after a change.
void ProductGrid::dropOpenDialog() {
    if (m_openDialog)
        m_openDialog->dismiss();
}

bool ProductGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::Resize) {
        // The two marks are in no layout and must be placed by hand on each resize. In a field 400
        // wide and 48 high the icon goes to (12, 13) and the clear button to (356, 4).
        m_scanIcon->move(12, (m_search->height() - m_scanIcon->height()) / 2);
        m_clear->move(m_search->width() - m_clear->width() - 4, (m_search->height() - m_clear->height()) / 2);
    }
    // A tap on a filled field selects all of it, so the next code replaces it.
    if (watched == m_search && event->type() == QEvent::MouseButtonRelease && !m_search->text().isEmpty())
        QTimer::singleShot(0, m_search, [field = m_search] { field->selectAll(); });
    // The base filter lets the event through, so the field still handles the release itself. That
    // happens after this filter, which is why the selection waits on a zero timer: done at once,
    // the field's own handling could undo it.
    return QWidget::eventFilter(watched, event);
}

} // namespace orvia
