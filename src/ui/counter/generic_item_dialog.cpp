/*
 * Collects a description, a price, a quantity and a unit for a sale outside the catalogue and
 * hands them over in the confirmed signal. The constructor builds the widgets first and then wires
 * them, so that edits and unit taps end in refresh, which works the total out again from the raw
 * field texts and restyles the unit buttons from m_unidad. The total and _submit both read the
 * texts through GenericItemReading and keep no parsed number between edits. _submit reads the
 * fields once more, stays open on a refused price, and otherwise closes the dialog before it
 * emits.
 */
#include "ui/counter/generic_item_dialog.h"

#include "ui/counter/item_dialog_head.h"

#include "core/utils/app_formatters.h"
#include "ui/common/form_widgets.h"
#include "ui/common/grid_icons.h"
#include "ui/common/navigator.h"
#include "ui/common/number_text.h"
#include "ui/common/plain_label.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "viewmodels/counter/generic_item_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

QLabel* smallFieldLabel(const QString& text, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(11, QFont::Bold));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    return l;
}
} // namespace

GenericItemDialog::GenericItemDialog(SnackBarHost* snacks, QWidget* parent)
    : ScrollingDialog(kWidth, parent), m_snacks(snacks) {
    setObjectName(QStringLiteral("genericItemDialog"));

    // The builders come before the connections and the first refresh: refresh uses m_precio,
    // m_cantidad, m_total and m_units without testing them.
    buildHead();
    buildFields();
    buildButtons();

    // The price keeps digits only, typed or pasted; both numbers redraw the total at once.
    connect(m_precio, &QLineEdit::textChanged, this, [this](const QString& text) {
        // When something was stripped, setText below fires textChanged again with the clean text.
        // That inner call finds nothing to strip and refreshes, so the outer one returns without a
        // second refresh.
        const QString digits = GenericItemReading::soloDigitos(text);
        if (digits != text) {
            // The cursor is worked out before setText, which moves it to the end. Its new place is
            // the number of digits to its left: in "1a2" with the cursor after the "a", the left
            // part "1a" holds one digit, so it lands between 1 and 2.
            const int cursor =
                int(GenericItemReading::soloDigitos(text.left(m_precio->cursorPosition())).size());
            m_precio->setText(digits);
            m_precio->setCursorPosition(cursor);
            return;
        }
        refresh();
    });
    // The quantity is not rewritten while typing, so refresh may see a half-typed number here.
    connect(m_cantidad, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Sets the first total and gives the unit buttons their first style; _buildUnitChoice leaves
    // them unstyled.
    refresh();
}

void GenericItemDialog::buildHead() {
    auto* title = new PlainLabel(QStringLiteral("Ítem Varios / Venta Libre"), this);
    title->setObjectName(QStringLiteral("genericTitle"));
    title->setFont(Theme::textFont(18, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    auto* subtitle = new PlainLabel(QStringLiteral("Producto no inventariado (cobro directo)"), this);
    subtitle->setFont(Theme::textFont(12));
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    addItemDialogHead(this, gridIcon(GridIcon::Edit, Theme::Teal, 26), 26, Theme::Teal100, title, subtitle,
                      QStringLiteral("genericClose"));
}

void GenericItemDialog::buildFields() {
    QVBoxLayout* b = bodyLayout();
    b->setSpacing(6);
    b->addWidget(smallFieldLabel(QStringLiteral("DESCRIPCIÓN DEL ÍTEM (PARA BOLETA / TICKET)"), body()));
    m_descripcion = field(QStringLiteral("genericDescription"),
                          QStringLiteral("Producto Varios (o nombre del producto)"));
    b->addWidget(m_descripcion);
    b->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* priceCol = new QVBoxLayout;
    priceCol->setSpacing(6);
    priceCol->addWidget(smallFieldLabel(QStringLiteral("PRECIO UNITARIO ($)"), body()));
    m_precio = field(QStringLiteral("genericPrice"), QStringLiteral("0"));
    // Only a hint for on-screen keyboards. Other input ignores it, which is why the textChanged
    // handler still filters.
    m_precio->setInputMethodHints(Qt::ImhDigitsOnly);
    // The "$ " prefix inside the field.
    m_prefix = new PlainLabel(QStringLiteral("$ "), m_precio);
    m_prefix->setFont(Theme::textFont(16, QFont::Bold));
    m_prefix->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; padding: 0;")
                                .arg(Theme::rgba(Theme::Slate500)));
    // The label takes the size of its text now, because no layout holds it and the next line needs
    // its real width.
    m_prefix->adjustSize();
    // Typed digits start to the right of the prefix. The margin adds to the 12 px padding from
    // field(), about where eventFilter puts the label.
    m_precio->setTextMargins(m_prefix->width(), 0, 0, 0);
    priceCol->addWidget(m_precio);
    auto* qtyCol = new QVBoxLayout;
    qtyCol->setSpacing(6);
    qtyCol->addWidget(smallFieldLabel(QStringLiteral("CANTIDAD"), body()));
    m_cantidad = field(QStringLiteral("genericQuantity"), QStringLiteral("1"));
    m_cantidad->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    qtyCol->addWidget(m_cantidad);
    // The stretches share the row 3 to 2: of 400 px left after the spacing, the price gets 240 and
    // the quantity 160.
    row->addLayout(priceCol, 3);
    row->addLayout(qtyCol, 2);
    b->addLayout(row);
    b->addSpacing(8);

    b->addWidget(smallFieldLabel(QStringLiteral("UNIDAD DE MEDIDA"), body()));
    auto* units = new QHBoxLayout;
    units->setSpacing(8);
    // The buttons stand in the order of kUnidades with equal widths. Each call also records its
    // button in m_units, the list refresh walks.
    for (const QString& u : kUnidades)
        units->addWidget(_buildUnitChoice(u), 1);
    b->addLayout(units);
    b->addSpacing(8);

    auto* totalBox = new QFrame(body());
    totalBox->setObjectName(QStringLiteral("genericTotalBox"));
    // The selector names the box, so its border and background do not pass to the labels inside
    // it.
    totalBox->setStyleSheet(QStringLiteral("QFrame#genericTotalBox { background: %1; border: 1px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(Theme::rgba(Theme::Teal50), Theme::rgba(Theme::Teal200)));
    auto* totalRow = new QHBoxLayout(totalBox);
    totalRow->setContentsMargins(16, 10, 16, 10);
    auto* totalCaption = new PlainLabel(QStringLiteral("TOTAL DEL ÍTEM:"), totalBox);
    totalCaption->setFont(Theme::textFont(13, QFont::Bold));
    totalCaption->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Navy)));
    m_total = new NumberLabel(totalBox);
    m_total->setObjectName(QStringLiteral("genericTotal"));
    m_total->setFont(Theme::displayFont(30));
    m_total->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Teal)));
    totalRow->addWidget(totalCaption);
    totalRow->addStretch(1);
    totalRow->addWidget(m_total);
    b->addWidget(totalBox);
}

