/*
 * Builds a modal panel of five tabs for the terminal, its printers, the catalogue grid, the branch
 * and the server address, and keeps it in step with an AppSettingsController. Widgets push edits
 * and taps into the controller; its changed signal runs refresh(), which writes the controller's
 * state back and rebuilds the lists whose content differs. Slow work runs in coroutines that check
 * the dialog is still open before they touch it again, then show a snack bar. The helpers at the
 * top paint icons and share styles. The widgets must be built before the first refresh.
 */
#include "ui/retail_pos/app_settings_dialog.h"

#include "data/services/kitchen_printer_service.h"
#include "ui/auth/auth_view_model.h"
#include "ui/common/navigator.h"
#include "ui/common/painted_icon.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "ui/retail_pos/counter_icons.h"
#include "ui/retail_pos/grid_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// These literals are 0xAARRGGBB, and fromRgba reads the top byte as alpha. A new colour needs the
// leading FF: without it the alpha would be zero and the colour would not show.
const QColor kSettingsBlueSoft = QColor::fromRgba(0xFFEFF6FF);
const QColor kGreenBadge = QColor::fromRgba(0xFF16A34A);
const QColor kWarningAmber = QColor::fromRgba(0xFFD97706);
const QColor kFieldFill = QColor::fromRgba(0xFFF8FAFC);
const QColor kCardBorder = Theme::Slate200;
const QColor kOrangeButton = QColor::fromRgba(0xFFEA580C);

// Turns a colour into the text the style sheets below insert, so that they share one notation.
QString css(const QColor& c) {
    return Theme::rgba(c);
}

// Drawn on a 24 by 24 grid and scaled to the wanted size, pen included: at size 22 the factor is
// about 0.92 and the 2-unit line comes out near 1.8 pixels. The rear sheet is an open line showing
// just the edge that sticks out to the left and above, so no filling is needed to hide the rest.
QPixmap copyIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        p.drawPolyline(
            QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(15, 3), QPointF(15, 5)}));
    });
}

// The roof repeats its first point at the end because drawPolyline does not close a shape. The
// body starts at y 9, where the roof ends, and the door stands on the body's floor at y 20.
QPixmap storeIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        setIconStroke(p, color);
        p.drawPolyline(
            QPolygonF({QPointF(3, 9), QPointF(5, 4), QPointF(19, 4), QPointF(21, 9), QPointF(3, 9)}));
        p.drawRect(QRectF(5, 9, 14, 11));
        p.drawRect(QRectF(10, 14, 4, 6));
    });
}

// Draws as many equal bars as there are columns, between x 2 and x 22 of the 24-unit grid. For 4
// columns the three gaps take 4.5, each bar is (20 - 4.5) / 4 = 3.875 wide, and the last starts at
// 18.125 and ends at 22. The count divides, so it must be at least 1.
QPixmap columnsIcon(int size, const QColor& color, int columns) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const qreal gap = 1.5;
        const qreal w = (20 - gap * (columns - 1)) / columns;
        for (int i = 0; i < columns; ++i)
            p.drawRoundedRect(QRectF(2 + i * (w + gap), 3, w, 18), 1.5, 1.5);
    });
}

// The ring and the stem are stroked without a fill; the dot is then filled without a pen, since a
// 2-unit outline would more than double its radius of 1.3.
QPixmap infoIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
    });
}

// The background is transparent so that the fill of the card behind shows through. The text may be
// empty, as for the values that refresh() writes later. Calling setStyleSheet on the label
// afterwards replaces the colour set here, so the new sheet has to state it again.
QLabel* settingsLabel(const QString& text, QWidget* parent, int px, QFont::Weight weight, const QColor& color,
                      const QString& name = QString()) {
    auto* l = new PlainLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    // Wrapping lets the long Spanish help texts break inside the fixed width of the dialog instead
    // of widening the column.
    l->setFont(Theme::textFont(px, weight));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return l;
}

// The focus rule changes the border alone, so the fill, the radius and the padding of the first
// rule stay in force while the field is being edited.
QString settingsFieldStyle() {
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px;"
                          " padding: 0 12px; color: %3; font-size: 15px; min-height: 46px; }"
                          "QLineEdit:focus { border: 2px solid %4; }")
        .arg(css(kFieldFill), css(kCardBorder), css(Theme::Navy), css(Theme::Amber));
}

// The five colours go in with a single arg call, which fills both places of %5: the text and the
// border of a checked chip are the same blue.
QString settingsChipStyle() {
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 18px;"
               " padding: 6px 14px; min-height: 32px; }"
               "QPushButton:checked { background: %4; color: %5; border: 2px solid %5; }")
        .arg(css(Theme::White), css(Theme::Slate800), css(kCardBorder), css(kSettingsBlueSoft),
             css(Theme::Blue600));
}

// A chip toggles by itself when tapped and no button group ties it to its neighbour. Which chip of
// a pair is checked is decided by refresh() from the controller's value, so a new chip also needs
// its line there.
QPushButton* settingsChip(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::textFont(13, QFont::DemiBold));
    b->setStyleSheet(settingsChipStyle());
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// The style is bound to the frame's object name. A plain QFrame rule would reach the labels inside
// as well, since QLabel is a QFrame, and draw a border round each of them. The name has to be set
// before the style, which reads it back, and it must be usable as a style sheet identifier.
QFrame* card(QWidget* parent, const QString& name = QString(), const QColor& fill = Theme::White,
             const QColor& border = kCardBorder) {
    auto* f = new QFrame(parent);
    f->setObjectName(name.isEmpty() ? QStringLiteral("settingsCard") : name);
    f->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(f->objectName(), css(fill), css(border)));
    return f;
}

// A page that scrolls, with its column of content.
QScrollArea* scrollingPage(const QString& name, QWidget*& content, QVBoxLayout*& col) {
    // Returns the scroll area and hands back the inner widget and its column through the two
    // references, for the caller to fill. The scroll area has no parent here; the page stack in
    // build() takes it over.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    // The content follows the width of the viewport, so labels wrap and the page grows downwards.
    // That is why the horizontal scroll bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    content = new QWidget;
    // The content gets a name of its own, the page's name plus a suffix, because the white
    // background is tied to it by selector. Without the selector the rule would spread to the
    // widgets inside.
    content->setObjectName(name + QStringLiteral("Content"));
    content->setStyleSheet(QStringLiteral("QWidget#%1 { background: white; }").arg(content->objectName()));
    col = new QVBoxLayout(content);
    col->setContentsMargins(24, 18, 24, 18);
    col->setSpacing(12);
    // The scroll area becomes the owner of the content. The column is already installed by now,
    // which lets the area take its size from the layout.
    scroll->setWidget(content);
    return scroll;
}

// An on/off switch: a track with a knob, green when on.
class SwitchButton : public QAbstractButton {
public:
    // Being checkable, the button flips its state before it sends clicked, so a handler receives
    // the new state and not the old one.
    explicit SwitchButton(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    // Room for the 50 by 24 track painted below, with 1 pixel left and right and 3 above and
    // below. The two must be changed together.
    QSize sizeHint() const override { return {52, 30}; }

protected:
    // The knob sits 12 pixels in from the end that matches the state: the track runs from x 1 to
    // 51, so its centre is at 39 when on and at 13 when off. With a radius of 9 in a track 24
    // high, a rim of 3 pixels stays visible around it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(1, 3, 50, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? kGreenBadge : Theme::Slate400);
        p.drawRoundedRect(track, 12, 12);
        p.setBrush(Theme::White);
        p.drawEllipse(QPointF(isChecked() ? track.right() - 12 : track.left() + 12, track.center().y()), 9,
                      9);
    }
};

// A tick box whose whole row takes the tap.
class TickBox : public QCheckBox {
public:
    // The minimum height of 40 gives a finger more room than the 22-pixel box would, and
    // paintEvent centres the box and the text in whatever height results.
    TickBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(Theme::textFont(14));
        setMinimumHeight(40);
    }

