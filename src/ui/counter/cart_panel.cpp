/*
 * Draws the sale's cart as a column of rows under a header and notices, with document chips,
 * totals and the pay button below. Taps call the view model or emit a signal; the panel changes no
 * cart data itself. The view model's signals then come back: cartChanged replaces all the rows and
 * refreshes the rest, while the other signals only refresh what surrounds the rows. Rows are
 * snapshots that know their line by id, so a change has to come round through that signal to be
 * seen. The panel also watches its window and rebuilds the rows when the width class changes.
 */
#include "ui/counter/cart_panel.h"

#include "core/utils/app_formatters.h"
#include "data/models/documento_tipo.h"
#include "data/models/tipo_dte.h"
#include "ui/common/counter_icons.h"
#include "ui/common/fit_label.h"
#include "ui/common/grid_icons.h"
#include "ui/common/number_text.h"
#include "ui/common/plain_label.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui/counter/cart_line_view.h"
#include "ui/counter/cart_note_dialog.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// The window width from which the panel is wide; see widthFor().
constexpr int kWideWindow = 1050;
constexpr int kWidthWide = 380;
constexpr int kWidthNarrow = 310;
constexpr int kDetailIndent = 72;
// The buttons in the stepper are 2 pixels less, 26, which leaves room for the frame's 1-pixel
// border above and below.
constexpr int kStepperHeight = 28;

const QColor kWholesaleGreen = Theme::ForestGreen;
const QColor kNoteBlue = Theme::Blue600;
const QColor kDivider = Theme::Slate100;

// The transparent background lets the colour of the row or notice behind the label show through.
QString colorCss(const QColor& c) {
    return QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(c));
}

QLabel* cartLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                  const QString& name = {}) {
    auto* l = new PlainLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setFont(font);
    l->setStyleSheet(colorCss(color));
    return l;
}

// A small filled tag. Unlike cartLabel() it paints its own background, with padding inside it and
// rounded corners.
QLabel* badge(const QString& text, const QColor& fg, const QColor& bg, QWidget* parent, const QString& name) {
    auto* l = new PlainLabel(text, parent);
    l->setObjectName(name);
    l->setFont(Theme::textFont(10, QFont::Bold));
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 2px 6px;")
                         .arg(Theme::rgba(fg), Theme::rgba(bg)));
    return l;
}

QToolButton* cartIconButton(const QIcon& icon, int iconSize, int side, QWidget* parent, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(iconSize, iconSize));
    // The style sheet below states the same size once more, so that the padding and minimum size
    // of a general button style do not stretch it. Half the side as radius makes it round: a side
    // of 26 gives 13.
    b->setFixedSize(side, side);
    b->setCursor(Qt::PointingHandCursor);
    // Taps on the cart leave the keyboard focus where it is, so typed keys keep going to the field
    // in use.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { min-width: %1px; max-width: %1px; min-height: %1px;"
                                    " max-height: %1px; padding: 0; border-radius: %2px; }")
                         .arg(side)
                         .arg(side / 2));
    return b;
}

