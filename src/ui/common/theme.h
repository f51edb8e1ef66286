#pragma once

// The terminal's look: fonts, touch sizes and the application-wide style. Every size is in
// logical pixels, so a size given for a screen element is used as is.

#include "viewmodels/common/palette.h"

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;
class QPushButton;

namespace orvia {

// The colours are the palette's, which the widget-free controllers use too.
class Theme : public Palette {
public:
    // Touch sizes
    static constexpr int MinTouch = 48; // smallest tappable height and width
    static constexpr int ButtonHeight = 52;
    static constexpr int FieldHeight = 56;
    static constexpr int DialogRadius = 28;
    static constexpr int SheetRadius = 28;
    static constexpr int CardRadius = 12;
    static constexpr int BaseFontPx = 14;

    // Font families, valid after loadFonts()
    static QString textFamily();    // Inter
    static QString displayFamily(); // Staatliches
    static QString monoFamily();    // Share Tech Mono

    // Registers the shipped fonts; safe to call more than once. Returns false when a shipped font
    // could not be registered (the program then falls back to the system's fonts).
    static bool loadFonts();

    static QFont textFont(int pixelSize = BaseFontPx, QFont::Weight weight = QFont::Normal);
    static QFont displayFont(int pixelSize, qreal letterSpacing = 0);
    // Figures beside the display face: its "1" reads as "I", so numbers take the text face, bold,
    // at the same size (tabular figures where the toolkit can ask for them).
    static QFont numberFont(int pixelSize, QFont::Weight weight = QFont::Bold);
    // The number face that goes with `display`: its size, its letter spacing.
    static QFont numberFontFor(const QFont& display);
    static QFont monoFont(int pixelSize);

    // Fonts, palette and style sheet on the whole application.
    static void apply(QApplication& app);
    static QString styleSheet();

    // Style of a filled button in a colour of its own (pay, login, dialog actions).
    static QString filledButtonStyle(const QColor& background, const QColor& text, int radius = 12,
                                     const QColor& disabled = Slate300);
    static void styleFilledButton(QPushButton* button, const QColor& background, const QColor& text,
                                  int radius = 12);
    // A text button ("Cancelar"): no fill, no border, touch height.
    static void styleTextButton(QPushButton* button, const QColor& text);

    static QString rgba(const QColor& c); // CSS text of a colour, alpha kept
};

} // namespace orvia