protected:
    // QCheckBox by itself answers to the indicator and its label. Using the whole rectangle makes
    // the empty space to the right of the text count as well.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // Replaces the native drawing, so the state, the box and the text have to be painted here. In
    // a row 40 high the box starts at y (40 - 22) / 2 = 9. It ends at x 23, and the text begins 11
    // pixels later, at 34.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(1, (height() - 22) / 2.0, 22, 22);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::Blue600);
            p.drawRoundedRect(box, 5, 5);
            paintGridIcon(p, GridIcon::Check, box.adjusted(2, 2, -2, -2), Qt::white);
        } else {
            p.setPen(QPen(Theme::Slate400, 2));
            p.setBrush(Qt::white);
            // The 2-pixel pen runs along the middle of the edge, half of it outside. Moving the
            // edge in by 1 makes the empty box cover the same 22 pixels as the filled one, so it
            // does not seem to jump when ticked.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        }
        p.setPen(Theme::Slate800);
        p.setFont(font());
        p.drawText(QRectF(box.right() + 11, 0, width() - box.right() - 11, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// The origin moves to the centre so that one tooth can be drawn eight times, turned by 45 degrees
// each time. Eight turns make 360, which leaves the painter upright again for the ring.
QPixmap AppSettingsDialog::gearIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.translate(12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int i = 0; i < 8; ++i) {
            // A tooth spans from 10.5 to 5.5 units from the centre. The ring reaches out to 7.5,
            // so each tooth overlaps it and no gap shows between them.
            p.drawRoundedRect(QRectF(-1.8, -10.5, 3.6, 5), 1, 1);
            p.rotate(45);
        }
        // Two circles in one path: under the odd-even rule that QPainterPath uses by default, the
        // inner one is left out of the fill and becomes the hole of the gear.
        QPainterPath ring;
        ring.addEllipse(QPointF(0, 0), 7.5, 7.5);
        ring.addEllipse(QPointF(0, 0), 3, 3);
        p.drawPath(ring);
    });
}

// Collects from the shell what the controller works with and delegates to the constructor below,
// which knows nothing of the shell. The services go over as pointers, so the shell has to outlive
// the dialog.
AppSettingsDialog::AppSettingsDialog(Shell& shell, std::function<void()> onRefresh, QWidget* parent)
    : AppSettingsDialog(AppSettingsController::Services{&shell.storage(), &shell.device(), &shell.printer(),
                                                        &shell.authViewModel(), &shell.posViewModel(),
                                                        &shell.kitchen(), &shell.serverAddress()},
                        std::move(onRefresh), parent) {}

// The controller is created in the initialiser list because build() already reads its address,
// port and server URL. It is a child of the dialog and is destroyed with it.
AppSettingsDialog::AppSettingsDialog(AppSettingsController::Services services,
                                     std::function<void()> onRefresh, QWidget* parent)
    : ModalDialog(parent), m_c(new AppSettingsController(std::move(services), std::move(onRefresh), this)) {
    setObjectName(QStringLiteral("appSettingsDialog"));
    setFixedWidth(kWidth);
    build();
    // Connected before anything is loaded, so that a close or a change that comes while the first
    // data arrives is not missed.
    connect(this, &ModalDialog::finished, m_c, &AppSettingsController::markClosed);
    connect(m_c, &AppSettingsController::changed, this, &AppSettingsDialog::refresh);
    // The name has a signal of its own because refresh() leaves the text fields alone. The
    // comparison skips setText when the text already matches, which would needlessly move the
    // cursor of someone typing.
    connect(m_c, &AppSettingsController::deviceNombreLoaded, this, [this] {
        if (m_nombre->text() != m_c->deviceNombre)
            m_nombre->setText(m_c->deviceNombre);
    });
    // Must come after build(), since it writes into widgets created there. It shows the state
    // known so far, before the load brings more.
    refresh();
    // A QCoro task starts running at once and goes on when its handle is dropped, so the
    // constructor does not wait. The later results arrive through the signals connected above.
    auto load = m_c->loadInitialData();
    Q_UNUSED(load);
}

// Looks up the modal host from the given widget and returns null when there is none, in which case
// no dialog is created. Callers must check the result before using it.
AppSettingsDialog* AppSettingsDialog::open(QWidget* context, Shell& shell, std::function<void()> onRefresh) {
    ModalHost* host = ModalHost::of(context);
    if (!host)
        return nullptr;
    auto* dialog = new AppSettingsDialog(shell, std::move(onRefresh));
    ModalOptions options = ModalOptions::dialog(true);
    // Set on the options before opening, since the host receives them in that call.
    options.maxHeightFraction = kMaxHeightFraction;
    host->open(dialog, options);
    return dialog;
}

// The width repeats the fixed width set in the constructor; 720 is the preferred height, and the
// pages scroll or stretch inside what the dialog is really given.
QSize AppSettingsDialog::sizeHint() const {
    return {kWidth, 720};
}

// Stacks the header, the tab bar, a thin rule, the pages and the action row without gaps between
// them. Each part sets its own margins, so the rule can run from edge to edge.
void AppSettingsDialog::build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildHeader());

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabBar"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setFont(Theme::textFont(13, QFont::DemiBold));
    m_tabs->setStyleSheet(
        QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 12px 6px; border: none;"
                       " border-bottom: 3px solid transparent; min-height: 22px; }"
                       "QTabBar::tab:selected { color: %2; border-bottom: 3px solid %3; }")
            .arg(css(Theme::Slate500), css(Theme::Navy), css(Theme::Amber)));
    // The order of these titles has to match the order in which the pages are added below, because
    // a tab and its page are joined by index alone. runSave() also uses such an index to jump to a
    // tab, so inserting one in the middle shifts the meaning of those numbers.
    for (const QString& t :
         {QStringLiteral("Dispositivo / Caja"), QStringLiteral("Impresora / POS"),
          QStringLiteral("Grilla Catálogo"), QStringLiteral("Sucursal"), QStringLiteral("Servidor")})
        m_tabs->addTab(t);
    col->addWidget(m_tabs);
    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(kCardBorder)));
    col->addWidget(rule);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    // The pages come without a parent and the stack takes ownership as they are added. The
    // builders also create the member widgets that refresh() fills, so every page is built now and
    // not when its tab is first opened.
    m_pages->addWidget(buildTabDispositivo());
    m_pages->addWidget(buildTabImpresora());
    m_pages->addWidget(buildTabGrilla());
    m_pages->addWidget(buildTabSucursal());
    m_pages->addWidget(buildTabServidor());
    // The stretch gives the pages the spare height, which keeps the tab bar at the top and the
    // buttons at the bottom whatever page is shown.
    col->addWidget(m_pages, 1);
    // The connection can come this late because the bar and the stack both start at index 0 once
    // their first entry is in.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("settingsActions"));
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(24, 10, 24, 18);
    row->setSpacing(10);
    // Starts empty and is shown by refresh() while the controller holds a save error. Its stretch
    // then lets a long message wrap in the space left of the buttons.
    m_saveError = settingsLabel(QString(), bottom, 13, QFont::DemiBold, Theme::RedDark,
                                QStringLiteral("settingsSaveError"));
    row->addWidget(m_saveError, 1);
    // Takes the free width only while there is no error to show.
    row->addStretch(0);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), bottom);
    cancel->setObjectName(QStringLiteral("settingsCancel"));
    Theme::styleTextButton(cancel, Theme::Slate500);
    // Leaves without calling guardarTodo(). The way out after a successful save is done(), in
    // runSave().
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    row->addWidget(cancel);
    m_save = new QPushButton(QStringLiteral("APLICAR Y GUARDAR"), bottom);
    m_save->setObjectName(QStringLiteral("settingsSave"));
    m_save->setFont(Theme::textFont(15, QFont::Bold));
    Theme::styleFilledButton(m_save, Theme::Navy, Theme::White);
    // The coroutine is started and its handle dropped, so the click returns at once. A second save
    // cannot be started from the button while refresh() keeps it disabled, as it does for as long
    // as the controller reports that it is saving.
    connect(m_save, &QPushButton::clicked, this, [this] {
        auto run = runSave();
        Q_UNUSED(run);
    });
    row->addWidget(m_save);
    col->addWidget(bottom);
}