// A plain area that answers a tap (a press and a release inside it).
class TapArea : public QWidget {
public:
    // The callback is stored and may be empty; a tap then does nothing.
    explicit TapArea(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A widget ignores presses by default and they pass to its parent, which would then get the
    // release too. Accepting the press makes this area receive the release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // A finger that slides off before lifting cancels the tap. The callback comes last, after
        // the event has been dealt with.
        if (rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// One ticket line: stepper, name, total, note and trash, and the details under them.
class CartLineRow : public QWidget {
public:
    // narrow: the 310-pixel panel, with smaller buttons so the name keeps some room.
    CartLineRow(PosViewModel* pos, PosViewModel::LineId id, int row, bool narrow, QWidget* parent)
        : QWidget(parent), m_pos(pos), m_id(id), m_narrow(narrow) {
        // showLine() looks the row up by this name, so the number must be the line's present
        // position in the cart.
        setObjectName(QStringLiteral("cartLine%1").arg(row));
        // The result is used without a null check: the id must belong to a line that is in the
        // cart now. rebuildLines() ensures this by taking the id from the cart it is walking
        // through.
        const CartItemModel* line = pos->line(id);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(m_narrow ? 8 : 10, 8, m_narrow ? 6 : 8, 8);
        col->setSpacing(4);
        col->addLayout(mainRow(*line));
        if (cartview::hasDetails(*line))
            col->addWidget(details(*line));
    }

private:
    QHBoxLayout* mainRow(const CartItemModel& line) {
        auto* row = new QHBoxLayout;
        row->setSpacing(m_narrow ? 4 : 6);
        row->addWidget(stepper(line), 0, Qt::AlignTop);
        // Only the name stretches. The stepper, totals and buttons take the width they need and
        // the name gets what is left.
        row->addWidget(nameArea(line), 1);
        row->addLayout(totals(line));
        row->addLayout(lineButtons(line));
        return row;
    }

    // The quantity between its minus and plus buttons.
    QFrame* stepper(const CartItemModel& line) {
        auto* stepper = new QFrame(this);
        stepper->setObjectName(QStringLiteral("lineStepper"));
        stepper->setFixedHeight(kStepperHeight);
        stepper->setStyleSheet(QStringLiteral("QFrame#lineStepper { background: %1; border: 1px solid %2;"
                                              " border-radius: 8px; }")
                                   .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200)));
        auto* s = new QHBoxLayout(stepper);
        s->setContentsMargins(1, 0, 1, 0);
        s->setSpacing(0);
        auto* minus = cartIconButton(gridIcon(GridIcon::Minus, Theme::Slate800, 14), 14, kStepperHeight - 2,
                                     stepper, QStringLiteral("lineMinus"));
        auto* qty = cartLabel(cartview::quantityText(line), Theme::textFont(13, QFont::Bold), Theme::Navy,
                              stepper, QStringLiteral("lineQuantity"));
        qty->setAlignment(Qt::AlignCenter);
        // Keeps the plus button in place when the quantity goes from one digit to two, as from 9
        // to 10.
        qty->setMinimumWidth(26);
        auto* plus = cartIconButton(gridIcon(GridIcon::Plus, Theme::Slate800, 14), 14, kStepperHeight - 2,
                                    stepper, QStringLiteral("linePlus"));
        s->addWidget(minus);
        s->addWidget(qty);
        s->addWidget(plus);
        // The lambdas hold the view model and the id, not the row. The call changes the cart,
        // which may retire this row while the click is still running. With the row as context, the
        // connection ends when the row is destroyed.
        connect(minus, &QToolButton::clicked, this, [pos = m_pos, id = m_id] { pos->decreaseQuantity(id); });
        connect(plus, &QToolButton::clicked, this, [pos = m_pos, id = m_id] { pos->increaseQuantity(id); });
        return stepper;
    }

    // The name, with the scale or free-item mark; a tap opens the note.
    TapArea* nameArea(const CartItemModel& line) {
        auto* nameArea = new TapArea([this] { openNote(); }, this);
        nameArea->setObjectName(QStringLiteral("lineNameArea"));
        auto* n = new QHBoxLayout(nameArea);
        n->setContentsMargins(0, 4, 0, 0);
        n->setSpacing(4);
        // A line that is both weighed and generic shows the scale, since esPesable() is asked
        // first for the name, the picture and the colour alike.
        if (line.esPesable() || line.esGenerico()) {
            auto* icon = new PlainLabel(nameArea);
            icon->setObjectName(line.esPesable() ? QStringLiteral("lineScaleIcon")
                                                 : QStringLiteral("lineGenericIcon"));
            icon->setPixmap((line.esPesable() ? gridIcon(GridIcon::Scale, Theme::Sky600, 16)
                                              : counterIcon(CounterIcon::Note, Theme::Teal, 16))
                                .pixmap(16, 16));
            n->addWidget(icon, 0, Qt::AlignTop);
        }
        auto* name = new FitLabel(line.nombre(), nameArea);
        name->setObjectName(QStringLiteral("lineName"));
        name->setFont(Theme::textFont(13, QFont::Bold));
        // In the narrow panel the text may shrink from 13 to 11 pixels; in the wide one both ends
        // are 13, so the size is fixed.
        name->setPixelSizeRange(13, m_narrow ? 11 : 13);
        name->setMaxLines(2);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        name->setColor(Theme::Navy);
        // The label covers most of the area, so it lets mouse events through to the TapArea
        // underneath; otherwise a tap on the name itself could be lost.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        n->addWidget(name, 1);
        return nameArea;
    }

    // The line's total, and what the wholesale price saves.
    QVBoxLayout* totals(const CartItemModel& line) {
        auto* totals = new QVBoxLayout;
        totals->setSpacing(0);
        auto* total =
            cartLabel(AppFormatters::formatCurrency(line.total()), Theme::textFont(14, QFont::Bold),
                      line.esMayoreo() ? kWholesaleGreen : Theme::Navy, this, QStringLiteral("lineTotal"));
        total->setAlignment(Qt::AlignRight);
        totals->addWidget(total);
        // Both conditions are needed: a wholesale line that saves nothing gets no row, rather than
        // a minus sign before a zero amount.
        if (line.esMayoreo() && line.ahorroTotal() > 0) {
            auto* saved = cartLabel(QStringLiteral("-") + AppFormatters::formatCurrency(line.ahorroTotal()),
                                    Theme::textFont(11, QFont::DemiBold), kWholesaleGreen, this,
                                    QStringLiteral("lineSavings"));
            saved->setAlignment(Qt::AlignRight);
            totals->addWidget(saved);
        }
        // Takes up the spare height, so the amounts stay level with the first line of a name that
        // wraps.
        totals->addStretch(1);
        return totals;
    }

    // The note button and the trash. The note icon tells whether there is a note already: a blue
    // comment, or a grey one with a plus.
    QBoxLayout* lineButtons(const CartItemModel& line) {
        const int side = m_narrow ? 26 : 30;
        const int icon = m_narrow ? 16 : 18;
        const bool hasNote = cartview::hasNote(line);
        auto* note = cartIconButton(hasNote ? counterIcon(CounterIcon::Comment, kNoteBlue, icon)
                                            : counterIcon(CounterIcon::CommentAdd, Theme::Slate400, icon),
                                    icon, side, this, QStringLiteral("lineNoteButton"));
        // Makes the state readable from outside without comparing icons.
        note->setProperty("hasNote", hasNote);
        connect(note, &QToolButton::clicked, this, [this] { openNote(); });
        auto* trash = cartIconButton(counterIcon(CounterIcon::Trash, Theme::RedDark, icon), icon, side, this,
                                     QStringLiteral("lineRemove"));
        connect(trash, &QToolButton::clicked, this, [pos = m_pos, id = m_id] { pos->removeFromCart(id); });
        // In the narrow panel the two buttons stand one above the other, so the name keeps a width
        // a word fits in.
        QBoxLayout* buttons = m_narrow ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
        buttons->setSpacing(m_narrow ? 2 : 6);
        buttons->addWidget(note);
        buttons->addWidget(trash);
        return buttons;
    }

    // The block under the main row, called only when hasDetails() says there is something to show.
    // Prices come first, then the wholesale hint, then changes, extras and note; each part adds
    // nothing when its text or condition is missing.
    QWidget* details(const CartItemModel& line) {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("lineDetails"));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(kDetailIndent, 0, 0, 0);
        col->setSpacing(3);
        addPriceRows(col, box, line);

        if (auto hint = cartview::wholesaleHint(line)) {
            auto* b = new QPushButton(*hint, box);
            b->setObjectName(QStringLiteral("lineWholesaleHint"));
            b->setFont(Theme::textFont(10, QFont::Bold));
            b->setCursor(Qt::PointingHandCursor);
            b->setFocusPolicy(Qt::NoFocus);
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                            " border-radius: 4px; padding: 2px 6px; min-height: 0; }")
                                 .arg(Theme::rgba(Theme::Amber700), Theme::rgba(Theme::Amber100),
                                      Theme::rgba(Theme::Amber)));
            // The hint is also a shortcut: a tap adds one step of quantity through the same call
            // as the plus button, and the rebuilt row then shows the new gap or the wholesale
            // price.
            connect(b, &QPushButton::clicked, this, [pos = m_pos, id = m_id] { pos->increaseQuantity(id); });
            auto* r = new QHBoxLayout;
            r->addWidget(b);
            // Without the stretch the button would be drawn across the full width of the block
            // instead of hugging its text.
            r->addStretch(1);
            col->addLayout(r);
        }

        addNotes(col, box, line);
        return box;
    }

    // The deal badge and the wholesale or per-unit price.
    void addPriceRows(QVBoxLayout* col, QWidget* box, const CartItemModel& line) {
        const ProductoModel& p = line.producto();
        if (auto deal = cartview::dealBadge(p)) {
            auto* r = new QHBoxLayout;
            r->setSpacing(4);
            // One badge serves both kinds; the kind decides the colour and the object name, orange
            // for an offer and red for a promotion.
            const bool offer = deal->kind == cartview::DealBadge::Kind::Offer;
            r->addWidget(badge(deal->label, Theme::White, offer ? Theme::Orange : Theme::RedDark, box,
                               offer ? QStringLiteral("lineOfferBadge") : QStringLiteral("linePromoBadge")));
            r->addWidget(cartLabel(deal->suffix, Theme::textFont(11, QFont::DemiBold), Theme::Slate500, box,
                                   QStringLiteral("lineDealPrice")));
            r->addStretch(1);
            col->addLayout(r);
        }

        // Wholesale comes before the weighed case, so a weighed line at a wholesale price shows
        // the struck list price and the effective price, not the price per unit of measure.
        if (line.esMayoreo()) {
            auto* r = new QHBoxLayout;
            r->setSpacing(6);
            r->addWidget(badge(QStringLiteral("MAYOREO"), Theme::White, kWholesaleGreen, box,
                               QStringLiteral("lineMayoreoBadge")));
            QFont struck = Theme::textFont(11);
            struck.setStrikeOut(true);
            r->addWidget(cartLabel(AppFormatters::formatCurrency(line.precioUnitario()), struck,
                                   Theme::Slate400, box, QStringLiteral("lineListPrice")));
            r->addWidget(cartLabel(AppFormatters::formatCurrency(line.precioUnitarioEfectivo()) +
                                       QStringLiteral(" c/u"),
                                   Theme::textFont(11, QFont::Bold), kWholesaleGreen, box,
                                   QStringLiteral("lineEffectivePrice")));
            r->addStretch(1);
            col->addLayout(r);
        } else if (line.esPesable()) {
            // Reads as the price, a slash and the unit, for example the amount followed by " /
            // kg".
            col->addWidget(cartLabel(AppFormatters::formatCurrency(line.precioUnitario()) +
                                         QStringLiteral(" / ") + line.unidadMedida(),
                                     Theme::textFont(11), Theme::Slate500, box,
                                     QStringLiteral("linePricePerUnit")));
        }
    }

    // The changes, the extras and the note; a tap on the note opens it.
    void addNotes(QVBoxLayout* col, QWidget* box, const CartItemModel& line) {
        // The text is made once, tested and used within the same if, so an empty list leaves no
        // blank label behind.
        if (const QString cambios = cartview::cambiosText(line.cambios()); !cambios.isEmpty()) {
            auto* l = cartLabel(cambios, Theme::textFont(11, QFont::Bold), Theme::Amber700, box,
                                QStringLiteral("lineCambios"));
            l->setWordWrap(true);
            col->addWidget(l);
        }
        if (const QString variant = cartview::adicionalesText(line.adicionales()); !variant.isEmpty()) {
            auto* l = cartLabel(variant, Theme::textFont(11), Theme::Slate500, box,
                                QStringLiteral("lineAdicionales"));
            l->setWordWrap(true);
            col->addWidget(l);
        }
        // hasNote() also guards the dereference of indicaciones() below: it is true only when the
        // optional holds a text that is not empty.
        if (cartview::hasNote(line)) {
            auto* area = new TapArea([this] { openNote(); }, box);
            area->setObjectName(QStringLiteral("lineNoteArea"));
            auto* a = new QHBoxLayout(area);
            a->setContentsMargins(0, 0, 0, 0);
            QFont italic = Theme::textFont(11);
            italic.setItalic(true);
            auto* note = new FitLabel(QStringLiteral("Obs: ") + *line.indicaciones(), area);
            note->setObjectName(QStringLiteral("lineNote"));
            note->setFont(italic);
            note->setPixelSizeRange(11, 11);
            note->setMaxLines(1);
            note->setColor(kNoteBlue);
            // As with the name, the tap has to reach the area around the label.
            note->setAttribute(Qt::WA_TransparentForMouseEvents);
            a->addWidget(note);
            col->addWidget(area);
        }
    }

    // Starts the dialog and does not wait for it. The task runs at once up to its first wait and
    // goes on after the local task object is gone, so dropping it does not cancel the dialog.
    void openNote() {
        auto run = CartPanel::mostrarDialogoComentario(this, m_pos, m_id);
        Q_UNUSED(run);
    }

    // Not owned. The lambdas copy this pointer, so the view model must outlive the rows.
    PosViewModel* m_pos;
    // Names the line itself, not its position, so a button still means the same line when other
    // lines come or go.
    PosViewModel::LineId m_id;
    bool m_narrow;
};

} // namespace

