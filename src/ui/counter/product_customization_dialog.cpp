/*
 * Turns a product's variants, option groups, notes and quantity into touch widgets, while the
 * choices themselves live in m_state and not in the widgets. The constructor builds each section
 * once and records chips and tick boxes in lists; a tap then changes m_state and calls refresh(),
 * which brings prices, marks and quantity back in line with it. The notes text is the exception,
 * as it is read only on confirming. Confirming yields either an error text, shown as a snack while
 * the dialog stays open, or a result, emitted after the dialog is done.
 */
#include "ui/counter/product_customization_dialog.h"

#include "core/utils/app_formatters.h"
#include "ui/common/fit_label.h"
#include "ui/common/flow_layout.h"
#include "ui/common/grid_icons.h"
#include "ui/common/navigator.h"
#include "ui/common/number_text.h"
#include "ui/common/plain_label.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// The box fill and border also dress the quantity stepper, and the border colour is the fill of a
// disabled step button, so a change here shows in the footer too.
const QColor kBoxFill = Theme::Slate50;
const QColor kBoxBorder = Theme::Slate200;
// Outlines the chips that are not chosen, the empty tick boxes, the notes field and the step
// buttons.
const QColor kChipBorder = Theme::Slate300;
const QColor kRequired = Theme::Red600;

// The rule selects by object name because QLabel is itself a QFrame: a plain QFrame rule would
// draw the border and fill around each label inside the box as well. The name must therefore be
// usable as a style sheet id.
QFrame* sectionBox(QWidget* parent, const QString& name) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(name, Theme::rgba(kBoxFill), Theme::rgba(kBoxBorder)));
    return box;
}

// The transparent background lets the fill of the section box show through behind the text.
QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(13, QFont::Bold));
    l->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(Theme::rgba(Theme::Navy)));
    return l;
}

// The pixmap and the label get the same logical size, so the title row can neither stretch nor
// crop the icon.
QLabel* iconLabel(GridIcon icon, const QColor& color, int size, QWidget* parent) {
    auto* l = new PlainLabel(parent);
    l->setPixmap(gridIcon(icon, color, size).pixmap(size, size));
    l->setFixedSize(size, size);
    l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return l;
}

// Returns bare declarations without a selector, to be set directly on one label. The colour is
// expected as style sheet text, as Theme::rgba() gives it, and a note that is not bold simply
// leaves the weight out.
QString note(const QString& color, bool bold) {
    return QStringLiteral("color: %1; font-style: italic; %2 background: transparent; border: none;")
        .arg(color, bold ? QStringLiteral("font-weight: bold;") : QString());
}

// A tick box row that takes a tap anywhere on its width, not only on the box and the text.
class OptionCheck : public QCheckBox {
public:
    OptionCheck(const QString& text, const QColor& accent, QWidget* parent)
        : QCheckBox(plainButtonText(text), parent), m_accent(accent) {}

protected:
    // The stock check box takes clicks only on its indicator and label; accepting the whole
    // rectangle lets the empty space to the right of a short name toggle it too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // Draws the whole control without calling the base class, so the style's own indicator never
    // appears. Any further look, such as a disabled one, would have to be drawn here.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres a 22 px box in the row: at the minimum height of 36 its top is at (36 - 22) / 2
        // = 7. It spans x from 1 to 23.
        const QRectF box(1, (height() - 22) / 2.0, 22, 22);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_accent);
            p.drawRoundedRect(box, 5, 5);
            paintGridIcon(p, GridIcon::Check, box.adjusted(2, 2, -2, -2), Qt::white);
        } else {
            // A 2 px pen is centred on the outline, half of it outside, so the rectangle shrinks
            // by 1 px on each side. The empty box then covers the same 22 px as the filled one and
            // does not jump when ticked.
            p.setPen(QPen(kChipBorder, 2));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        }
        // The text starts 11 px after the box, at 23 + 11 = 34, the same indent the price line
        // under an option uses. TextShowMnemonic treats ampersands as a button would, which suits
        // a text passed through plainButtonText().
        p.setPen(Theme::Navy);
        p.setFont(font());
        p.drawText(QRectF(box.right() + 11, 0, width() - box.right() - 11, height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
    }

private:
    QColor m_accent;
};

} // namespace