// Uses nothing from the controller, so the header is built once and refresh() has no part in it.
QWidget* AppSettingsDialog::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("settingsHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 20, 24, 12);
    row->setSpacing(14);
    auto* icon = new PlainLabel(header);
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(gearIcon(28, Theme::White));
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(css(Theme::Navy)));
    // Aligned to the top so that the icon stays beside the title if the subtitle wraps to a second
    // line.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* title = new PlainLabel(QStringLiteral("PANEL DE CONFIGURACIÓN POS"), header);
    title->setObjectName(QStringLiteral("settingsTitle"));
    title->setFont(Theme::displayFont(26, 1));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::Navy)));
    titleRow->addWidget(title);
    auto* version = new PlainLabel(kVersion, header);
    version->setObjectName(QStringLiteral("settingsVersion"));
    version->setFont(Theme::textFont(11, QFont::Bold));
    version->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                               .arg(css(Theme::Primary), css(Theme::PrimaryContainer)));
    titleRow->addWidget(version, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(settingsLabel(QStringLiteral("Impresora USB/Red, Sucursal, Pantalla y Parámetros"),
                                   header, 13, QFont::Normal, Theme::Slate500,
                                   QStringLiteral("settingsSubtitle")));
    row->addLayout(texts, 1);
    return header;
}

// Lays out the terminal's identity: an explanation, the UUID, the editable name and a strip with
// the branch and the server's id. The UUID, the branch and the id are left blank here and filled
// by refresh().
QWidget* AppSettingsDialog::buildTabDispositivo() {
    QWidget* content = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* page = scrollingPage(QStringLiteral("settingsTabDispositivo"), content, col);

    QFrame* info =
        card(content, QStringLiteral("settingsInfoBox"), kSettingsBlueSoft, QColor::fromRgba(0xFFBFDBFE));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(14, 12, 14, 12);
    infoRow->setSpacing(10);
    auto* infoIconLabel = new PlainLabel(info);
    infoIconLabel->setPixmap(infoIcon(22, Theme::Blue600));
    infoRow->addWidget(infoIconLabel, 0, Qt::AlignTop);
    infoRow->addWidget(
        settingsLabel(
            QStringLiteral("Esta máquina se auto-registra en el servidor con su UUID único de hardware "
                           "al iniciar sesión. En la administración web aparecerá identificada con "
                           "estos mismos datos."),
            info, 13, QFont::Normal, QColor::fromRgba(0xFF1E40AF)),
        1);
    col->addWidget(info);

    QFrame* uuidCard = card(content, QStringLiteral("deviceUuidCard"));
    auto* u = new QVBoxLayout(uuidCard);
    u->setContentsMargins(16, 14, 16, 14);
    u->setSpacing(8);
    auto* uuidHead = new QHBoxLayout;
    uuidHead->addWidget(
        settingsLabel(QStringLiteral("Dispositivo / UUID"), uuidCard, 14, QFont::Bold, Theme::Navy));
    auto* unico = new PlainLabel(QStringLiteral("ÚNICO"), uuidCard);
    unico->setObjectName(QStringLiteral("deviceUuidBadge"));
    unico->setFont(Theme::textFont(11, QFont::Bold));
    unico->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px;")
                             .arg(css(kGreenBadge)));
    uuidHead->addWidget(unico);
    uuidHead->addStretch(1);
    u->addLayout(uuidHead);
    auto* uuidRow = new QHBoxLayout;
    // No text is given yet. refresh() writes the UUID or, as long as it is empty, a waiting
    // message.
    m_uuid = new PlainLabel(uuidCard);
    m_uuid->setObjectName(QStringLiteral("deviceUuidLabel"));
    m_uuid->setFont(Theme::monoFont(16));
    m_uuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_uuid->setStyleSheet(QStringLiteral("color: %1;").arg(css(Theme::Slate800)));
    uuidRow->addWidget(m_uuid, 1);
    m_copyUuid = new QToolButton(uuidCard);
    m_copyUuid->setObjectName(QStringLiteral("deviceUuidCopy"));
    m_copyUuid->setToolTip(QStringLiteral("Copiar UUID"));
    m_copyUuid->setIcon(QIcon(copyIcon(22, Theme::Slate500)));
    m_copyUuid->setIconSize(QSize(22, 22));
    m_copyUuid->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    m_copyUuid->setAutoRaise(true);
    connect(m_copyUuid, &QToolButton::clicked, this, [this] {
        // The text is taken from the controller and not from the label, which may hold the waiting
        // message instead of an identifier.
        QApplication::clipboard()->setText(m_c->deviceUuid());
        notify(SettingsNotice{QStringLiteral("UUID copiado al portapapeles."), Theme::SnackBackground, 2000});
    });
    uuidRow->addWidget(m_copyUuid);
    u->addLayout(uuidRow);
    u->addWidget(settingsLabel(
        QStringLiteral("Identificador persistente único de este terminal POS para vincular ventas, "
                       "cierres y turnos."),
        uuidCard, 12, QFont::Normal, Theme::Slate500));
    col->addWidget(uuidCard);

    QFrame* nameCard = card(content, QStringLiteral("deviceNombreCard"));
    auto* n = new QVBoxLayout(nameCard);
    n->setContentsMargins(16, 14, 16, 14);
    n->setSpacing(8);
    n->addWidget(settingsLabel(QStringLiteral("Nombre del Dispositivo / Terminal"), nameCard, 14, QFont::Bold,
                               Theme::Navy));
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    // selectAllOnTap() returns the field it was given, so it can wrap the constructor and the
    // result is stored in one step.
    m_nombre = selectAllOnTap(new QLineEdit(nameCard));
    m_nombre->setObjectName(QStringLiteral("deviceNombreField"));
    m_nombre->setPlaceholderText(QStringLiteral("Ej: Caja 1 - Mostrador, POS Barra, etc."));
    m_nombre->setStyleSheet(settingsFieldStyle());
    // Each change goes straight into the controller, which is why runSync() and runSave() pass no
    // text along. When the controller's own name is put into the field this writes the same value
    // back, and it ends there.
    connect(m_nombre, &QLineEdit::textChanged, this, [this](const QString& s) { m_c->deviceNombre = s; });
    nameRow->addWidget(m_nombre, 1);
    m_sync = new QPushButton(QStringLiteral("Sincronizar"), nameCard);
    m_sync->setObjectName(QStringLiteral("deviceSyncButton"));
    m_sync->setFont(Theme::textFont(14, QFont::Bold));
    m_sync->setIconSize(QSize(20, 20));
    Theme::styleFilledButton(m_sync, Theme::Blue600, Theme::White);
    // The spinner is a child of the button, placed by hand over the spot of the icon and not by a
    // layout. refresh() blanks the icon while the spinner is visible so that the two do not
    // overlap.
    m_syncSpinner = new Spinner(m_sync, 18, Theme::White, 2.5);
    m_syncSpinner->setObjectName(QStringLiteral("deviceSyncSpinner"));
    m_syncSpinner->move(14, 15);
    m_syncSpinner->hide();
    connect(m_sync, &QPushButton::clicked, this, [this] {
        auto run = runSync();
        Q_UNUSED(run);
    });
    nameRow->addWidget(m_sync);
    n->addLayout(nameRow);
    n->addWidget(settingsLabel(
        QStringLiteral("Este nombre identifica esta caja en los reportes de ventas, aperturas y en el "
                       "panel web."),
        nameCard, 12, QFont::Normal, Theme::Slate500));
    col->addWidget(nameCard);

    QFrame* strip = card(content, QStringLiteral("deviceStrip"), kFieldFill);
    auto* s = new QHBoxLayout(strip);
    s->setContentsMargins(16, 12, 16, 12);
    s->setSpacing(20);
    // Builds a small title over a value and stores the value's label in the member passed by
    // reference, so that refresh() can reach it. Both calls add their box with the same stretch,
    // which splits the strip in halves.
    auto pair = [&](const QString& title, QLabel*& value, const QString& name) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(settingsLabel(title, strip, 12, QFont::DemiBold, Theme::Slate500));
        value = settingsLabel(QString(), strip, 15, QFont::Bold, Theme::Navy, name);
        box->addWidget(value);
        s->addLayout(box, 1);
    };
    pair(QStringLiteral("Sucursal Vinculada"), m_sucursalVinculada, QStringLiteral("deviceSucursalLabel"));
    pair(QStringLiteral("ID Terminal Servidor"), m_terminalId, QStringLiteral("deviceIdLabel"));
    col->addWidget(strip);
    col->addStretch(1);
    return page;
}