CartPanel::CartPanel(PosViewModel& pos, TurnoViewModel& turno, QWidget* parent)
    : QWidget(parent), m_pos(pos), m_turno(turno) {
    setObjectName(QStringLiteral("cartPanel"));
    // A plain QWidget subclass paints the background and border of its style sheet only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#cartPanel { background: white; border-left: 1px solid %1; }")
                      .arg(Theme::rgba(Theme::Slate200)));
    // A starting value only: the window is not known yet, and followWindow() sets the real width
    // on the first show.
    setFixedWidth(kWidthWide);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildHeader());

    // An amber notice across the top of the cart.
    auto amberBanner = [this](const QString& name) {
        auto* f = new QFrame(this);
        f->setObjectName(name);
        // The object name in the selector keeps the border and background on the frame itself, so
        // the labels inside do not inherit them.
        f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-bottom: 1px solid %3; }")
                             .arg(name, Theme::rgba(Theme::Amber100), Theme::rgba(Theme::Amber)));
        return f;
    };
    m_banner = amberBanner(QStringLiteral("shiftBanner"));
    auto* b = new QHBoxLayout(m_banner);
    b->setContentsMargins(12, 8, 12, 8);
    b->setSpacing(8);
    auto* lock = new PlainLabel(m_banner);
    lock->setPixmap(counterIcon(CounterIcon::Lock, Theme::Amber700, 18).pixmap(18, 18));
    b->addWidget(lock, 0, Qt::AlignTop);
    auto* bannerText = cartLabel(QStringLiteral("Caja cerrada: Se solicitará apertura antes de cobrar."),
                                 Theme::textFont(12, QFont::DemiBold), Theme::Amber700, m_banner,
                                 QStringLiteral("shiftBannerText"));
    bannerText->setWordWrap(true);
    b->addWidget(bannerText, 1);
    col->addWidget(m_banner);

    // The second notice stands for a cart that may not be changed now. Its text and its button are
    // filled in by refresh(), so it starts with an empty label.
    m_congelado = amberBanner(QStringLiteral("carritoCongelado"));
    auto* fz = new QVBoxLayout(m_congelado);
    fz->setContentsMargins(12, 8, 12, 8);
    fz->setSpacing(6);
    m_congeladoMotivo = cartLabel(QString(), Theme::textFont(12, QFont::DemiBold), Theme::Amber700,
                                  m_congelado, QStringLiteral("carritoCongeladoMotivo"));
    m_congeladoMotivo->setWordWrap(true);
    fz->addWidget(m_congeladoMotivo);
    m_apartar = new QPushButton(QStringLiteral("Apartar venta"), m_congelado);
    m_apartar->setObjectName(QStringLiteral("carritoApartar"));
    m_apartar->setFont(Theme::textFont(13, QFont::DemiBold));
    m_apartar->setFocusPolicy(Qt::NoFocus);
    Theme::styleFilledButton(m_apartar, Theme::Amber700, Theme::White);
    // The panel only passes the request on; it does not touch the sale itself.
    connect(m_apartar, &QPushButton::clicked, this, &CartPanel::apartarRequested);
    fz->addWidget(m_apartar, 0, Qt::AlignLeft);
    col->addWidget(m_congelado);

    // Page 0 is the empty message and page 1 the list. rebuildLines() switches by these numbers,
    // so the order of the two addWidget() calls matters.
    m_body = new QStackedWidget(this);
    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("cartEmpty"));
    auto* e = new QVBoxLayout(empty);
    e->setContentsMargins(24, 24, 24, 24);
    e->setSpacing(10);
    e->addStretch(1);
    auto* emptyIcon = new PlainLabel(empty);
    emptyIcon->setPixmap(counterIcon(CounterIcon::CartAdd, Theme::Slate200, 64).pixmap(64, 64));
    emptyIcon->setAlignment(Qt::AlignCenter);
    e->addWidget(emptyIcon);
    auto* emptyTitle =
        cartLabel(QStringLiteral("El carrito está vacío"), Theme::textFont(16, QFont::DemiBold),
                  Theme::Slate400, empty, QStringLiteral("cartEmptyTitle"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    e->addWidget(emptyTitle);
    auto* emptyHint = cartLabel(QStringLiteral("Haz clic en un producto o usa el lector de código de barras"),
                                Theme::textFont(12), Theme::Slate400, empty, QStringLiteral("cartEmptyHint"));
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    e->addWidget(emptyHint);
    e->addStretch(1);
    m_body->addWidget(empty);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("cartLines"));
    // Lets the holder take the width of the view, so rows wrap and shrink to fit; there is no
    // horizontal bar to reach anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines = new QWidget;
    m_lines->setObjectName(QStringLiteral("cartLinesHolder"));
    m_lines->setStyleSheet(QStringLiteral("QWidget#cartLinesHolder { background: white; }"));
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(0);
    // This stretch stays the last item for good. It pushes the rows to the top, and rebuildLines()
    // counts on it: it clears down to one item and inserts before it.
    m_linesLayout->addStretch(1);
    // Set after the holder has its layout, as a scroll area expects. From here on the scroll area
    // owns the holder.
    m_scroll->setWidget(m_lines);
    m_body->addWidget(m_scroll);
    col->addWidget(m_body, 1);

    col->addWidget(buildChips());
    col->addWidget(buildTotals());

    // Only a change of the lines replaces the rows. The other signals take the cheaper refresh(),
    // which leaves the rows and the scroll position alone.
    connect(&m_pos, &PosViewModel::cartChanged, this, &CartPanel::rebuildLines);
    connect(&m_pos, &PosViewModel::catalogChanged, this, &CartPanel::refresh);
    // The sale's state freezes and frees the cart without a change of its lines.
    connect(&m_pos, &PosViewModel::changed, this, &CartPanel::refresh);
    connect(&m_turno, &TurnoViewModel::changed, this, &CartPanel::refresh);
    // Must stay last: it ends in refresh(), which writes to the widgets made above.
    rebuildLines();
}