// The order matters: m_state is ready before the sections read it, the sections enter the body
// from top to bottom, and refresh() comes last because it uses the price, quantity and footer
// widgets without null checks. config may be null, which gives the amber accent, and is not kept
// after construction.
ProductCustomizationDialog::ProductCustomizationDialog(const ProductoModel& producto,
                                                       const ConfigModel* config, SnackBarHost* snacks,
                                                       QWidget* parent)
    : ScrollingDialog(kWidth, parent), m_state(producto),
      m_accent(config ? config->emphasisColor() : Theme::Amber), m_snacks(snacks) {
    setObjectName(QStringLiteral("productCustomizationDialog"));
    buildHeader();
    // Without variants m_variantHint stays null and the chip list empty, and refresh() copes with
    // both.
    if (m_state.tieneVariantes())
        buildVariants();
    buildGroups();
    buildNotes();
    // Takes up spare height, so the boxes stay together at the top when the content is short.
    bodyLayout()->addStretch(1);
    buildFooter();
    refresh();
}

// Returns at once with the open dialog, or null when the navigator has no modal host, so callers
// must check before connecting. The choice arrives later through confirmed(), which is not emitted
// when the dialog closes in another way.
ProductCustomizationDialog* ProductCustomizationDialog::open(Navigator& navigator,
                                                             const ProductoModel& producto,
                                                             const ConfigModel* config) {
    ModalHost* host = navigator.modalHost();
    if (!host)
        return nullptr;
    auto* dialog = new ProductCustomizationDialog(producto, config, navigator.snackBars());
    ModalOptions options = ModalOptions::dialog(true);
    options.maxHeightFraction = kMaxHeightFraction;
    host->open(dialog, options);
    return dialog;
}

// Creates the price label without a text; refresh() fills it in. The name column has the stretch,
// so a long name wraps while the price keeps its natural width.
void ProductCustomizationDialog::buildHeader() {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new PlainLabel(m_state.producto().nombre, this);
    name->setObjectName(QStringLiteral("customizationName"));
    name->setWordWrap(true);
    name->setFont(Theme::textFont(22, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    texts->addWidget(name);
    // A missing description, an empty one and one of spaces only are treated alike: no label is
    // created, so no gap is left under the name.
    const QString descripcion = m_state.producto().descripcion.value_or(QString()).trimmed();
    if (!descripcion.isEmpty()) {
        auto* desc = new FitLabel(descripcion, this);
        desc->setObjectName(QStringLiteral("customizationDescription"));
        desc->setFont(Theme::textFont(13));
        // Both ends of the size range are 13, so the text keeps its size and the limit of two
        // lines bounds a long description.
        desc->setPixelSizeRange(13, 13);
        desc->setMaxLines(2);
        desc->setColor(Theme::Slate500);
        texts->addWidget(desc);
    }
    row->addLayout(texts, 1);

    auto* priceCol = new QVBoxLayout;
    priceCol->setSpacing(0);
    m_price = new NumberLabel(this);
    m_price->setObjectName(QStringLiteral("unitPriceLabel"));
    m_price->setFont(Theme::displayFont(30));
    m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_price->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(m_accent)));
    auto* caption = new PlainLabel(QStringLiteral("Precio Unitario"), this);
    caption->setFont(Theme::textFont(11));
    caption->setAlignment(Qt::AlignRight);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    priceCol->addWidget(m_price);
    priceCol->addWidget(caption);
    // Keeps the price and its caption at the top when the name beside them takes several lines.
    priceCol->addStretch(1);
    row->addLayout(priceCol);
    headerLayout()->addLayout(row);
}

