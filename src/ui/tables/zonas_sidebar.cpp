/*
 * Draws the column of zones from one Input and turns its clicks into signals. setInput stores the
 * Input and rebuild discards the whole body and makes a new one, full or narrow, instead of
 * updating entries in place. The sidebar keeps no selection of its own: a click only emits, and
 * the highlight, the form and the list change when the owner calls setInput again. Both forms use
 * the same object names for all tables, the zones, the toggle and the create button, so a look-up
 * by name works in either.
 */
#include "ui/tables/zonas_sidebar.h"

#include "ui/common/fit_label.h"
#include "ui/common/mesas_icons.h"
#include "ui/common/plain_label.h"
#include "ui/common/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace orvia {

namespace {

const QColor kNavy = Theme::ZonesNavy;
// White at 20 % opacity, so it lightens the navy behind it: pressed rows, unselected count badges,
// dividers and the icon of the empty list.
const QColor kFaint = withAlpha(Theme::White, 0.2);

int countOf(const ZonaMesaModel& z) {
    return static_cast<int>(z.mesas.size());
}

// The opacity given replaces the colour's own instead of scaling it: 0.2 gives 20 % whatever alpha
// c came with. It works on a copy, so the caller's accent stays opaque.
QString tintCss(const QColor& c, double a) {
    QColor t = c;
    t.setAlphaF(a);
    return Theme::rgba(t);
}

// An entry of the full form: icon, label cut with an ellipsis, count badge and an optional delete.
QWidget* zonaTile(const QColor& accent, int count, MesasIcon icon, bool selected, std::function<void()> onTap,
                  const QString& label, std::function<void()> onDelete, const QString& name) {
    // The selected look is fixed in the style sheet when the entry is made; no rule follows the
    // button's checked state. Selecting another zone therefore needs new entries, which rebuild
    // makes.
    auto* b = new QPushButton;
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(44);
    b->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2;"
                                               " border-radius: 10px; }")
                                    .arg(tintCss(accent, 0.2), Theme::rgba(accent))
                              : QStringLiteral("QPushButton { background: transparent; border: none; }"
                                               "QPushButton:pressed { background: %1; }")
                                    .arg(Theme::rgba(kFaint)));
    // At 1024 px the sidebar is 170 wide: the name keeps what the icon, count and delete leave.
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(6, 6, 2, 6);
    row->setSpacing(4);
    auto* ic = new PlainLabel(b);
    ic->setPixmap(mesasIcon(icon, selected ? accent : Theme::Slate300, 18).pixmap(18, 18));
    // Icon, name and badge let the mouse through to the button below, so the row reacts as one
    // surface. Only the delete button takes its own presses.
    ic->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(ic);
    // As the category column: smaller down to 9 px, then two lines (the row's height holds them),
    // cut with "…" only below that.
    auto* text = new FitLabel(label, b);
    text->setObjectName(name + QStringLiteral("Label"));
    text->setFont(Theme::textFont(12, QFont::Bold));
    text->setPixelSizeRange(12, 9);
    text->setMaxLines(2);
    text->setColor(selected ? Theme::White : Theme::Slate300);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The Ignored policy keeps a long name from widening the row: the label takes the width left
    // over by the others through its stretch of 1, and FitLabel fits the text into that.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    auto* badge = new PlainLabel(QString::number(count), b);
    badge->setObjectName(name + QStringLiteral("Count"));
    badge->setFont(Theme::textFont(11, QFont::Black));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(24);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 1px 6px;")
                             .arg(Theme::rgba(selected ? Theme::Navy : Theme::White),
                                  selected ? Theme::rgba(accent) : Theme::rgba(kFaint)));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge);
    // An empty function means the entry cannot be deleted: the button is left out and the name
    // gets its space.
    if (onDelete) {
        auto* del = new QToolButton(b);
        del->setObjectName(name + QStringLiteral("Delete"));
        del->setToolTip(QStringLiteral("Eliminar zona"));
        del->setIcon(mesasIcon(MesasIcon::Trash, Theme::Red400, 16));
        del->setCursor(Qt::PointingHandCursor);
        del->setAutoRaise(true);
        // Inside the zone's own touch row: without the application's 40 px minimum for tool buttons.
        del->setFixedSize(28, 32);
        del->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; min-width: 0;"
                                          " min-height: 0; padding: 0; }"));
        // The delete button lies over the row and consumes the click, so deleting a zone does not
        // select it as well.
        QObject::connect(del, &QToolButton::clicked, del, [onDelete] { onDelete(); });
        row->addWidget(del);
    }
    // A checkable button flips its state by itself before it emits clicked. Putting `selected`
    // back first keeps the entry as the last Input described it: an unselected one goes from false
    // to true on the click and back to false here, and only then is the tap reported.
    QObject::connect(b, &QPushButton::clicked, b, [b, selected, onTap] {
        b->setChecked(selected);
        onTap();
    });
    return b;
}

} // namespace