// The limit belongs to the wide side: 1050 gives 380 and 1049 gives 310.
int CartPanel::widthFor(int windowWidth) {
    return windowWidth >= kWideWindow ? kWidthWide : kWidthNarrow;
}

// Only the button depends on this flag, so the rest of the panel is not refreshed.
void CartPanel::setCheckoutAvailable(bool available) {
    m_checkoutAvailable = available;
    refreshPayButton();
}

QWidget* CartPanel::buildHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("cartHeader"));
    header->setStyleSheet(
        QStringLiteral("QFrame#cartHeader { background: %1; }").arg(Theme::rgba(Theme::Navy)));
    header->setFixedHeight(52);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(14, 6, 8, 6);
    h->setSpacing(8);
    auto* bag = new PlainLabel(header);
    bag->setPixmap(counterIcon(CounterIcon::Bag, Theme::White, 22).pixmap(22, 22));
    h->addWidget(bag);
    auto* title = new FitLabel(QStringLiteral("TICKET DE VENTA"), header);
    title->setObjectName(QStringLiteral("cartTitle"));
    title->setFont(Theme::displayFont(22, 1));
    title->setPixelSizeRange(22, 16);
    title->setColor(Theme::White);
    h->addWidget(title);
    // Shows the number of lines, not of units: one line with a quantity of 5 counts as 1. The text
    // and colour come from refresh().
    m_countBadge = new PlainLabel(header);
    m_countBadge->setObjectName(QStringLiteral("cartCountBadge"));
    m_countBadge->setFont(Theme::textFont(12, QFont::Bold));
    m_countBadge->setAlignment(Qt::AlignCenter);
    m_countBadge->setMinimumWidth(22);
    h->addWidget(m_countBadge);
    h->addStretch(1);
    m_clear = new QPushButton(counterIcon(CounterIcon::Sweep, Theme::Red300, 18), QStringLiteral("Limpiar"),
                              header);
    m_clear->setObjectName(QStringLiteral("cartClearButton"));
    m_clear->setFont(Theme::textFont(13, QFont::DemiBold));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                          " padding: 6px 10px; min-height: 28px; }"
                                          "QPushButton:pressed { background: rgba(255, 255, 255, 30); }")
                               .arg(Theme::rgba(Theme::Red300)));
    // A frozen cart refuses and says why (the counter shows it).
    connect(m_clear, &QPushButton::clicked, this, [this] { m_pos.clearCart(); });
    h->addWidget(m_clear);
    return header;
}