// Lays out one chip per variant and pairs each with its variant's name. The name is the key both
// for the tap and for marking the chip in refresh(), so names need to be distinct within a
// product.
void ProductCustomizationDialog::buildVariants() {
    QFrame* box = sectionBox(body(), QStringLiteral("variantsBox"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 12, 14, 14);
    col->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(sectionTitle(QStringLiteral("VARIACIONES / PRESENTACIÓN"), box));
    titleRow->addStretch(1);
    m_variantHint = new PlainLabel(box);
    m_variantHint->setObjectName(QStringLiteral("variantHint"));
    m_variantHint->setFont(Theme::textFont(12));
    titleRow->addWidget(m_variantHint);
    col->addLayout(titleRow);

    auto* chips = new QWidget(box);
    // This sheet has no selector and so reaches the chips as well; the sheet that styleChip() sets
    // on each chip takes precedence and gives it its own fill and border.
    chips->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto* flow = new FlowLayout(chips, 8, 8);
    const QList<Variante>& variantes = m_state.variantes();
    for (int i = 0; i < variantes.size(); ++i) {
        const Variante& v = variantes[i];
        QString text = v.nombre;
        // A variant whose value is zero or less shows its name alone, with no amount after it.
        if (v.valor > 0)
            text += QStringLiteral("   ") + AppFormatters::formatCurrency(v.valor);
        auto* chip = new QPushButton(plainButtonText(text), chips);
        chip->setObjectName(QStringLiteral("variantChip_%1").arg(i));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        // The handler outlives this loop, so it captures its own copy of the name instead of the
        // reference into the state's list.
        const QString name = v.nombre;
        connect(chip, &QPushButton::clicked, this, [this, name] {
            m_state.tocarVariante(name);
            refresh();
        });
        flow->addWidget(chip);
        m_variantChips.append({name, chip});
    }
    col->addWidget(chips);
    bodyLayout()->addWidget(box);
}

// Shows a multiple-choice group as a column of tick rows and a single-choice group as wrapping
// chips. Each option is stored in m_options with its group's index, and refresh() looks the group
// up again by that index, so the order of m_state.grupos() must not change while the dialog lives.
void ProductCustomizationDialog::buildGroups() {
    const QList<CambioGroup>& grupos = m_state.grupos();
    for (int g = 0; g < grupos.size(); ++g) {
        const CambioGroup& group = grupos[g];
        QFrame* box = sectionBox(body(), QStringLiteral("groupBox_%1").arg(g));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(14, 12, 14, 14);
        col->setSpacing(8);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        titleRow->addWidget(
            iconLabel(group.esMultiple ? GridIcon::Checklist : GridIcon::RadioOn, m_accent, 18, box));
        QLabel* title = sectionTitle(group.nombre.toUpper(), box);
        title->setObjectName(QStringLiteral("groupTitle_%1").arg(g));
        titleRow->addWidget(title);
        auto* kind = new PlainLabel(
            group.esMultiple ? QStringLiteral("(Selección múltiple)") : QStringLiteral("(Obligatorio)"), box);
        kind->setFont(Theme::textFont(12));
        kind->setStyleSheet(note(Theme::rgba(Theme::Slate500), false));
        titleRow->addWidget(kind);
        titleRow->addStretch(1);
        col->addLayout(titleRow);

        if (group.esMultiple) {
            for (int i = 0; i < group.opciones.size(); ++i) {
                const CambioOption& option = group.opciones[i];
                auto* row = new QWidget(box);
                row->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
                auto* rowCol = new QVBoxLayout(row);
                rowCol->setContentsMargins(0, 2, 0, 2);
                rowCol->setSpacing(0);
                auto* check = new OptionCheck(option.nombre, m_accent, row);
                check->setObjectName(QStringLiteral("optionCheck_%1_%2").arg(g).arg(i));
                check->setFont(Theme::textFont(14));
                check->setFocusPolicy(Qt::NoFocus);
                check->setMinimumHeight(36);
                rowCol->addWidget(check);
                // Only a surcharge above zero gets a price line. Its left margin of 34 puts it
                // exactly under the option's name, as OptionCheck starts its text at 1 + 22 + 11.
                if (option.precio > 0) {
                    auto* price = new PlainLabel(
                        QStringLiteral("+ ") + AppFormatters::formatCurrency(option.precio), row);
                    price->setFont(Theme::textFont(12, QFont::DemiBold));
                    price->setContentsMargins(34, 0, 0, 0);
                    price->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(m_accent)));
                    rowCol->addWidget(price);
                }
                const QString groupName = group.nombre;
                // Listens to clicked and not to toggled: refresh() calls setChecked(), which can
                // emit toggled but never clicked, so syncing the boxes cannot call back into this
                // handler. The option is captured by value, since the loop's reference is gone by
                // then.
                connect(check, &QCheckBox::clicked, this, [this, groupName, option](bool on) {
                    m_state.marcar(groupName, option, on);
                    refresh();
                });
                col->addWidget(row);
                // Exactly one of the two widget pointers is set, here the check box, and refresh()
                // uses that to tell the two kinds of group apart.
                m_options.append({g, option, nullptr, check});
            }
        } else {
            auto* chips = new QWidget(box);
            chips->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
            auto* flow = new FlowLayout(chips, 8, 8);
            for (int i = 0; i < group.opciones.size(); ++i) {
                const CambioOption& option = group.opciones[i];
                QString text = option.nombre;
                if (option.precio > 0)
                    text += QStringLiteral("  +") + AppFormatters::formatCurrency(option.precio);
                auto* chip = new QPushButton(plainButtonText(text), chips);
                chip->setObjectName(QStringLiteral("optionChip_%1_%2").arg(g).arg(i));
                chip->setCursor(Qt::PointingHandCursor);
                chip->setFocusPolicy(Qt::NoFocus);
                const QString groupName = group.nombre;
                // Only the state is told about the new choice. The refresh() that follows restyles
                // all chips, which is how the one chosen before loses its mark.
                connect(chip, &QPushButton::clicked, this, [this, groupName, option] {
                    m_state.elegir(groupName, option);
                    refresh();
                });
                flow->addWidget(chip);
                m_options.append({g, option, chip, nullptr});
            }
            col->addWidget(chips);
        }
        bodyLayout()->addWidget(box);
    }
}