// Lays out the receipt printer's options, the test buttons and the kitchen printers. The blocks
// for USB and for network are both created here, and refresh() shows the one that fits the
// connection type, so what was typed in the hidden one is kept.
QWidget* AppSettingsDialog::buildTabImpresora() {
    QWidget* content = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* page = scrollingPage(QStringLiteral("settingsTabImpresora"), content, col);

    auto* enabledRow = new QHBoxLayout;
    auto* enabledTexts = new QVBoxLayout;
    enabledTexts->setSpacing(2);
    enabledTexts->addWidget(settingsLabel(QStringLiteral("Habilitar Impresión Térmica ESC/POS"), content, 15,
                                          QFont::Bold, Theme::Navy));
    enabledTexts->addWidget(
        settingsLabel(QStringLiteral("Envía vouchers y tickets a la impresora térmica conectada"), content,
                      12, QFont::Normal, Theme::Slate500));
    enabledRow->addLayout(enabledTexts, 1);
    m_enabled = new SwitchButton(content);
    m_enabled->setObjectName(QStringLiteral("printerEnabledSwitch"));
    m_enabled->setAccessibleName(QStringLiteral("Habilitar Impresión Térmica ESC/POS"));
    // Listens to clicked and not to toggled: refresh() calls setChecked on this switch, and with
    // toggled that would send the value back to the controller as if the user had tapped. The two
    // tick boxes below rely on the same thing.
    connect(m_enabled, &QAbstractButton::clicked, this, [this](bool on) { m_c->setPrinterEnabled(on); });
    enabledRow->addWidget(m_enabled, 0, Qt::AlignVCenter);
    col->addLayout(enabledRow);

    col->addWidget(settingsLabel(QStringLiteral("Tipo de Conexión de Impresora:"), content, 14, QFont::Bold,
                                 Theme::Navy));
    auto* conn = new QHBoxLayout;
    conn->setSpacing(10);
    m_chipUsb = settingsChip(QStringLiteral("USB Directa (Recomendado)"), QStringLiteral("connectionUsbChip"),
                             content);
    m_chipNetwork = settingsChip(QStringLiteral("Red Ethernet / Wi-Fi (IP)"),
                                 QStringLiteral("connectionNetworkChip"), content);
    // The type travels as text. refresh() compares it with "usb" and treats any other value as
    // network, so the word here and the one there must stay equal.
    connect(m_chipUsb, &QPushButton::clicked, this,
            [this] { m_c->setConnectionType(QStringLiteral("usb")); });
    connect(m_chipNetwork, &QPushButton::clicked, this,
            [this] { m_c->setConnectionType(QStringLiteral("network")); });
    conn->addWidget(m_chipUsb);
    conn->addWidget(m_chipNetwork);
    col->addLayout(conn);

    // USB block.
    auto* usb = card(content, QStringLiteral("usbBlock"), kFieldFill);
    // Kept in a member because refresh() hides or shows the block as a whole.
    m_usbBlock = usb;
    auto* ub = new QVBoxLayout(usb);
    ub->setContentsMargins(14, 12, 14, 12);
    ub->setSpacing(8);
    auto* usbHead = new QHBoxLayout;
    usbHead->addWidget(
        settingsLabel(QStringLiteral("Seleccionar Impresora USB:"), usb, 14, QFont::Bold, Theme::Navy), 1);
    m_scanUsb = new QPushButton(QStringLiteral("Actualizar Dispositivos USB"), usb);
    m_scanUsb->setObjectName(QStringLiteral("usbScanButton"));
    m_scanUsb->setIcon(gridIcon(GridIcon::Refresh, Theme::Blue600, 18));
    Theme::styleTextButton(m_scanUsb, Theme::Blue600);
    m_scanUsb->setFont(Theme::textFont(13, QFont::DemiBold));
    m_scanSpinner = new Spinner(m_scanUsb, 16, Theme::Blue600, 2);
    m_scanSpinner->setObjectName(QStringLiteral("usbScanSpinner"));
    m_scanSpinner->move(12, 16);
    m_scanSpinner->hide();
    // The scan reports through the controller's state and gives no notice of its own, so it is
    // started directly and not through one of the run methods.
    connect(m_scanUsb, &QPushButton::clicked, this, [this] {
        auto run = m_c->scanUsbPrinters();
        Q_UNUSED(run);
    });
    usbHead->addWidget(m_scanUsb);
    ub->addLayout(usbHead);
    // This warning and the picker below take turns: refresh() shows the warning while the
    // controller has no USB choices, and the picker otherwise.
    m_usbEmpty = settingsLabel(
        QStringLiteral("No se detectaron dispositivos USB. Verifique que la impresora esté encendida y "
                       "conectada."),
        usb, 13, QFont::DemiBold, kWarningAmber, QStringLiteral("usbEmptyWarning"));
    // This replaces the style that settingsLabel() has just set, so the text colour has to be
    // repeated along with the new fill and border.
    m_usbEmpty->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 10px;")
            .arg(css(kWarningAmber), css(Theme::Amber50), css(QColor::fromRgba(0xFFFDE68A))));
    ub->addWidget(m_usbEmpty);
    // A wrapper round the caption and the combo box, so that one setVisible call hides both.
    m_usbPicker = new QWidget(usb);
    auto* up = new QVBoxLayout(m_usbPicker);
    up->setContentsMargins(0, 0, 0, 0);
    up->setSpacing(4);
    up->addWidget(settingsLabel(QStringLiteral("Dispositivo Impresora USB"), m_usbPicker, 12, QFont::DemiBold,
                                Theme::Slate500));
    m_usbCombo = new QComboBox(m_usbPicker);
    m_usbCombo->setObjectName(QStringLiteral("usbDeviceCombo"));
    m_usbCombo->setMinimumHeight(46);
    m_usbCombo->setFont(Theme::textFont(14));
    m_usbCombo->setStyleSheet(
        QStringLiteral("QComboBox { background: white; border: 1px solid %1; border-radius: 10px;"
                       " padding: 0 12px; color: %2; }")
            .arg(css(kCardBorder), css(Theme::Navy)));
    // QComboBox sends activated just for a choice made by the user. Clearing, filling and
    // selecting in rebuildUsbChoices() therefore do not come back here. The index is also the
    // position in the controller's list, because the items are added in that order.
    connect(m_usbCombo, &QComboBox::activated, this, [this](int index) { m_c->chooseUsbDevice(index); });
    up->addWidget(m_usbCombo);
    ub->addWidget(m_usbPicker);
    auto* hint = settingsLabel(
        QStringLiteral("Si tienes conectados otros dispositivos (como lector de códigos de barra), "
                       "asegúrate de elegir la impresora."),
        usb, 12, QFont::Normal, Theme::Slate500);
    // font() gives read-only access, so a copy is changed and set again; that keeps the size and
    // weight chosen by settingsLabel().
    QFont italic = hint->font();
    italic.setItalic(true);
    hint->setFont(italic);
    ub->addWidget(hint);
    col->addWidget(usb);

    // Network block.
    m_networkBlock = new QWidget(content);
    // Shares its place in the column with the USB block: one is hidden whenever the other is
    // visible, and a hidden widget takes no room in the layout.
    m_networkBlock->setObjectName(QStringLiteral("networkBlock"));
    auto* nb = new QHBoxLayout(m_networkBlock);
    nb->setContentsMargins(0, 0, 0, 0);
    nb->setSpacing(12);
    auto* ipCol = new QVBoxLayout;
    ipCol->setSpacing(4);
    ipCol->addWidget(settingsLabel(QStringLiteral("Dirección IP de Impresora *"), m_networkBlock, 12,
                                   QFont::DemiBold, Theme::Slate500));
    m_ip = selectAllOnTap(new QLineEdit(m_networkBlock));
    m_ip->setObjectName(QStringLiteral("printerIpField"));
    m_ip->setPlaceholderText(QStringLiteral("Ej: 192.168.1.100"));
    m_ip->setStyleSheet(settingsFieldStyle());
    // The stored address is put in before the connection is made, so filling the field does not
    // count as an edit. The port and the server URL follow the same order.
    m_ip->setText(m_c->printerIp);
    connect(m_ip, &QLineEdit::textChanged, this, [this](const QString& s) { m_c->printerIp = s; });
    ipCol->addWidget(m_ip);
    // The stretches 7 and 3 share the free width between the address and the port, which needs far
    // less of it.
    nb->addLayout(ipCol, 7);
    auto* portCol = new QVBoxLayout;
    portCol->setSpacing(4);
    portCol->addWidget(
        settingsLabel(QStringLiteral("Puerto"), m_networkBlock, 12, QFont::DemiBold, Theme::Slate500));
    m_port = selectAllOnTap(new QLineEdit(m_networkBlock));
    m_port->setObjectName(QStringLiteral("printerPortField"));
    m_port->setPlaceholderText(QStringLiteral("9100"));
    // The hint asks an on-screen keyboard for digits; the port itself stays text and goes to the
    // controller as a string.
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_port->setStyleSheet(settingsFieldStyle());
    m_port->setText(m_c->printerPort);
    connect(m_port, &QLineEdit::textChanged, this, [this](const QString& s) { m_c->printerPort = s; });
    portCol->addWidget(m_port);
    nb->addLayout(portCol, 3);
    col->addWidget(m_networkBlock);

    col->addWidget(
        settingsLabel(QStringLiteral("Ancho del Papel Térmico:"), content, 14, QFont::Bold, Theme::Navy));
    auto* paper = new QHBoxLayout;
    paper->setSpacing(10);
    // The chips send 80 or 58. refresh() checks the narrow one for exactly 58 and the wide one for
    // any other value, so one of the two is checked whatever width is stored.
    m_paper80 = settingsChip(QStringLiteral("80 mm (42 columnas)"), QStringLiteral("paper80Chip"), content);
    m_paper58 = settingsChip(QStringLiteral("58 mm (32 columnas)"), QStringLiteral("paper58Chip"), content);
    connect(m_paper80, &QPushButton::clicked, this, [this] { m_c->setPaperWidth(80); });
    connect(m_paper58, &QPushButton::clicked, this, [this] { m_c->setPaperWidth(58); });
    paper->addWidget(m_paper80);
    paper->addWidget(m_paper58);
    col->addLayout(paper);

    m_autoDrawer =
        new TickBox(QStringLiteral("Abrir gaveta de dinero en cobros en efectivo (RJ11)"), content);
    m_autoDrawer->setObjectName(QStringLiteral("autoDrawerCheck"));
    connect(m_autoDrawer, &QCheckBox::clicked, this, [this](bool on) { m_c->setAutoDrawer(on); });
    col->addWidget(m_autoDrawer);
    m_autoPrint = new TickBox(QStringLiteral("Imprimir comprobante automáticamente al cobrar"), content);
    m_autoPrint->setObjectName(QStringLiteral("autoPrintCheck"));
    connect(m_autoPrint, &QCheckBox::clicked, this, [this](bool on) { m_c->setAutoPrint(on); });
    col->addWidget(m_autoPrint);

    auto* tests = new QHBoxLayout;
    tests->setSpacing(10);
    m_printTest = new QPushButton(QStringLiteral("Imprimir Prueba"), content);
    m_printTest->setObjectName(QStringLiteral("printTestButton"));
    m_printTest->setFont(Theme::textFont(14, QFont::Bold));
    Theme::styleFilledButton(m_printTest, Theme::Navy, Theme::White);
    // This button has no icon, so during a test refresh() just disables it and shows the spinner
    // in the free space at its left.
    m_printSpinner = new Spinner(m_printTest, 18, Theme::White, 2.5);
    m_printSpinner->setObjectName(QStringLiteral("printTestSpinner"));
    m_printSpinner->move(14, 15);
    m_printSpinner->hide();
    connect(m_printTest, &QPushButton::clicked, this, [this] {
        auto run = runPrintTest();
        Q_UNUSED(run);
    });
    tests->addWidget(m_printTest, 1);
    // A local variable is enough: this button has no spinner and no busy state, so refresh() does
    // not need to find it again.
    auto* drawer = new QPushButton(QStringLiteral("Probar Gaveta"), content);
    drawer->setObjectName(QStringLiteral("drawerTestButton"));
    drawer->setFont(Theme::textFont(14, QFont::Bold));
    drawer->setIcon(counterIcon(CounterIcon::Drawer, Theme::White, 20));
    Theme::styleFilledButton(drawer, Theme::Slate500, Theme::White);
    connect(drawer, &QPushButton::clicked, this, [this] {
        auto run = runDrawerTest();
        Q_UNUSED(run);
    });
    tests->addWidget(drawer, 1);
    col->addLayout(tests);

    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(kCardBorder)));
    col->addWidget(divider);

    auto* kitchenHead = new QHBoxLayout;
    kitchenHead->addWidget(settingsLabel(QStringLiteral("Impresoras de Cocina en Red (TCP 9100)"), content,
                                         14, QFont::Bold, Theme::Navy),
                           1);
    m_testAll = new QPushButton(QStringLiteral("Probar Todas"), content);
    m_testAll->setObjectName(QStringLiteral("kitchenTestAllButton"));
    m_testAll->setFont(Theme::textFont(13, QFont::Bold));
    Theme::styleFilledButton(m_testAll, kOrangeButton, Theme::White);
    m_testAllSpinner = new Spinner(m_testAll, 16, Theme::White, 2);
    m_testAllSpinner->setObjectName(QStringLiteral("kitchenTestAllSpinner"));
    m_testAllSpinner->move(10, 16);
    m_testAllSpinner->hide();
    connect(m_testAll, &QPushButton::clicked, this, [this] {
        auto run = runKitchenTestAll();
        Q_UNUSED(run);
    });
    kitchenHead->addWidget(m_testAll);
    col->addLayout(kitchenHead);
    // Besides showing the message, this label leads rebuildKitchens() to the page: its parent
    // widget becomes the parent of the rows. It has to stay a direct child of the content.
    m_kitchenEmpty = settingsLabel(
        QStringLiteral("No hay impresoras de cocina registradas en el servidor para esta sucursal."), content,
        13, QFont::Normal, Theme::Slate500, QStringLiteral("kitchenEmpty"));
    col->addWidget(m_kitchenEmpty);
    // Left empty here and filled by rebuildKitchens(). It holds nothing but rows, with no stretch
    // at its end, so the rebuild can drain it completely; the stretch that pushes the rows up
    // belongs to the outer column.
    m_kitchenRows = new QVBoxLayout;
    m_kitchenRows->setSpacing(8);
    col->addLayout(m_kitchenRows);
    col->addStretch(1);
    return page;
}