QWidget* CartPanel::buildChips() {
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("dteChips"));
    auto* h = new QHBoxLayout(m_chips);
    h->setContentsMargins(12, 8, 12, 0);
    h->setSpacing(6);
    // One chip for each document type that has a chip text; types without one are skipped. The row
    // is built once, and refreshChips() only restyles and hides it.
    for (const DocumentoTipo& d : documento::filas()) {
        if (d.chipCaja.isEmpty())
            continue;
        const QString& text = d.chipCaja;
        const TipoDte code = d.tipo;
        auto* chip = new QPushButton(text, m_chips);
        chip->setObjectName(QStringLiteral("dteChip%1").arg(codigoDe(code)));
        // refreshChips() turns this number back into a type to find the selected chip, so it must
        // be the same code that codigoDe() gives.
        chip->setProperty("tipoDte", codigoDe(code));
        chip->setFont(Theme::textFont(12, QFont::Bold));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setMinimumHeight(40);
        // A tap only sets the type on the view model. The chip is not marked here; that follows
        // when the view model reports a change.
        connect(chip, &QPushButton::clicked, this, [this, code = code] { m_pos.setTipoDte(code); });
        // Equal stretch gives the chips equal shares of the width, whatever the length of their
        // texts.
        h->addWidget(chip, 1);
        m_chipButtons << chip;
    }
    return m_chips;
}

