/*
 * Shows the counter catalogue as a searchable list and sends each dish to the order as soon as its
 * add button is tapped. Typing in the search rebuilds all the rows, while the quantities live in
 * CatalogoPickerState and so outlast the widgets. agregar() sends plain products directly and
 * takes customizable ones through the shell's sheet first; both paths end in enviar(), which
 * awaits the callback and reports through the banner. m_steppers links product ids to the widgets
 * now on screen and has to be refilled with every rebuild.
 */
#include "ui/tables/catalogo_picker_modal.h"

#include "core/utils/app_formatters.h"
#include "ui/common/back_office_icons.h"
#include "ui/common/form_widgets.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/theme.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/counter/product_customization_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvia {

// Returns copies, so the rows and their click handlers hold no pointers into the view model's
// catalogue.
QList<ProductoModel> CatalogoPickerState::visibles(const PosViewModel& pos, const QString& busqueda) {
    const QList<const ProductoModel*> hits = pos.productosPorNombre(busqueda);
    QList<ProductoModel> out;
    out.reserve(hits.size());
    for (const ProductoModel* p : hits)
        out.append(*p);
    return out;
}

// Only a truly empty text counts as no search; a single space already gives the "not found"
// message.
QString CatalogoPickerState::vacioTexto(const QString& busqueda) {
    return busqueda.isEmpty() ? QStringLiteral("El catálogo de la sucursal no tiene productos.")
                              : QStringLiteral("No se encontraron productos para esta búsqueda.");
}

// The quantity never drops below 1: 3 becomes 2, then 1, and stays there. A product without an
// entry reads as 1, so nothing is stored for it.
void CatalogoPickerState::decrementar(qint64 productoId) {
    const int q = cantidad(productoId);
    if (q > 1)
        m_cantidades[productoId] = q - 1;
}

// The number appears from 2 upwards: 1 gives "Agregar", 3 gives "Agregar (3)".
QString CatalogoPickerState::agregarTexto(int q) {
    return q >= 2 ? QStringLiteral("Agregar (%1)").arg(q) : QStringLiteral("Agregar");
}