void GenericItemDialog::buildButtons() {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton* cancel = itemDialogCancelButton(this, QStringLiteral("genericCancel"));
    auto* confirm = new QPushButton(QStringLiteral(" Agregar al Ticket"), this);
    confirm->setObjectName(QStringLiteral("genericConfirm"));
    confirm->setIcon(gridIcon(GridIcon::Cart, Qt::white, 22));
    confirm->setIconSize(QSize(22, 22));
    confirm->setFont(Theme::textFont(16, QFont::Bold));
    // Without focus on the button, a tap leaves the keyboard focus in the field being edited.
    confirm->setFocusPolicy(Qt::NoFocus);
    confirm->setMinimumHeight(Theme::ButtonHeight);
    confirm->setStyleSheet(Theme::filledButtonStyle(Theme::Teal, Qt::white, 12));
    connect(confirm, &QPushButton::clicked, this, &GenericItemDialog::_submit);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 2);
    footerLayout()->addLayout(buttons);
}

// Answers null when the navigator has no modal host, so the caller must test the result before
// connecting to confirmed. The dialog is made without a parent and then handed to the host.
GenericItemDialog* GenericItemDialog::open(Navigator& navigator) {
    ModalHost* host = navigator.modalHost();
    if (!host)
        return nullptr;
    auto* dialog = new GenericItemDialog(navigator.snackBars());
    ModalOptions options = ModalOptions::dialog(true);
    options.maxHeightFraction = kMaxHeightFraction;
    host->open(dialog, options);
    return dialog;
}