QWidget* CartPanel::buildTotals() {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("cartTotals"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 10, 14, 12);
    col->setSpacing(6);

    // Caption, icon and amount sit in one widget so that they can be hidden together and leave no
    // gap.
    m_savingsRow = new QWidget(box);
    m_savingsRow->setObjectName(QStringLiteral("savingsRow"));
    auto* s = new QHBoxLayout(m_savingsRow);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(4);
    auto* bolt = new PlainLabel(m_savingsRow);
    bolt->setPixmap(counterIcon(CounterIcon::Bolt, kWholesaleGreen, 16).pixmap(16, 16));
    s->addWidget(bolt);
    s->addWidget(cartLabel(QStringLiteral("Ahorro Mayoreo:"), Theme::textFont(13, QFont::Bold),
                           kWholesaleGreen, m_savingsRow));
    s->addStretch(1);
    m_savings = cartLabel(QString(), Theme::textFont(13, QFont::Bold), kWholesaleGreen, m_savingsRow,
                          QStringLiteral("savingsAmount"));
    s->addWidget(m_savings);
    col->addWidget(m_savingsRow);

    m_netoIva =
        cartLabel(QString(), Theme::textFont(12), Theme::Slate500, box, QStringLiteral("netoIvaLabel"));
    col->addWidget(m_netoIva);

    auto* t = new QHBoxLayout;
    t->addWidget(cartLabel(QStringLiteral("TOTAL A PAGAR:"), Theme::textFont(14, QFont::Bold), Theme::Navy,
                           box, QStringLiteral("totalCaption")),
                 0, Qt::AlignVCenter);
    t->addStretch(1);
    m_total = new NumberLabel(box);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    m_total->setFont(Theme::displayFont(25, 0.5));
    t->addWidget(m_total);
    col->addLayout(t);

    m_pay = new NumberButton(box);
    m_pay->setObjectName(QStringLiteral("payButton"));
    m_pay->setFont(Theme::displayFont(21, 1));
    m_pay->setIconSize(QSize(24, 24));
    m_pay->setMinimumHeight(56);
    m_pay->setCursor(Qt::PointingHandCursor);
    // The same signal is sent whether or not a shift is open; the button's text tells the cashier
    // which of the two to expect.
    connect(m_pay, &QPushButton::clicked, this, &CartPanel::checkoutRequested);
    col->addWidget(m_pay);
    return box;
}