// The layout has to exist before rebuild, which adds the body to it. The first body comes from a
// default Input: full form, 210 wide, no zones and no create button.
ZonasSidebar::ZonasSidebar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zonasSidebar"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Amber stands in while there is no configuration to take the emphasis colour from.
QColor ZonasSidebar::accentOf(const std::optional<ConfigModel>& config) {
    return config ? config->emphasisColor() : Theme::Amber;
}

// Rebuilds on every call, even when the new Input equals the old one, so the scroll position of
// the zone list starts again at the top.
void ZonasSidebar::setInput(Input input) {
    m_in = std::move(input);
    rebuild();
}

// Entries and body have no background of their own, so the navy painted here is what shows behind
// them.
void ZonasSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kNavy);
}

void ZonasSidebar::rebuild() {
    // The old entries may be running the tap that led here: they go once it is over.
    if (m_body) {
        // Hiding and unparenting take effect at once: the old body leaves the layout and is no
        // longer found by name, so it never stands next to the new one with the same object names.
        // Only the destruction waits for the event loop.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // The builders parent their widgets to m_body, so it must already point to the new body when
    // they run.
    m_body = new QWidget(this);
    m_body->setObjectName(m_in.colapsado ? QStringLiteral("zonasNarrow") : QStringLiteral("zonasFull"));
    auto* col = new QVBoxLayout(m_body);
    const QColor accent = accentOf(m_in.config);
    // The width is fixed in both forms; Input::width counts only in the full one, the narrow one
    // always takes kNarrowWidth.
    setFixedWidth(m_in.colapsado ? kNarrowWidth : m_in.width);
    if (m_in.colapsado)
        buildNarrow(col, accent);
    else
        buildFull(col, accent);
    layout()->addWidget(m_body);
    // A child added to a parent that is already on screen stays hidden until it is shown.
    m_body->show();
}

// From top to bottom: header, all tables, divider, zones and the create button. The zone part
// takes the spare height, which keeps the create button at the bottom edge.
void ZonasSidebar::buildFull(QVBoxLayout* col, const QColor& accent) {
    col->setContentsMargins(8, 14, 8, 14);
    col->setSpacing(8);
    buildFullHeader(col, accent);

    // "All tables" is the entry for no zone: it is highlighted when selectedZona is empty, emits
    // an empty optional and passes no delete function.
    col->addWidget(zonaTile(
        accent, m_in.totalMesas, MesasIcon::Dashboard, !m_in.selectedZona,
        [this] { emit zonaSelected(std::nullopt); }, QStringLiteral("TODAS LAS MESAS"), {},
        QStringLiteral("zonaTodas")));
    auto* divider = new QFrame(m_body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(kFaint)));
    col->addWidget(divider);

    buildZonaList(col, accent);
    if (m_in.puedeGestionarZonas) {
        auto* crear = new QPushButton(QStringLiteral("CREAR ZONA"), m_body);
        crear->setObjectName(QStringLiteral("crearZonaButton"));
        crear->setIcon(mesasIcon(MesasIcon::Add, Theme::Navy, 18));
        crear->setFont(Theme::textFont(13, QFont::Bold));
        crear->setCursor(Qt::PointingHandCursor);
        crear->setMinimumHeight(44);
        crear->setStyleSheet(Theme::filledButtonStyle(accent, Theme::Navy, 10));
        // Only asks for a zone; the new entry appears once the owner passes a list that contains
        // it.
        connect(crear, &QPushButton::clicked, this, [this] { emit crearZonaRequested(); });
        col->addWidget(crear);
    }
}