// The shell is kept as a plain reference and must outlive the modal. Its view model is held in a
// QPointer and tested before use.
CatalogoPickerModal::CatalogoPickerModal(Shell& shell, OnAgregarPlato onAgregarPlato, QWidget* parent)
    : ModalDialog(parent), m_shell(shell), m_pos(&shell.posViewModel()),
      m_onAgregar(std::move(onAgregarPlato)) {
    setObjectName(QStringLiteral("catalogoPickerModal"));
    setFixedSize(kWidth, kHeight);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* title = new PlainLabel(QStringLiteral("AGREGAR PLATOS O BEBIDAS"), this);
    title->setObjectName(QStringLiteral("pickerTitle"));
    title->setFont(Theme::textFont(20, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    head->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    Theme::styleTextButton(close, Theme::Slate500);
    head->addWidget(close);
    col->addLayout(head);

    m_banner = new PlainLabel(this);
    m_banner->setObjectName(QStringLiteral("pickerBanner"));
    m_banner->setWordWrap(true);
    m_banner->setFont(Theme::textFont(14, QFont::DemiBold));
    // Its place is kept while it is hidden: the list must not move under the finger when it appears.
    m_banner->setText(QStringLiteral(" "));
    m_banner->setStyleSheet(QStringLiteral("QLabel { padding: 8px; }"));
    QSizePolicy bannerPolicy = m_banner->sizePolicy();
    bannerPolicy.setRetainSizeWhenHidden(true);
    m_banner->setSizePolicy(bannerPolicy);
    m_banner->hide();
    col->addWidget(m_banner);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar plato, bebida, postre..."));
    m_search->setMinimumHeight(Theme::FieldHeight);
    fieldIcon(m_search, backOfficeIcon(BackOfficeIcon::Search, Theme::Slate500, 18), false,
              QStringLiteral("pickerSearchIcon"), 18, 14);
    col->addWidget(m_search);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pickerList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHolder = new QWidget;
    m_list = new QVBoxLayout(m_listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    scroll->setWidget(m_listHolder);
    col->addWidget(scroll, 1);

    auto* listo = new QPushButton(QStringLiteral("LISTO / VOLVER A LA MESA"), this);
    listo->setObjectName(QStringLiteral("pickerListo"));
    listo->setMinimumHeight(Theme::ButtonHeight);
    Theme::styleFilledButton(listo, Theme::Navy, Theme::White);
    col->addWidget(listo);

    // Both buttons only close the modal. There is nothing to confirm, since each dish was sent
    // when it was tapped.
    connect(close, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(listo, &QPushButton::clicked, this, [this] { dismiss(); });
    // Runs on every change of the text, not only on Enter. Chosen quantities survive because
    // rebuildList() reads them back from m_state.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_busqueda = t;
        rebuildList();
    });
    rebuildList();
}

ModalOptions CatalogoPickerModal::modalOptions() {
    return ModalOptions::dialog(true);
}

void CatalogoPickerModal::rebuildList() {
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The stretch at the end has no widget, and only its item is deleted.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // The tapped button may be in the row being replaced: it goes once its click has ended.
        if (QWidget* w = item->widget()) {
            w->hide();
            // Detaching the old row at once means that findChild() under the holder meets only the
            // new row, which may carry the same object name.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // These are raw pointers into the rows just removed. Left in place, showCantidad() would write
    // to deleted labels and buttons.
    m_steppers.clear();
    // With the view model gone the list is empty, and the modal shows the empty text in place of
    // rows.
    const QList<ProductoModel> productos =
        m_pos ? CatalogoPickerState::visibles(*m_pos, m_busqueda) : QList<ProductoModel>();
    if (productos.isEmpty()) {
        auto* vacio = new PlainLabel(CatalogoPickerState::vacioTexto(m_busqueda), m_listHolder);
        vacio->setObjectName(QStringLiteral("pickerVacio"));
        vacio->setAlignment(Qt::AlignCenter);
        vacio->setWordWrap(true);
        vacio->setFont(Theme::textFont(15, QFont::DemiBold));
        vacio->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(Theme::rgba(Theme::Slate500)));
        m_list->addWidget(vacio);
    }
    for (const ProductoModel& p : productos) {
        auto* row = new QFrame(m_listHolder);
        row->setObjectName(QStringLiteral("pickerRow%1").arg(p.id));
        // Limited to this row by its object name, because the labels inside are QFrames too and
        // would otherwise take on the background and rounding.
        row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                               .arg(row->objectName(), Theme::rgba(Theme::PageBackground)));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 6, 12, 6);
        h->setSpacing(10);
        auto* info = new QVBoxLayout;
        auto* name = new PlainLabel(p.nombre, row);
        name->setObjectName(QStringLiteral("pickerName%1").arg(p.id));
        name->setFont(Theme::textFont(15, QFont::Bold));
        info->addWidget(name);
        auto* price = new PlainLabel(AppFormatters::formatCurrency(p.precio), row);
        price->setFont(Theme::textFont(14, QFont::DemiBold));
        price->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Blue700)));
        info->addWidget(price);
        h->addLayout(info, 1);

        // Taken from m_state rather than starting at 1, so a dish set to 3 still shows 3 after it
        // was filtered out and found again.
        const int q = m_state.cantidad(p.id);
        auto* minus = new QPushButton(QStringLiteral("−"), row);
        minus->setObjectName(QStringLiteral("pickerMinus%1").arg(p.id));
        auto* qty = new PlainLabel(QString::number(q), row);
        qty->setObjectName(QStringLiteral("pickerQty%1").arg(p.id));
        qty->setAlignment(Qt::AlignCenter);
        qty->setMinimumWidth(32);
        qty->setFont(Theme::textFont(16, QFont::Bold));
        auto* plus = new QPushButton(QStringLiteral("+"), row);
        plus->setObjectName(QStringLiteral("pickerPlus%1").arg(p.id));
        // Without focus on these buttons, the cursor stays in the search field while quantities
        // are tapped.
        for (QPushButton* b : {minus, plus}) {
            b->setFixedSize(Theme::MinTouch, Theme::MinTouch);
            b->setFocusPolicy(Qt::NoFocus);
            Theme::styleTextButton(b, Theme::Navy);
        }
        h->addWidget(minus);
        h->addWidget(qty);
        h->addWidget(plus);
        auto* add = new QPushButton(CatalogoPickerState::agregarTexto(q), row);
        add->setObjectName(QStringLiteral("pickerAgregar%1").arg(p.id));
        add->setMinimumHeight(Theme::MinTouch);
        add->setFocusPolicy(Qt::NoFocus);
        Theme::styleFilledButton(add, Theme::Blue700, Theme::White);
        h->addWidget(add);

        const qint64 id = p.id;
        connect(plus, &QPushButton::clicked, this, [this, id] {
            m_state.incrementar(id);
            showCantidad(id);
        });
        connect(minus, &QPushButton::clicked, this, [this, id] {
            m_state.decrementar(id);
            showCantidad(id);
        });
        // Inserted once per row. A product listed twice gets two entries under the same id, which
        // a plain QHash would reduce to one.
        m_steppers.insert(id, {qty, add});
        // Captures the product by value, because the list it comes from ends with this function
        // while the button lives on.
        connect(add, &QPushButton::clicked, this, [this, p] { agregar(p); });
        m_list->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading over the
    // whole list.
    m_list->addStretch(1);
}