// The accent colour of the configuration, or amber while there is none. It is asked for afresh at
// each refresh, so a new configuration shows without a rebuild.
QColor CartPanel::emphasis() const {
    return m_pos.config() ? m_pos.config()->emphasisColor() : Theme::Amber;
}

// Without a configuration the module counts as on, so the panel asks for an open shift rather than
// skipping it.
bool CartPanel::shiftModuleOn() const {
    return !m_pos.config() || m_pos.config()->moduloTurnos;
}

// True when no shift is needed or one is open. The banner and the pay button both rest on this
// answer, so they cannot disagree.
bool CartPanel::shiftReady() const {
    return !shiftModuleOn() || m_turno.hasTurnoActivo();
}

// Scrolls to a line on the next turn of the event loop, so it can be called right after a change
// to the cart. The id is looked up only then: a line removed meanwhile has a negative row and
// nothing happens.
void CartPanel::showLine(quint64 lineId) {
    QTimer::singleShot(0, this, [this, lineId] {
        const int row = m_pos.rowOfLine(lineId);
        QWidget* line =
            row < 0 ? nullptr : m_lines->findChild<QWidget*>(QStringLiteral("cartLine%1").arg(row));
        if (!line)
            return;
        // The list and the scroll range take the new line in before the scroll to it.
        m_linesLayout->activate();
        // Sent, not posted: the scroll area has to work out its new range before the next
        // statement, or a new last line would lie beyond the old range.
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scroll, &relayout);
        m_scroll->ensureWidgetVisible(line, 0, 0);
    });
}

// Replaces all the rows with new ones for the present cart, then refreshes the rest. Lines are not
// compared with the old rows, so each cart change costs a full rebuild.
void CartPanel::rebuildLines() {
    // Rows go later: the button that changed the cart may still be in its click.
    while (m_linesLayout->count() > 1) {
        QLayoutItem* item = m_linesLayout->takeAt(0);
        if (QWidget* w = item->widget()) {
            // The old row lives on until deleteLater() takes effect. Without its name, findChild()
            // in showLine() cannot return it in place of the new row with the same number.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that does not delete the widget, which
        // goes its own way above.
        delete item;
    }
    const QList<CartItemModel>& cart = m_pos.cart();
    for (int row = 0; row < cart.size(); ++row) {
        if (row > 0) {
            auto* divider = new QFrame(m_lines);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(kDivider)));
            // Inserts just before the closing stretch. Three lines give row, divider, row,
            // divider, row, stretch: six items, with no divider above the first row.
            m_linesLayout->insertWidget(m_linesLayout->count() - 1, divider);
            divider->show();
        }
        // The row's layout is fixed when it is made from the panel's width at this moment, so a
        // change between 380 and 310 needs new rows.
        auto* line = new CartLineRow(&m_pos, m_pos.lineIdAt(row), row, width() < kWidthWide, m_lines);
        m_linesLayout->insertWidget(m_linesLayout->count() - 1, line);
        // At once, not on the next turn of the loop: a tap lands on the row the cashier sees.
        line->show();
    }
    m_body->setCurrentIndex(cart.isEmpty() ? 0 : 1);
    refresh();
}

// Brings all but the rows up to date from the view models. It reads the state afresh and keeps
// none of its own, so it may be called at any time and as often as needed.
void CartPanel::refresh() {
    const qsizetype lines = m_pos.cart().size();
    m_countBadge->setVisible(lines > 0);
    m_countBadge->setText(QString::number(lines));
    m_countBadge->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 1px 7px;")
            .arg(Theme::rgba(Theme::Navy), Theme::rgba(emphasis())));
    m_clear->setVisible(lines > 0);
    m_banner->setVisible(shiftModuleOn() && !shiftReady());
    // An empty reason means that the cart is not frozen; there is no separate flag.
    const QString motivo = m_pos.motivoCongelado();
    m_congelado->setVisible(!motivo.isEmpty());
    m_congeladoMotivo->setText(motivo);
    // The button sits inside the frozen notice, so it is seen only while that notice shows as
    // well.
    m_apartar->setVisible(m_pos.puedeApartarVenta());
    refreshChips();
    refreshTotals();
    refreshPayButton();
}