void ZonasSidebar::buildFullHeader(QVBoxLayout* col, const QColor& accent) {
    auto* header = new QHBoxLayout;
    auto* place = new PlainLabel(m_body);
    place->setPixmap(mesasIcon(MesasIcon::Place, accent, 20).pixmap(20, 20));
    header->addWidget(place);
    auto* title = new PlainLabel(QStringLiteral("ZONAS"), m_body);
    title->setObjectName(QStringLiteral("zonasTitle"));
    title->setFont(Theme::displayFont(18, 1));
    title->setStyleSheet(QStringLiteral("color: white;"));
    // The stretch on the title pushes the collapse button to the right edge.
    header->addWidget(title, 1);
    auto* collapse = new QToolButton(m_body);
    collapse->setObjectName(QStringLiteral("zonasToggle"));
    collapse->setToolTip(QStringLiteral("Colapsar panel"));
    collapse->setIcon(mesasIcon(MesasIcon::ChevronLeft, Theme::Slate300, 18));
    collapse->setAutoRaise(true);
    collapse->setCursor(Qt::PointingHandCursor);
    // `colapsado` is not flipped here. The form changes when the owner answers with an Input that
    // carries the new value.
    connect(collapse, &QToolButton::clicked, this, [this] { emit colapsarToggled(); });
    header->addWidget(collapse);
    col->addLayout(header);
}

void ZonasSidebar::buildZonaList(QVBoxLayout* col, const QColor& accent) {
    if (m_in.zonas.isEmpty()) {
        col->addSpacing(16);
        auto* icon = new PlainLabel(m_body);
        icon->setPixmap(mesasIcon(MesasIcon::Layers, kFaint, 34).pixmap(34, 34));
        col->addWidget(icon, 0, Qt::AlignHCenter);
        auto* none = new PlainLabel(QStringLiteral("Sin zonas creadas"), m_body);
        none->setObjectName(QStringLiteral("zonasVacio"));
        none->setFont(Theme::textFont(12));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate400)));
        col->addWidget(none, 0, Qt::AlignHCenter);
        // Takes the place of the scroll area's stretch, so the create button stays at the bottom
        // without zones too.
        col->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(m_body);
        scroll->setObjectName(QStringLiteral("zonasScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The list follows the viewport's width. With the horizontal bar off, a long name has to
        // shrink or wrap inside its row instead of running out sideways.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea { background: transparent; border: none; }"
                           "QScrollBar:vertical { width: 4px; background: transparent; }"
                           "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60);"
                           " border-radius: 2px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
        // The viewport paints its own background, so it gets the column's navy explicitly.
        scroll->viewport()->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(kNavy)));
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("zonasList"));
        auto* l = new QVBoxLayout(list);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        for (const ZonaMesaModel& z : m_in.zonas) {
            // Compared by id, so a zone stays selected after a reload that changed its tables or
            // its name. If the selected id is not in the list, no entry is highlighted, not even
            // "all tables".
            const bool selected = m_in.selectedZona && m_in.selectedZona->id == z.id;
            // Stays empty for users who do not manage zones, and zonaTile then leaves the delete
            // button out. The lambdas hold a copy of the zone, because a tap can replace m_in
            // while its entry is still running.
            std::function<void()> del;
            if (m_in.puedeGestionarZonas)
                del = [this, z] { emit eliminarZonaRequested(z); };
            l->addWidget(zonaTile(
                accent, countOf(z), MesasIcon::Deck, selected, [this, z] { emit zonaSelected(z); },
                z.nombre.toUpper(), del, QStringLiteral("zona") + QString::number(z.id)));
        }
        // Keeps a short list at the top instead of spreading its rows over the height.
        l->addStretch(1);
        scroll->setWidget(list);
        col->addWidget(scroll, 1);
    }
}