// Offers 3, 4 or 5 columns as large cards. The icons get their pictures and the cards their
// checked state from refresh(), so nothing is selected at this point.
QWidget* AppSettingsDialog::buildTabGrilla() {
    QWidget* content = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* page = scrollingPage(QStringLiteral("settingsTabGrilla"), content, col);
    col->addWidget(settingsLabel(QStringLiteral("Cantidad de Columnas en Catálogo de Productos:"), content,
                                 15, QFont::Bold, Theme::Navy));
    col->addWidget(settingsLabel(
        QStringLiteral("Ajusta la densidad visual de productos en la pantalla según el tamaño de tu "
                       "monitor o tablet."),
        content, 13, QFont::Normal, Theme::Slate500));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    for (int columns : {3, 4, 5}) {
        auto* b = new QPushButton(content);
        b->setObjectName(QStringLiteral("gridCard%1").arg(columns));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        // A push button takes its size hint from its own text and icon, not from a layout put
        // inside it. Without the fixed height the card would shrink to the height of an empty
        // button and squeeze its content.
        b->setFixedHeight(150);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 14px; }"
                           "QPushButton:checked { background: %2; border: 2px solid %3; }")
                .arg(css(kCardBorder), css(kSettingsBlueSoft), css(Theme::Blue600)));
        auto* c = new QVBoxLayout(b);
        c->setContentsMargins(10, 14, 10, 14);
        c->setSpacing(8);
        auto* icon = new PlainLabel(b);
        icon->setObjectName(QStringLiteral("gridCardIcon"));
        icon->setAlignment(Qt::AlignCenter);
        // The labels lie on top of the button, and this lets the mouse events pass to it, so a tap
        // on the picture or the text works like a tap on the card.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Remembers on the icon which card it belongs to. refresh() reads the number back to draw
        // the right count of bars and to compare it with the controller's setting.
        icon->setProperty("columns", columns);
        c->addWidget(icon);
        auto* text = settingsLabel(QString::number(columns) + QStringLiteral(" COLUMNAS"), b, 15, QFont::Bold,
                                   Theme::Navy);
        text->setAlignment(Qt::AlignCenter);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->addWidget(text);
        if (columns == 4) {
            auto* badge = new PlainLabel(QStringLiteral("Recomendado"), b);
            badge->setObjectName(QStringLiteral("gridRecommendedBadge"));
            badge->setFont(Theme::textFont(11, QFont::Bold));
            badge->setAlignment(Qt::AlignCenter);
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badge->setStyleSheet(
                QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px;")
                    .arg(css(kGreenBadge)));
            c->addWidget(badge, 0, Qt::AlignHCenter);
        }
        // The number is captured by value, since the loop variable is gone by the time the card is
        // tapped.
        connect(b, &QPushButton::clicked, this, [this, columns] { m_c->setGridColumns(columns); });
        row->addWidget(b);
        m_gridCards << b;
    }
    col->addLayout(row);
    col->addStretch(1);
    return page;
}