void CatalogoPickerModal::agregar(const ProductoModel& p) {
    if (p.hasCustomizations()) {
        // The copy lives in this function, so the pointer handed to the shell is valid only until
        // agregar() returns.
        const std::optional<ConfigModel> config = m_pos ? m_pos->config() : std::nullopt;
        QPointer self(this);
        // The answer may arrive after the picker has closed and been destroyed, hence the
        // QPointer. Quantity, notes, changes, additions and final price are all taken from the
        // result.
        m_shell.customizeProduct(p, config ? &*config : nullptr, [self, p](const CustomizationResult& r) {
            if (!self)
                return;
            self->m_state.reiniciar(p.id);
            self->showCantidad(p.id);
            auto t = self->enviar(p, r.cantidad, r.indicaciones, r.cambios, r.adicionales, r.precioFinal);
            Q_UNUSED(t);
        });
        return;
    }
    // Must be read before the reset: with 3 on the stepper, reading it afterwards would send 1.
    // The stepper returns to 1 at once, without waiting for the answer.
    const int q = m_state.cantidad(p.id);
    m_state.reiniciar(p.id);
    showCantidad(p.id);
    auto t = enviar(p, q, std::nullopt, std::nullopt, std::nullopt, p.precio);
    Q_UNUSED(t);
}

// Takes its arguments by value because it outlives the caller: the button whose handler holds the
// product may be gone before the answer arrives.
QCoro::Task<> CatalogoPickerModal::enviar(ProductoModel p, int cantidad, std::optional<QString> indicaciones,
                                          std::optional<Json> cambios, std::optional<Json> adicionales,
                                          std::optional<double> precio) {
    if (!m_onAgregar)
        co_return;
    QPointer self(this);
    // Built before the product is moved into the callback, as its name cannot be relied on
    // afterwards. Two of "Flan" read "Flan (x2)" in the banner.
    const QString nombre = p.nombre + QStringLiteral(" (x%1)").arg(cantidad);
    const Outcome r = co_await m_onAgregar(std::move(p), cantidad, std::move(indicaciones),
                                           std::move(cambios), std::move(adicionales), precio);
    // If the modal was closed in the meantime, the result is not shown; the request itself is not
    // called back.
    if (!self || isDone())
        co_return;
    if (r.ok)
        setBanner(QStringLiteral("¡Agregado exitosamente: ") + nombre + QStringLiteral("!"), true);
    else
        setBanner(QStringLiteral("No se pudo agregar ") + nombre + QStringLiteral(": ") + r.error, false);
}

void CatalogoPickerModal::showCantidad(qint64 productoId) {
    const int q = m_state.cantidad(productoId);
    // A product listed in two categories shares its stepper.
    for (auto it = m_steppers.constFind(productoId); it != m_steppers.cend() && it.key() == productoId;
         ++it) {
        it->first->setText(QString::number(q));
        it->second->setText(CatalogoPickerState::agregarTexto(q));
    }
}

// Each message replaces the one before and stays until the next, so after several quick taps the
// banner shows the answer that came last.
void CatalogoPickerModal::setBanner(const QString& text, bool ok) {
    m_banner->setText(text);
    m_banner->setProperty("ok", ok);
    const QColor fg = ok ? Theme::SuccessGreen : Theme::RedDark;
    const QColor bg = ok ? Theme::Green100 : Theme::Red100;
    // Keeps the same 8 px padding as the empty banner set up in the constructor, so a one-line
    // message fits the room already reserved.
    m_banner->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 8px; }")
            .arg(Theme::rgba(fg), Theme::rgba(bg)));
    m_banner->show();
}

} // namespace orvia