// The field has no change handler, as notes affect neither price nor marks; _confirmar() reads its
// text when it is needed.
void ProductCustomizationDialog::buildNotes() {
    QFrame* box = sectionBox(body(), QStringLiteral("notesBox"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 12, 14, 14);
    col->setSpacing(8);
    col->addWidget(sectionTitle(QStringLiteral("INDICACIONES / NOTAS DE COCINA"), box));
    m_notas = new QLineEdit(box);
    m_notas->setObjectName(QStringLiteral("customizationNotes"));
    m_notas->setPlaceholderText(QStringLiteral("Ej: Sin hielo, azúcar aparte, bien caliente..."));
    m_notas->setMinimumHeight(Theme::MinTouch);
    m_notas->setFont(Theme::textFont(14));
    m_notas->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 10px;"
                       " padding: 0 12px; color: %2; }")
            .arg(Theme::rgba(kChipBorder), Theme::rgba(Theme::Navy)));
    col->addWidget(m_notas);
    bodyLayout()->addWidget(box);
}

// Builds the quantity stepper and the confirm button. The handlers only change m_state and leave
// both the number shown and the state of the minus button to refresh(); the plus button stays
// enabled at each quantity.
void ProductCustomizationDialog::buildFooter() {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* stepper = new QFrame(this);
    stepper->setObjectName(QStringLiteral("quantityStepper"));
    stepper->setStyleSheet(QStringLiteral("QFrame#quantityStepper { background: %1; border: 1px solid %2;"
                                          " border-radius: 14px; }")
                               .arg(Theme::rgba(kBoxFill), Theme::rgba(kBoxBorder)));
    auto* s = new QHBoxLayout(stepper);
    s->setContentsMargins(6, 4, 6, 4);
    s->setSpacing(4);
    // The zero minimum height and padding keep a button rule inherited from a wider style sheet
    // from squeezing the 22 px icon inside the fixed square.
    const QString stepStyle =
        QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 10px;"
                       " min-height: 0; padding: 0; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(Theme::rgba(kChipBorder), Theme::rgba(kBoxBorder));
    m_minus = new QPushButton(stepper);
    m_minus->setObjectName(QStringLiteral("quantityMinus"));
    m_minus->setIcon(gridIcon(GridIcon::Minus, Theme::Navy, 22));
    m_plus = new QPushButton(stepper);
    m_plus->setObjectName(QStringLiteral("quantityPlus"));
    m_plus->setIcon(gridIcon(GridIcon::Plus, Theme::Navy, 22));
    for (QPushButton* b : {m_minus, m_plus}) {
        b->setFixedSize(Theme::MinTouch, Theme::MinTouch);
        b->setIconSize(QSize(22, 22));
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(stepStyle);
    }
    m_cantidad = new NumberLabel(stepper);
    m_cantidad->setObjectName(QStringLiteral("quantityLabel"));
    m_cantidad->setFont(Theme::displayFont(28));
    m_cantidad->setAlignment(Qt::AlignCenter);
    // Reserves 48 px, so going from 9 to 10 does not shift the plus button as long as the number
    // fits that width.
    m_cantidad->setMinimumWidth(48);
    m_cantidad->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(Theme::rgba(Theme::Navy)));
    s->addWidget(m_minus);
    s->addWidget(m_cantidad);
    s->addWidget(m_plus);
    connect(m_minus, &QPushButton::clicked, this, [this] {
        m_state.disminuir();
        refresh();
    });
    connect(m_plus, &QPushButton::clicked, this, [this] {
        m_state.aumentar();
        refresh();
    });
    row->addWidget(stepper);

    m_confirm = new NumberButton(this);
    m_confirm->setObjectName(QStringLiteral("customizationConfirm"));
    m_confirm->setIcon(gridIcon(GridIcon::Check, Qt::white, 22));
    m_confirm->setIconSize(QSize(22, 22));
    m_confirm->setFont(Theme::displayFont(22, 0.5));
    m_confirm->setMinimumHeight(Theme::ButtonHeight + 4);
    m_confirm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Theme::styleFilledButton(m_confirm, m_accent, Qt::white, 14);
    connect(m_confirm, &QPushButton::clicked, this, &ProductCustomizationDialog::_confirmar);
    row->addWidget(m_confirm, 1);
    footerLayout()->addLayout(row);
}