// Does not use scrollingPage(): here the heading, the reload button and the hint stay in place and
// just the list of branches scrolls under them.
QWidget* AppSettingsDialog::buildTabSucursal() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settingsTabSucursal"));
    page->setStyleSheet(QStringLiteral("QWidget#settingsTabSucursal { background: white; }"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 18, 24, 12);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(settingsLabel(QStringLiteral("Cambiar Sucursal Activa de Trabajo:"), page, 15,
                                  QFont::Bold, Theme::Navy),
                    1);
    m_reloadSucursales = new QToolButton(page);
    m_reloadSucursales->setObjectName(QStringLiteral("sucursalesReload"));
    m_reloadSucursales->setToolTip(QStringLiteral("Recargar sucursales del servidor"));
    m_reloadSucursales->setIcon(gridIcon(GridIcon::Refresh, Theme::Blue600, 22));
    m_reloadSucursales->setIconSize(QSize(22, 22));
    m_reloadSucursales->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    m_reloadSucursales->setAutoRaise(true);
    // Sits at the centre of the button if this is 48 pixels wide: 14 on each side of 20. refresh()
    // removes the icon while it is shown.
    m_reloadSpinner = new Spinner(m_reloadSucursales, 20, Theme::Blue600, 2.5);
    m_reloadSpinner->setObjectName(QStringLiteral("sucursalesSpinner"));
    m_reloadSpinner->move(14, 14);
    m_reloadSpinner->hide();
    connect(m_reloadSucursales, &QToolButton::clicked, this, [this] {
        auto run = m_c->fetchSucursales();
        Q_UNUSED(run);
    });
    head->addWidget(m_reloadSucursales);
    col->addLayout(head);
    col->addWidget(settingsLabel(
        QStringLiteral("Selecciona la sucursal para cargar sus productos, turnos, banners y colores de "
                       "marca."),
        page, 13, QFont::Normal, Theme::Slate500));

    // The order of the three pages is fixed by refresh(), which selects them by number: 0 while
    // loading, 1 when there are no branches and 2 for the list.
    m_sucursalState = new QStackedWidget(page);
    m_sucursalState->setObjectName(QStringLiteral("sucursalState"));
    auto* loading = new QWidget;
    auto* l = new QVBoxLayout(loading);
    l->addStretch(1);
    l->addWidget(new Spinner(loading, 36, Theme::Amber, 4), 0, Qt::AlignHCenter);
    l->addStretch(1);
    m_sucursalState->addWidget(loading);

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("sucursalesEmpty"));
    auto* e = new QVBoxLayout(empty);
    e->addStretch(1);
    auto* shop = new PlainLabel(empty);
    shop->setPixmap(storeIcon(48, Theme::Slate400));
    e->addWidget(shop, 0, Qt::AlignHCenter);
    auto* none = settingsLabel(QStringLiteral("No se encontraron sucursales registradas."), empty, 14,
                               QFont::DemiBold, Theme::Slate500);
    none->setAlignment(Qt::AlignCenter);
    e->addWidget(none);
    auto* ask = new QPushButton(QStringLiteral("Consultar Servidor"), empty);
    ask->setObjectName(QStringLiteral("sucursalesConsultar"));
    Theme::styleFilledButton(ask, Theme::Blue600, Theme::White);
    // Asks for the list in the same way as the reload button above. While it loads, refresh()
    // moves the stack from this page to the loading one.
    connect(ask, &QPushButton::clicked, this, [this] {
        auto run = m_c->fetchSucursales();
        Q_UNUSED(run);
    });
    e->addWidget(ask, 0, Qt::AlignHCenter);
    e->addStretch(1);
    m_sucursalState->addWidget(empty);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sucursalesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sucursalList = new QWidget;
    m_sucursalList->setObjectName(QStringLiteral("sucursalesList"));
    m_sucursalList->setStyleSheet(QStringLiteral("QWidget#sucursalesList { background: white; }"));
    m_sucursalRows = new QVBoxLayout(m_sucursalList);
    m_sucursalRows->setContentsMargins(0, 4, 0, 4);
    m_sucursalRows->setSpacing(8);
    // This stretch stays at the end for good and keeps a short list at the top.
    // rebuildSucursales() depends on it: it removes entries until one is left and inserts the new
    // tiles in front of it.
    m_sucursalRows->addStretch(1);
    scroll->setWidget(m_sucursalList);
    m_sucursalState->addWidget(scroll);
    col->addWidget(m_sucursalState, 1);
    return page;
}

// Holds the server's base URL. The field is filled here once, and refresh() does not write to it,
// so a change elsewhere in the panel cannot undo what is being typed.
QWidget* AppSettingsDialog::buildTabServidor() {
    QWidget* content = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* page = scrollingPage(QStringLiteral("settingsTabServidor"), content, col);
    col->addWidget(settingsLabel(QStringLiteral("URL del Servidor Backend (API Laravel):"), content, 15,
                                 QFont::Bold, Theme::Navy));
    col->addWidget(settingsLabel(QStringLiteral("Configura la IP o dominio del servidor central o local."),
                                 content, 13, QFont::Normal, Theme::Slate500));
    col->addWidget(settingsLabel(QStringLiteral("URL Base"), content, 12, QFont::DemiBold, Theme::Slate500));
    m_baseUrl = selectAllOnTap(new QLineEdit(content));
    m_baseUrl->setObjectName(QStringLiteral("baseUrlField"));
    m_baseUrl->setPlaceholderText(QStringLiteral("http://192.168.1.10/orvia/public"));
    m_baseUrl->setStyleSheet(settingsFieldStyle());
    m_baseUrl->setText(m_c->baseUrl);
    connect(m_baseUrl, &QLineEdit::textChanged, this, [this](const QString& s) { m_c->baseUrl = s; });
    col->addWidget(m_baseUrl);
    col->addStretch(1);
    return page;
}

// Marks the field with a property besides installing the filter, because the filter function is
// shared: the mark tells it which of the watched objects want this behaviour.
QLineEdit* AppSettingsDialog::selectAllOnTap(QLineEdit* field) {
    field->installEventFilter(this);
    field->setProperty("selectAllOnTap", true);
    return field;
}

// The filter sees the release before the field does. Selecting right away would let the field's
// own handling follow and possibly alter the selection, so it is put off to the next turn of the
// event loop. The field is the timer's context, which drops the call if the field is destroyed
// first. The event itself is passed on as usual.
bool AppSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // A tap on a field selects its whole text, so what is typed replaces it.
    if (event->type() == QEvent::MouseButtonRelease && watched->property("selectAllOnTap").toBool())
        if (auto* field = qobject_cast<QLineEdit*>(watched); field && !field->text().isEmpty())
            QTimer::singleShot(0, field, [field] { field->selectAll(); });
    return ModalDialog::eventFilter(watched, event);
}