// Makes a styled field and puts it under this dialog's event filter. The hint is only a
// placeholder: text() stays empty until something is typed, so what an empty field means is
// decided by GenericItemReading.
QLineEdit* GenericItemDialog::field(const QString& name, const QString& hint) {
    auto* f = new QLineEdit(body());
    f->setObjectName(name);
    f->setPlaceholderText(hint);
    f->setFont(Theme::textFont(16));
    f->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 12px;"
                       " padding: 0 12px; min-height: 50px; color: %2; }"
                       "QLineEdit:focus { border: 2px solid %3; }")
            .arg(Theme::rgba(Theme::Slate300), Theme::rgba(Theme::Navy), Theme::rgba(Theme::Teal)));
    f->installEventFilter(this);
    return f;
}

// Only the caption is in capitals. The object name, m_units and m_unidad keep the unit as given,
// so "kg" shows as "KG" but is compared and sent as "kg".
QPushButton* GenericItemDialog::_buildUnitChoice(const QString& unidad) {
    auto* b = new QPushButton(unidad.toUpper(), body());
    b->setObjectName(QStringLiteral("unit_") + unidad);
    b->setMinimumHeight(Theme::MinTouch);
    b->setFocusPolicy(Qt::NoFocus);
    // The unit is captured by value, since the click comes long after this call has returned.
    connect(b, &QPushButton::clicked, this, [this, unidad] {
        m_unidad = unidad;
        refresh();
    });
    m_units.append({unidad, b});
    return b;
}

void GenericItemDialog::refresh() {
    m_total->setText(
        AppFormatters::formatCurrency(GenericItemReading::total(m_precio->text(), m_cantidad->text())));
    for (const auto& [u, b] : m_units) {
        // One button is chosen at a time: m_unidad starts as "un", an entry of kUnidades, and
        // changes only to the unit of a clicked button.
        const bool chosen = u == m_unidad;
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 10px; font-weight: bold; }")
                             .arg(chosen ? Theme::rgba(Theme::Teal) : QStringLiteral("white"),
                                  chosen ? QStringLiteral("white") : Theme::rgba(Theme::Navy),
                                  chosen ? Theme::rgba(Theme::Teal) : Theme::rgba(Theme::Slate300)));
        b->setProperty("chosen", chosen);
    }
}

// The base class handles the event first; then the description takes the focus, ready for typing
// each time the dialog is shown.
void GenericItemDialog::showEvent(QShowEvent* e) {
    ScrollingDialog::showEvent(e);
    m_descripcion->setFocus(Qt::OtherFocusReason);
}

bool GenericItemDialog::eventFilter(QObject* watched, QEvent* event) {
    // The prefix is a child of the field outside any layout, so it is centred by hand at each
    // resize: a field 52 px high and a label of 20 give y = 16. m_precio is still null while
    // field() runs, so this branch cannot meet an unset m_prefix there.
    if (watched == m_precio && event->type() == QEvent::Resize)
        m_prefix->move(14, (m_precio->height() - m_prefix->height()) / 2);
    // A tap on a filled field selects all of it, so typing replaces it.
    if (event->type() == QEvent::MouseButtonRelease) {
        // The filter runs before the field handles the release, so the selection waits for the
        // next turn of the event loop, or that handling could undo it. With the field as context,
        // the timer's call is dropped if the field is destroyed first.
        if (auto* f = qobject_cast<QLineEdit*>(watched); f && !f->text().isEmpty())
            QTimer::singleShot(0, f, [f] { f->selectAll(); });
    }
    return ScrollingDialog::eventFilter(watched, event);
}

void GenericItemDialog::_submit() {
    // A second click after the dialog has finished must not send the item again.
    if (isDone())
        return;
    // Only the price can be refused: no value means a snack bar, if its host still exists, and the
    // dialog stays open with its texts untouched. The description and the quantity always convert
    // to something.
    const std::optional<double> precio = GenericItemReading::precio(m_precio->text());
    if (!precio) {
        if (m_snacks)
            m_snacks->show(GenericItemReading::kPrecioInvalido, Theme::RedDark, kErrorSnackMs);
        return;
    }
    // Copied into a local before done(), as the fields may not outlive it.
    const GenericItem item{GenericItemReading::descripcion(m_descripcion->text()), *precio,
                           GenericItemReading::cantidad(m_cantidad->text()), m_unidad};
    // done() may destroy the dialog, so this pointer tells whether there is still an object to
    // emit from.
    QPointer self(this);
    done();
    if (self)
        emit confirmed(item);
}

} // namespace orvia
