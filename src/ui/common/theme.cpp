/*
 * Loads the fonts and turns the palette's colours into fonts, button styles and one style sheet
 * for the application. apply() is the entry point: it loads the fonts, then sets the default font,
 * the palette and the sheet. The family names live in one shared record that loadFonts() may
 * update and the font builders read, so fonts built before loading use the default names.
 */
#include "ui/common/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPalette>
#include <QPushButton>

// The resources live in a static library, so their registration must be pulled in by hand.
static void initAssets() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // orvia.
    Q_INIT_RESOURCE(assets);
}

namespace orvia {

namespace {

// The family names in use and the outcome of loading. The names start as defaults, so a font that
// fails to register still leaves a name to ask for, and Qt substitutes another face if it has none
// by that name.
struct LoadedFonts {
    bool attempted = false;
    bool ok = true;
    QString text = QStringLiteral("Inter");
    QString display = QStringLiteral("Staatliches");
    QString mono = QStringLiteral("Share Tech Mono");
};

// Built on the first call and shared from then on; the reference lets loadFonts() change what the
// family getters return.
LoadedFonts& loadedFonts() {
    static LoadedFonts f;
    return f;
}

// Returns the first family in the file, or an empty string on failure. `ok` is only ever lowered,
// so one flag can gather the result of several calls.
QString addFont(const QString& path, bool& ok) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        qDebug().noquote() << "[Theme] No se pudo cargar la fuente" << path;
        ok = false;
        return {};
    }
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

} // namespace

QString Theme::textFamily() {
    return loadedFonts().text;
}
QString Theme::displayFamily() {
    return loadedFonts().display;
}
QString Theme::monoFamily() {
    return loadedFonts().mono;
}

bool Theme::loadFonts() {
    LoadedFonts& f = loadedFonts();
    if (f.attempted)
        return f.ok;
    // Set before any loading, so later calls return the first outcome, even a failed one, without
    // registering the fonts again.
    f.attempted = true;
    // Has to come before the ":/fonts" paths below are opened.
    initAssets();

    bool ok = true;
    // The name the file itself reports replaces the default; an empty result keeps the default.
    if (QString fam = addFont(QStringLiteral(":/fonts/staatliches-latin-400-normal.woff"), ok);
        !fam.isEmpty())
        f.display = fam;
    if (QString fam = addFont(QStringLiteral(":/fonts/share-tech-mono-latin-400-normal.woff"), ok);
        !fam.isEmpty())
        f.mono = fam;

    // Inter comes from the system where it is installed; a deployment may place its files in
    // "fonts" beside the program instead.
    if (!QFontDatabase::families().contains(f.text)) {
        const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
        // A separate flag: an Inter file that fails is logged but does not change the returned
        // result. The family name is not updated either, so these files must register as "Inter"
        // to be used.
        bool interOk = true;
        for (const QString& file :
             dir.entryList({QStringLiteral("Inter*.otf"), QStringLiteral("Inter*.ttf")}))
            addFont(dir.filePath(file), interOk);
    }
    f.ok = ok;
    return ok;
}