// Copies the controller's state into the widgets and may run any number of times. It does not feed
// back into the controller, because the handlers of the buttons and the combo box listen to user
// actions and not to state changes. The text fields are left out on purpose of keeping what is
// being typed.
void AppSettingsDialog::refresh() {
    // Dispositivo / Caja
    const QString uuid = m_c->deviceUuid();
    // An empty UUID means that there is nothing to copy yet, so the waiting text is shown and the
    // copy button is hidden.
    m_uuid->setText(uuid.isEmpty() ? QStringLiteral("Generando identificador...") : uuid);
    m_copyUuid->setVisible(!uuid.isEmpty());
    const bool registering = m_c->isRegistering();
    m_sync->setEnabled(!registering);
    // An empty QIcon clears the place where the spinner then turns; once the registration ends,
    // the icon is put back.
    m_sync->setIcon(registering ? QIcon() : counterIcon(CounterIcon::Sync, Theme::White, 20));
    m_syncSpinner->setVisible(registering);
    const auto& sucursal = m_c->selectedSucursal();
    m_sucursalVinculada->setText(sucursal ? sucursal->nombre : QStringLiteral("Sin sucursal seleccionada"));
    // The id is optional, and having one is what counts as registered. An id of 7 gives "#7
    // (Registrado)" in green; without one the text says that registration is pending, in amber.
    const bool registrado = m_c->deviceId().has_value();
    m_terminalId->setText(registrado ? QStringLiteral("#%1 (Registrado)").arg(*m_c->deviceId())
                                     : QStringLiteral("Auto-registro pendiente"));
    m_terminalId->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                    .arg(css(registrado ? kGreenBadge : kWarningAmber)));

    // Grilla
    for (QPushButton* b : std::as_const(m_gridCards)) {
        // Found by object name, because a card holds other labels too. The name must stay the same
        // as in buildTabGrilla().
        auto* icon = b->findChild<QLabel*>(QStringLiteral("gridCardIcon"));
        const int columns = icon->property("columns").toInt();
        const bool on = columns == m_c->gridColumns();
        // Set on each card, which also clears the one chosen before and corrects the toggle a tap
        // has made on the button itself.
        b->setChecked(on);
        icon->setPixmap(columnsIcon(40, on ? Theme::Blue600 : Theme::Slate400, columns));
    }

    // Sucursal
    const bool loading = m_c->isLoadingSucursales();
    m_reloadSucursales->setEnabled(!loading);
    m_reloadSucursales->setIcon(loading ? QIcon() : gridIcon(GridIcon::Refresh, Theme::Blue600, 22));
    m_reloadSpinner->setVisible(loading);
    const bool empty = m_c->sucursales().isEmpty();
    // The loading page is used just when there is nothing to show. If branches are already listed,
    // a reload keeps page 2 on screen and the small spinner in the heading is the sign that it is
    // running.
    m_sucursalState->setCurrentIndex(empty ? (loading ? 0 : 1) : 2);
    rebuildSucursales();

    // Impresora / POS
    m_enabled->setChecked(m_c->printerEnabled());
    const bool usb = m_c->connectionType() == QLatin1String("usb");
    m_chipUsb->setChecked(usb);
    m_chipNetwork->setChecked(!usb);
    m_usbBlock->setVisible(usb);
    m_networkBlock->setVisible(!usb);
    const bool scanning = m_c->isScanningUsb();
    m_scanUsb->setEnabled(!scanning);
    m_scanUsb->setIcon(scanning ? QIcon() : gridIcon(GridIcon::Refresh, Theme::Blue600, 18));
    m_scanSpinner->setVisible(scanning);
    m_usbEmpty->setVisible(m_c->usbChoices().isEmpty());
    m_usbPicker->setVisible(!m_c->usbChoices().isEmpty());
    // Runs whether or not there are choices, so that the combo box is also emptied when the last
    // device disappears.
    rebuildUsbChoices();
    m_paper80->setChecked(m_c->paperWidth() != 58);
    m_paper58->setChecked(m_c->paperWidth() == 58);
    m_autoDrawer->setChecked(m_c->autoDrawer());
    m_autoPrint->setChecked(m_c->autoPrint());
    const bool printing = m_c->isPrintingTest();
    m_printTest->setEnabled(!printing);
    m_printSpinner->setVisible(printing);
    // Has to come before the loop over the kitchen buttons below. It may replace them, and the new
    // ones start enabled and without a spinner until that loop gives them the state of a test
    // still running.
    rebuildKitchens();
    const bool testingAll = m_c->isTestingAllKitchens();
    m_testAll->setEnabled(!testingAll);
    m_testAllSpinner->setVisible(testingAll);
    for (const KitchenButton& k : std::as_const(m_kitchenButtons)) {
        // A running test is looked up by address, so two rows with the same address show as busy
        // together.
        const bool testing = m_c->isTestingKitchen(k.direccion);
        k.button->setEnabled(!testing);
        k.spinner->setVisible(testing);
    }

    // The save.
    m_save->setEnabled(!m_c->isSaving());
    m_saveError->setText(m_c->saveError().value_or(QString()));
    // Hidden when there is no error and not merely empty, so that the stretch beside it can take
    // the width and keep the buttons at the right.
    m_saveError->setVisible(m_c->saveError().has_value());
}

// Rebuilds the tiles when their content or the chosen branch has changed. refresh() comes here on
// each change of the controller, and without this check the tiles would be replaced for matters
// that have nothing to do with them.
void AppSettingsDialog::rebuildSucursales() {
    const auto& list = m_c->sucursales();
    const std::optional<qint64> chosen =
        m_c->selectedSucursal() ? std::optional<qint64>(m_c->selectedSucursal()->id) : std::nullopt;
    // The signature starts with the chosen id, or "-" for none, because the tick and the colours
    // of a tile depend on it. With branch 2 chosen, a branch 1 "Centro" without address and a
    // branch 2 "Norte" at "Av. 5" give "2|1/Centro/|2/Norte/Av. 5". A property newly shown on the
    // tiles must be added here, or its changes will not appear.
    QString signature = chosen ? QString::number(*chosen) : QStringLiteral("-");
    for (const SucursalModel& s : list)
        signature += u'|' + QString::number(s.id) + u'/' + s.nombre + u'/' + s.direccion.value_or(QString());
    if (signature == m_sucursalSignature)
        return;
    m_sucursalSignature = signature;
    // Old tiles go on the next turn of the loop: the tap being handled may be one of them.
    while (m_sucursalRows->count() > 1) {
        // takeAt removes the entry from the layout and leaves its deletion to the caller. Deleting
        // the item does not delete the widget, so the two are dealt with separately.
        QLayoutItem* item = m_sucursalRows->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Hidden at once, since the old tile would otherwise stay visible under the new ones
            // until its deletion comes round.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int index = 0;
    for (const SucursalModel& s : list) {
        const bool on = chosen && *chosen == s.id;
        auto* tile = new QPushButton(m_sucursalList);
        tile->setObjectName(QStringLiteral("sucursalTile%1").arg(s.id));
        tile->setCheckable(true);
        tile->setChecked(on);
        tile->setFocusPolicy(Qt::NoFocus);
        tile->setCursor(Qt::PointingHandCursor);
        // As with the grid cards, the button ignores the layout inside it when it works out its
        // size, so the height for two lines of text is given by hand.
        tile->setMinimumHeight(66);
        tile->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 12px;"
                           " text-align: left; }"
                           "QPushButton:checked { background: %2; border: 2px solid %3; }")
                .arg(css(kCardBorder), css(kSettingsBlueSoft), css(Theme::Blue600)));
        auto* r = new QHBoxLayout(tile);
        r->setContentsMargins(12, 8, 14, 8);
        r->setSpacing(12);
        auto* avatar = new PlainLabel(tile);
        avatar->setFixedSize(42, 42);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setPixmap(storeIcon(22, on ? Theme::White : Theme::Slate500));
        avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 21px;")
                                  .arg(css(on ? Theme::Blue600 : Theme::Slate200)));
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name =
            settingsLabel(s.nombre, tile, 15, QFont::Bold, Theme::Navy, QStringLiteral("sucursalTileName"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        // A missing address and one made of blanks are treated alike and get the fallback text;
        // any other address is shown as stored, without trimming.
        const QString dir = s.direccion && !s.direccion->trimmed().isEmpty()
                                ? *s.direccion
                                : QStringLiteral("Sin dirección registrada");
        auto* address = settingsLabel(dir, tile, 12, QFont::Normal, Theme::Slate500,
                                      QStringLiteral("sucursalTileAddress"));
        address->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(address);
        r->addLayout(texts, 1);
        if (on) {
            auto* check = new PlainLabel(tile);
            check->setObjectName(QStringLiteral("sucursalTileCheck"));
            check->setPixmap(gridIcon(GridIcon::CheckCircle, Theme::Blue600, 24).pixmap(24, 24));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            r->addWidget(check);
        }
        // The loop variable refers into the controller's list, which a reload can replace while
        // the tile is still on screen. The handler therefore keeps a branch of its own.
        const SucursalModel copy = s;
        connect(tile, &QPushButton::clicked, this, [this, copy] { m_c->setSelectedSucursal(copy); });
        // Inserting at a rising index keeps the order of the list and leaves the stretch behind
        // the last tile.
        m_sucursalRows->insertWidget(index++, tile);
    }
}