// Runs for every chip on each refresh, so it must set the chosen and the plain look in full. radio
// marks a variant chip and affects only the icon.
void ProductCustomizationDialog::styleChip(QPushButton* chip, bool chosen, bool radio) const {
    // The chosen chip's thicker border takes from its padding, so a choice never moves the chips.
    const QColor fill =
        chosen ? QColor(m_accent.red(), m_accent.green(), m_accent.blue(), 30) : QColor(Qt::white);
    // Border and padding add up to the same in both states: vertically 2 + 6 or 1 + 7 make 8, and
    // horizontally 2 + 14 or 1 + 15 make 16. Changing one number of a pair means changing its
    // partner. The chosen fill is the accent at alpha 30 of 255, roughly 12 percent.
    chip->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: 18px;"
                       " color: %4; padding: %5px %6px; min-height: 26px; font-weight: %7;"
                       " text-align: left; }")
            .arg(Theme::rgba(fill))
            .arg(chosen ? 2 : 1)
            .arg(Theme::rgba(chosen ? m_accent : kChipBorder), Theme::rgba(Theme::Navy))
            .arg(chosen ? 6 : 7)
            .arg(chosen ? 14 : 15)
            .arg(chosen ? QStringLiteral("bold") : QStringLiteral("normal")));
    // A chosen variant gets the filled radio mark and a chosen group option the check circle;
    // chips that are not chosen share the empty radio mark.
    const GridIcon icon = chosen ? (radio ? GridIcon::RadioOn : GridIcon::CheckCircle) : GridIcon::RadioOff;
    chip->setIcon(gridIcon(icon, chosen ? m_accent : Theme::Slate500, 20));
    chip->setIconSize(QSize(20, 20));
    chip->setMinimumHeight(Theme::MinTouch - 6);
    // Measured once per chip and remembered in a property, which relies on the chip's text staying
    // as it was created.
    if (chip->property("boldWidth").isNull()) {
        // As wide as its bold text needs, chosen or not.
        QFont bold = Theme::textFont(14, QFont::Bold);
        // Adds 68 px to the bold text: 20 for the icon, 32 for border and padding on both sides,
        // and 16 of further room. A text 100 px wide gives a minimum of 168.
        const int width = QFontMetrics(bold).horizontalAdvance(chip->text()) + 20 + 8 + 2 * 16 + 8;
        chip->setProperty("boldWidth", width);
        chip->setMinimumWidth(width);
    }
    chip->setProperty("chosen", chosen);
}