QFont Theme::textFont(int pixelSize, QFont::Weight weight) {
    QFont font(textFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont Theme::displayFont(int pixelSize, qreal letterSpacing) {
    QFont font(displayFamily());
    font.setPixelSize(pixelSize);
    // Zero leaves the font's spacing untouched instead of setting an absolute one.
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QFont Theme::numberFont(int pixelSize, QFont::Weight weight) {
    QFont font = textFont(pixelSize, weight);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // "tnum" is the OpenType feature for digits of equal width, which keeps columns of figures
    // aligned. The call needs Qt 6.7, so older builds use the face's default digits.
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    return font;
}

QFont Theme::numberFontFor(const QFont& display) {
    // pixelSize() is -1 for a font sized in points; such a font gets 14 pixels.
    QFont font = numberFont(display.pixelSize() > 0 ? display.pixelSize() : 14);
    if (display.letterSpacing() != 0)
        font.setLetterSpacing(display.letterSpacingType(), display.letterSpacing());
    return font;
}

QFont Theme::monoFont(int pixelSize) {
    QFont font(monoFamily());
    // Guides Qt towards a fixed-width replacement when the family is not available.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// Alpha is written on the same 0 to 255 scale as the other channels, which Qt style sheets accept:
// opaque white becomes "rgba(255, 255, 255, 255)".
QString Theme::rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString Theme::filledButtonStyle(const QColor& background, const QColor& text, int radius,
                                 const QColor& disabled) {
    // min-height leaves out the padding, so 16 is taken off the touch size: 8 + 32 + 8 = 48. The
    // pressed fill is the background darkened by a factor of 1.15, so callers give no colour for
    // it.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                          " padding: 8px 18px; min-height: %4px; }"
                          "QPushButton:pressed { background: %5; }"
                          "QPushButton:disabled { background: %6; color: %7; }")
        .arg(rgba(background), rgba(text))
        .arg(radius)
        .arg(MinTouch - 16)
        .arg(rgba(background.darker(115)), rgba(disabled), rgba(Slate50));
}

// Passes no disabled colour, so the default of filledButtonStyle() applies.
void Theme::styleFilledButton(QPushButton* button, const QColor& background, const QColor& text, int radius) {
    button->setStyleSheet(filledButtonStyle(background, text, radius));
    button->setMinimumHeight(MinTouch);
    button->setCursor(Qt::PointingHandCursor);
}

void Theme::styleTextButton(QPushButton* button, const QColor& text) {
    button->setFlat(true);
    button->setMinimumHeight(MinTouch);
    button->setFont(textFont(15, QFont::DemiBold));
    // The button's own sheet takes precedence over the application-wide QPushButton rules, which
    // would otherwise give it a fill and a border.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; }")
            .arg(rgba(text)));
}

QString Theme::styleSheet() {
    // Numbered markers stand for palette colours and may repeat. Sizes add up with the padding: a
    // tool button has 4 + 40 + 4 = 48 pixels, and its radius of 24 makes the smallest one a
    // circle.
    const QString s = QStringLiteral(R"(
QMainWindow, QStackedWidget#navigatorStack > QWidget { background: %1; }
QToolTip { background: %2; color: white; border: none; padding: 6px 10px; border-radius: 6px; }
QPushButton {
    background: %3; color: %4; border: 1px solid %5; border-radius: 20px;
    padding: 8px 20px; min-height: 32px;
}
QPushButton:pressed { background: %6; }
QPushButton:disabled { color: rgba(33, 26, 19, 97); background: rgba(33, 26, 19, 30); border-color: transparent; }
QPushButton:flat { background: transparent; border: none; color: %7; }
QPushButton:flat:pressed { background: rgba(133, 83, 0, 30); }
QToolButton { background: transparent; border: none; border-radius: 24px; min-width: 40px; min-height: 40px; padding: 4px; }
QToolButton:pressed { background: rgba(0, 0, 0, 30); }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
    background: white; color: %4; border: 1px solid %8; border-radius: 10px;
    padding: 8px 12px; min-height: 32px; selection-background-color: %9; selection-color: %4;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus {
    border: 2px solid %7;
}
QLineEdit:disabled { background: %10; color: %11; }
QComboBox::drop-down { border: none; width: 32px; }
QComboBox QAbstractItemView { background: white; selection-background-color: %9; min-height: 40px; }
QCheckBox, QRadioButton { spacing: 10px; min-height: 40px; }
QCheckBox::indicator, QRadioButton::indicator { width: 22px; height: 22px; }
QScrollBar:vertical { background: transparent; width: 14px; margin: 2px; }
QScrollBar::handle:vertical { background: rgba(15, 23, 42, 70); border-radius: 5px; min-height: 40px; }
QScrollBar:horizontal { background: transparent; height: 14px; margin: 2px; }
QScrollBar::handle:horizontal { background: rgba(15, 23, 42, 70); border-radius: 5px; min-width: 40px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QScrollArea { background: transparent; border: none; }
QMenu { background: white; border: 1px solid %8; border-radius: 8px; padding: 6px 0; }
QMenu::item { padding: 12px 24px; min-height: 24px; }
QMenu::item:selected { background: %9; }
QListView, QTreeView, QTableView { background: white; border: none; }
)");
    // Each arg() call fills the lowest-numbered markers still left: %1 to %5, then %6 to %10, then
    // %11. The order of the colours must therefore match the numbering, and a new colour belongs
    // at the end with the next number.
    return s
        .arg(rgba(PageBackground), rgba(Navy), rgba(SurfaceContainer), rgba(OnSurface), rgba(OutlineVariant))
        .arg(rgba(SurfaceContainerHigh), rgba(Primary), rgba(Outline), rgba(PrimaryContainer), rgba(Slate100))
        .arg(rgba(Slate400));
}

void Theme::apply(QApplication& app) {
    // Comes first, because the default font below takes its family from the record this fills.
    loadFonts();
    app.setFont(textFont(BaseFontPx));

    // Starts from the current palette, so roles not named here keep their colours.
    QPalette pal = app.palette();
    pal.setColor(QPalette::Window, PageBackground);
    pal.setColor(QPalette::WindowText, OnSurface);
    pal.setColor(QPalette::Base, White);
    pal.setColor(QPalette::AlternateBase, SurfaceContainer);
    pal.setColor(QPalette::Text, OnSurface);
    pal.setColor(QPalette::PlaceholderText, Slate400);
    pal.setColor(QPalette::Button, SurfaceContainer);
    pal.setColor(QPalette::ButtonText, Primary);
    pal.setColor(QPalette::Highlight, Seed);
    pal.setColor(QPalette::HighlightedText, OnSurface);
    pal.setColor(QPalette::ToolTipBase, Navy);
    pal.setColor(QPalette::ToolTipText, White);
    pal.setColor(QPalette::Link, Primary);
    // setColor() without a group writes the disabled group too, so these three must follow the
    // general ones or be overwritten.
    pal.setColor(QPalette::Disabled, QPalette::Text, Slate400);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, Slate400);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, Slate400);
    app.setPalette(pal);

    app.setStyleSheet(styleSheet());
}

} // namespace orvia