// Refills the combo box just when the devices or their labels differ. Clearing it on each refresh
// would also reset the selection and disturb a list the user has open.
void AppSettingsDialog::rebuildUsbChoices() {
    const QList<UsbChoice>& choices = m_c->usbChoices();
    QString signature;
    // The control characters \x1f and \x1e separate the fields and the entries. They are unlikely
    // in a device name, so two different lists do not easily run together into the same text.
    for (const UsbChoice& c : choices)
        signature += c.device.identifier + u'\x1f' + c.label() + u'\x1e';
    if (signature != m_usbSignature) {
        m_usbSignature = signature;
        m_usbCombo->clear();
        for (const UsbChoice& c : choices)
            m_usbCombo->addItem(c.label(), c.device.identifier);
    }
    // Checked even when the items are unchanged, because the controller may have moved its choice.
    // With no choices there is nothing to select and the step is skipped.
    if (!choices.isEmpty() && m_usbCombo->currentIndex() != m_c->usbChoiceIndex())
        m_usbCombo->setCurrentIndex(m_c->usbChoiceIndex());
}

// Rebuilds the kitchen rows from a copy of the controller's list, and just when an entry has
// changed. The busy state of the buttons is not part of this; refresh() sets it afterwards.
void AppSettingsDialog::rebuildKitchens() {
    const QList<KitchenRow> rows = m_c->kitchenRows();
    QString signature;
    // The whole entry is written out as text, so a change in any of its fields replaces the rows,
    // including fields that are not displayed. The test buttons carry the entry along and would
    // otherwise go on using the old one.
    for (const KitchenRow& r : rows)
        signature += QString::fromStdString(r.entry.dump()) + u'\x1e';
    // Done before the early return. An empty list gives an empty signature, the same as a QString
    // that has not been set, so on the first run the method may leave below and the message must
    // already be showing.
    m_kitchenEmpty->setVisible(rows.isEmpty());
    m_testAll->setVisible(!rows.isEmpty());
    if (signature == m_kitchenSignature)
        return;
    m_kitchenSignature = signature;
    // The list holds plain pointers to buttons and spinners of the rows about to go. Emptying it
    // first keeps refresh() from reaching widgets that are waiting to be deleted.
    m_kitchenButtons.clear();
    // takeAt returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_kitchenRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const KitchenRow& k = rows[i];
        // The number in the name makes each frame's style selector its own: the first row is
        // kitchenRow0, the next kitchenRow1.
        QFrame* row = card(m_kitchenEmpty->parentWidget(), QStringLiteral("kitchenRow%1").arg(i), kFieldFill);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(14, 8, 10, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            settingsLabel(k.nombre, row, 14, QFont::Bold, Theme::Navy, QStringLiteral("kitchenRowName")));
        // The port shown is the one the test uses.
        texts->addWidget(
            settingsLabel(QStringLiteral("IP: ") + k.direccion + u':' + QString::number(k.puerto), row, 12,
                          QFont::Normal, Theme::Slate500, QStringLiteral("kitchenRowAddress")));
        r->addLayout(texts, 1);
        auto* test = new QPushButton(QStringLiteral("Probar"), row);
        test->setObjectName(QStringLiteral("kitchenTestButton"));
        test->setFont(Theme::textFont(13, QFont::Bold));
        Theme::styleFilledButton(test, Theme::Blue600, Theme::White);
        auto* spinner = new Spinner(test, 16, Theme::White, 2);
        spinner->move(8, 16);
        spinner->hide();
        // Copied because the rows are local to this method, while the click comes long after it
        // has returned.
        const Json entry = k.entry;
        connect(test, &QPushButton::clicked, this, [this, entry] {
            auto run = runKitchenTest(entry);
            Q_UNUSED(run);
        });
        r->addWidget(test);
        m_kitchenRows->addWidget(row);
        // Ties the address to its button and spinner, which is how refresh() finds the row whose
        // test is running.
        m_kitchenButtons << KitchenButton{k.direccion, test, spinner};
    }
}

// Shows a notice as a snack bar. An action that has nothing to say passes an empty optional, and
// without a host to show it the notice is dropped silently.
void AppSettingsDialog::notify(const std::optional<SettingsNotice>& notice) {
    if (!notice)
        return;
    // The host remembered by runSave() comes first. If no save has run yet, or that host has been
    // destroyed and the pointer is null, it is looked up from the dialog.
    SnackBarHost* snacks = m_snacks ? m_snacks.data() : SnackBarHost::of(this);
    if (!snacks)
        return;
    SnackBar snack;
    snack.text = notice->text;
    snack.background = notice->background;
    snack.durationMs = notice->durationMs;
    snacks->show(snack);
}

// The pattern of the run methods: the dialog may be closed or destroyed while the controller
// works, so it is watched through a QPointer and no member is touched after the wait until that
// has been checked. The order of the test matters, as isDone() may be called just on a dialog that
// still exists.
QCoro::Task<> AppSettingsDialog::runSync() {
    QPointer self(this);
    const std::optional<SettingsNotice> n = co_await m_c->actualizarRegistroDispositivo();
    if (!self || isDone())
        co_return;
    notify(n);
}

QCoro::Task<> AppSettingsDialog::runSave() {
    QPointer self(this);
    // The notices go on after the panel has closed.
    m_snacks = SnackBarHost::of(this);
    // The dialog stays open during the save. What happens next depends on the outcome: a save
    // closes the panel, and the other kinds leave it open with the message that refresh() takes
    // from saveError().
    const AppSettingsController::SaveOutcome outcome = co_await m_c->guardarTodo();
    if (!self || isDone())
        co_return;
    using Kind = AppSettingsController::SaveOutcome::Kind;
    // Brings forward the tab where the problem lies, using the order of the tabs in build(). A
    // negative number means that no tab is to blame, and the current one stays.
    if ((outcome.kind == Kind::Refused || outcome.kind == Kind::Failed) && outcome.tab >= 0)
        m_tabs->setCurrentIndex(outcome.tab);
    if (outcome.kind == Kind::Saved) {
        // Copied into the coroutine's own frame because the dialog may not outlive done(). From
        // there on just this copy and the outcome are used, no members, which is also why the
        // snack bar is filled in here and not through notify().
        QPointer<SnackBarHost> snacks = m_snacks;
        done();
        if (snacks && outcome.notice) {
            SnackBar snack;
            snack.text = outcome.notice->text;
            snack.background = outcome.notice->background;
            snack.durationMs = outcome.notice->durationMs;
            snacks->show(snack);
        }
    }
}

// Waits for the test page and shows what the controller reports. The button is disabled and
// enabled by refresh() from isPrintingTest(), not from here, so it recovers even if this method
// leaves early.
QCoro::Task<> AppSettingsDialog::runPrintTest() {
    QPointer self(this);
    const std::optional<SettingsNotice> n = co_await m_c->probarImpresion();
    if (!self || isDone())
        co_return;
    notify(n);
}

// Same course as the print test, but with no busy state to show, so the notice is the one sign
// that the test has ended.
QCoro::Task<> AppSettingsDialog::runDrawerTest() {
    QPointer self(this);
    const std::optional<SettingsNotice> n = co_await m_c->probarGaveta();
    if (!self || isDone())
        co_return;
    notify(n);
}

// The entry comes by value: a coroutine outlives the call that started it, and a reference to the
// caller's data could be invalid after the wait. It is then moved on, as it is not needed here
// again.
QCoro::Task<> AppSettingsDialog::runKitchenTest(Json entry) {
    QPointer self(this);
    const std::optional<SettingsNotice> n = co_await m_c->probarImpresoraCocinaIndividual(std::move(entry));
    if (!self || isDone())
        co_return;
    notify(n);
}

// One notice stands for the whole run, while the single rows show their progress through
// isTestingKitchen() in refresh().
QCoro::Task<> AppSettingsDialog::runKitchenTestAll() {
    QPointer self(this);
    const std::optional<SettingsNotice> n = co_await m_c->probarTodasImpresorasCocina();
    if (!self || isDone())
        co_return;
    notify(n);
}

} // namespace orvia