// Reads everything from m_state and writes nothing back, so it may run after any change, however
// small. It needs all sections to be built first.
void ProductCustomizationDialog::refresh() {
    m_price->setText(AppFormatters::formatCurrency(m_state.calcularPrecioFinal()));
    if (m_variantHint) {
        // Until a variant is chosen the hint is bold and in the required colour; afterwards it
        // turns into a quiet grey note.
        const bool chosen = m_state.varianteSeleccionada().has_value();
        m_variantHint->setText(chosen ? QStringLiteral("Selecciona 1 opción")
                                      : QStringLiteral("(Obligatorio seleccionar 1)"));
        m_variantHint->setStyleSheet(chosen ? note(Theme::rgba(Theme::Slate500), false)
                                            : note(Theme::rgba(kRequired), true));
    }
    // Compares an optional with a name, and an empty optional equals no name, so no chip is marked
    // before the first choice.
    for (const auto& [name, chip] : m_variantChips)
        styleChip(chip, m_state.varianteSeleccionada() == name, true);
    const QList<CambioGroup>& grupos = m_state.grupos();
    for (const OptionWidget& w : m_options) {
        const QString& group = grupos[w.group].nombre;
        if (w.chip) {
            // The presence test must come first, as the optional is empty while the group has no
            // choice. Options are compared by value, not by position.
            const std::optional<CambioOption> chosen = m_state.elegida(group);
            styleChip(w.chip, chosen && *chosen == w.option, false);
        } else if (w.check) {
            // The state has the last word: if it did not take the tick just made, the box goes
            // back here.
            w.check->setChecked(m_state.estaMarcada(group, w.option));
        }
    }
    m_cantidad->setText(QString::number(m_state.cantidad()));
    m_minus->setEnabled(m_state.puedeDisminuir());
    // The header shows the price of one unit, while this button carries total() for the current
    // quantity. The leading space sets the text off from the icon.
    m_confirm->setText(QStringLiteral(" AGREGAR (") + AppFormatters::formatCurrency(m_state.total()) +
                       QStringLiteral(")"));
}

// Does nothing once the dialog is done, so a quick second tap cannot emit the result twice.
void ProductCustomizationDialog::_confirmar() {
    if (isDone())
        return;
    // The outcome holds either an error text or a result. The error branch returns, so the
    // std::get further down cannot meet the wrong alternative and throw.
    const auto outcome = m_state.confirmar(m_notas->text());
    if (const QString* error = std::get_if<QString>(&outcome)) {
        // The snack bar host is a guarded pointer and may be null or already gone; the dialog then
        // stays open without a message.
        if (m_snacks)
            m_snacks->show(*error, Theme::RedDark, kErrorSnackMs);
        return;
    }
    // The dialog leaves first; its opener then gets the values once.
    const CustomizationResult result = std::get<CustomizationResult>(outcome);
    // done() may lead to the deletion of this dialog, so the guard is taken before it and tested
    // before emitting. The result is a local copy and stays valid for the receivers either way.
    QPointer self(this);
    done();
    if (self)
        emit confirmed(result);
}

} // namespace orvia