// The narrow form shows icons with counts and leaves the names to the tool tips. Zones can be
// created here, but deleting one needs the full form. The side margins of 7 leave 62 - 14 = 48 px,
// exactly the width of an entry.
void ZonasSidebar::buildNarrow(QVBoxLayout* col, const QColor& accent) {
    col->setContentsMargins(7, 14, 7, 14);
    col->setSpacing(8);
    auto* expand = new QToolButton(m_body);
    expand->setObjectName(QStringLiteral("zonasToggle"));
    expand->setToolTip(QStringLiteral("Expandir Zonas"));
    expand->setIcon(mesasIcon(MesasIcon::ChevronRight, Theme::Slate300, 20));
    expand->setAutoRaise(true);
    expand->setCursor(Qt::PointingHandCursor);
    connect(expand, &QToolButton::clicked, this, [this] { emit colapsarToggled(); });
    col->addWidget(expand, 0, Qt::AlignHCenter);

    // Capturing by reference is fine here because `entry` is only called before buildNarrow
    // returns. The click handler inside outlives it and therefore captures by value.
    auto entry = [&](const QString& name, MesasIcon icon, int count, bool selected, const QString& tip,
                     std::function<void()> tap) {
        auto* b = new QToolButton(m_body);
        b->setObjectName(name);
        b->setToolTip(plainToolTip(tip));
        b->setCheckable(true);
        b->setChecked(selected);
        b->setIcon(mesasIcon(icon, selected ? accent : Theme::Slate300, 20));
        b->setText(QString::number(count));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFont(Theme::textFont(11, QFont::Bold));
        b->setFixedSize(48, 52);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            selected ? QStringLiteral("QToolButton { color: white; background: %1; border: 1px solid %2;"
                                      " border-radius: 10px; }")
                           .arg(tintCss(accent, 0.2), Theme::rgba(accent))
                     : QStringLiteral("QToolButton { color: %1; background: transparent; border: none; }")
                           .arg(Theme::rgba(Theme::Slate300)));
        // As in zonaTile, the flip made by the click is undone before the tap is reported.
        connect(b, &QToolButton::clicked, this, [b, selected, tap] {
            b->setChecked(selected);
            tap();
        });
        col->addWidget(b, 0, Qt::AlignHCenter);
    };
    entry(QStringLiteral("zonaTodas"), MesasIcon::Dashboard, m_in.totalMesas, !m_in.selectedZona,
          QStringLiteral("Todas las Mesas (") + QString::number(m_in.totalMesas) + QLatin1Char(')'),
          [this] { emit zonaSelected(std::nullopt); });
    auto* divider = new QFrame(m_body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(kFaint)));
    col->addWidget(divider);
    for (const ZonaMesaModel& z : m_in.zonas) {
        const bool selected = m_in.selectedZona && m_in.selectedZona->id == z.id;
        entry(QStringLiteral("zona") + QString::number(z.id), MesasIcon::Deck, countOf(z), selected,
              z.nombre.toUpper() + QStringLiteral(" (") + QString::number(countOf(z)) +
                  QStringLiteral(" mesas)"),
              [this, z] { emit zonaSelected(z); });
    }
    // Pushes the create button to the bottom; without zones this gap is all there is below the
    // divider.
    col->addStretch(1);
    if (m_in.puedeGestionarZonas) {
        auto* plus = new QToolButton(m_body);
        plus->setObjectName(QStringLiteral("crearZonaButton"));
        plus->setToolTip(QStringLiteral("Crear Zona"));
        plus->setText(QStringLiteral("+"));
        plus->setFont(Theme::textFont(22, QFont::Bold));
        // A square of 44 with a corner radius of 22 gives a circle, so size and radius have to
        // change together.
        plus->setFixedSize(44, 44);
        plus->setCursor(Qt::PointingHandCursor);
        plus->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 22px; }")
                                .arg(Theme::rgba(Theme::Navy), Theme::rgba(accent)));
        connect(plus, &QToolButton::clicked, this, [this] { emit crearZonaRequested(); });
        col->addWidget(plus, 0, Qt::AlignHCenter);
    }
}

} // namespace orvia