void CartPanel::refreshChips() {
    // The chips stay hidden until there is a configuration that turns the document module on.
    const bool documents = m_pos.config() && m_pos.config()->moduloDte;
    m_chips->setVisible(documents);
    for (QPushButton* chip : std::as_const(m_chipButtons)) {
        const bool selected = tipoDteDeCodigo(chip->property("tipoDte").toLongLong()) == m_pos.tipoDte();
        chip->setProperty("selected", selected);
        // The style is set directly for each state, because a style sheet rule on the "selected"
        // property would not be applied again when the property changes.
        chip->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                                      " border-radius: 10px; padding: 4px 6px; }")
                           .arg(Theme::rgba(Theme::Navy))
                     : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                      " border-radius: 10px; padding: 4px 6px; }")
                           .arg(Theme::rgba(Theme::Slate500), Theme::rgba(Theme::Slate300)));
    }
}

void CartPanel::refreshTotals() {
    const double ahorro = m_pos.totalDescuentoMayoreo();
    // At zero the row is hidden, though its text is still written below, so no old amount can
    // reappear with it.
    m_savingsRow->setVisible(ahorro > 0);
    m_savings->setText(QStringLiteral("- ") + AppFormatters::formatCurrency(ahorro));
    m_netoIva->setText(QStringLiteral("Neto: ") + AppFormatters::formatCurrency(m_pos.neto()) +
                       QStringLiteral("  •  IVA: ") + AppFormatters::formatCurrency(m_pos.iva()));
    m_total->setText(AppFormatters::formatCurrency(m_pos.subtotal()));
    m_total->setStyleSheet(colorCss(emphasis()));
}

void CartPanel::refreshPayButton() {
    // Two separate conditions: the button is hidden when the counter offers no checkout, but only
    // greyed out when the cart is empty.
    m_pay->setVisible(m_checkoutAvailable);
    m_pay->setEnabled(!m_pos.cart().isEmpty());
    // With a shift ready the button carries the amount, taken from the same subtotal() as the
    // total label, and the accent colour. Otherwise it says that the register is opened first and
    // turns navy.
    if (shiftReady()) {
        m_pay->setText(QStringLiteral("COBRAR (") + AppFormatters::formatCurrency(m_pos.subtotal()) +
                       QStringLiteral(")"));
        m_pay->setIcon(counterIcon(CounterIcon::CashRegister, Theme::White, 24));
        m_pay->setStyleSheet(Theme::filledButtonStyle(emphasis(), Theme::White, 14));
    } else {
        m_pay->setText(QStringLiteral("ABRIR CAJA Y COBRAR"));
        m_pay->setIcon(counterIcon(CounterIcon::LockOpen, Theme::White, 24));
        m_pay->setStyleSheet(Theme::filledButtonStyle(Theme::Navy, Theme::White, 14));
    }
}

void CartPanel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The top-level window is sure only once the panel is shown, and it can change if the panel is
    // moved to another one. The filter is then taken off the old window, so that its resizes no
    // longer set this width.
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    // The window may have been resized while the panel was hidden or before the filter was in
    // place, so the width is checked on each show.
    followWindow();
}

bool CartPanel::eventFilter(QObject* watched, QEvent* event) {
    // The window already has its new size when this event arrives, so followWindow() can read it
    // directly. The event is passed on to the window in the usual way.
    if (watched == m_window && event->type() == QEvent::Resize)
        followWindow();
    return QWidget::eventFilter(watched, event);
}

void CartPanel::followWindow() {
    if (!m_window)
        return;
    const int w = widthFor(m_window->width());
    // Most steps of a resize stay in the same width class. Leaving here spares a rebuild of the
    // rows for each of them.
    if (w == width() && minimumWidth() == w)
        return;
    // Before the rebuild, which reads width() to choose the narrow or wide rows. A window going
    // from 1200 to 1000 sets 310 here, and the new rows come out narrow.
    setFixedWidth(w);
    rebuildLines();
}

QCoro::Task<> CartPanel::mostrarDialogoComentario(QWidget* context, PosViewModel* pos,
                                                  PosViewModel::LineId id) {
    // This pointer is good only until the wait below. While the dialog is open the cart may
    // change, so afterwards the line is addressed by its id alone.
    const CartItemModel* line = pos->line(id);
    if (!line)
        co_return;
    // The view model may be destroyed while the dialog is open; the guard then becomes null and
    // the answer is dropped.
    QPointer<PosViewModel> guard(pos);
    const std::optional<QString> note =
        co_await CartNoteDialog::ask(context, line->nombre(), line->indicaciones());
    // No answer means that the cashier left the dialog, and the old note stays.
    if (!guard || !note)
        co_return;
    // An empty answer is stored as no note at all, so a removed note and one never written look
    // the same to the cart.
    pos->updateItemIndicaciones(id, note->isEmpty() ? std::nullopt : note);
}

} // namespace orvia
