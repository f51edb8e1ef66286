/*
 * Gives fixed names to the colours used by the terminal, so that code without widgets can refer to
 * a colour without knowing the theme. The constants are grouped by where they come from: roles of
 * the scheme, colours shared by the screens, numbered web shades, toolkit shades and colours of a
 * single place or overlay. Several names hold equal values because they stand for different roles,
 * and withAlpha derives translucent variants from any of them.
 */
#pragma once

// The terminal's colours by name. Widget-free code (controllers that say in which colour a notice or
// a figure shows) takes them from here; the screens get them through Theme.

#include <QColor>

namespace orvia {

// Values are written as 0xAARRGGBB and built with fromRgba, because the QColor constructor that
// takes a QRgb ignores the alpha byte and the overlays below need it. The constants are objects
// set up during static initialization, so another static that copies one, as notices::kRed does,
// has to be defined after this header is included.
class Palette {
public:
    // Brand and page
    static inline const QColor Seed = QColor::fromRgba(0xFFF59E0B);      // amber
    // Equal to Navy, but named for its role: changing one does not move the other.
    static inline const QColor Secondary = QColor::fromRgba(0xFF0F172A); // dark navy
    // The same value as Slate100, kept apart so the page can change without touching the panels.
    static inline const QColor PageBackground = QColor::fromRgba(0xFFF1F5F9);

    // Scheme derived from the seed (light)
    static inline const QColor Primary = QColor::fromRgba(0xFF855300);
    // In the scheme, a name with On is the colour for text and icons drawn over the colour it
    // names, so the two have to change together to stay readable.
    static inline const QColor OnPrimary = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor PrimaryContainer = QColor::fromRgba(0xFFFFDDB8);
    // Very dark because PrimaryContainer behind it is very light; a lighter value would lose the
    // contrast.
    static inline const QColor OnPrimaryContainer = QColor::fromRgba(0xFF2A1700);
    static inline const QColor OnSecondary = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor Surface = QColor::fromRgba(0xFFFFF8F4);
    // The surface steps go from lighter to darker: Surface, SurfaceContainer,
    // SurfaceContainerHigh. Keeping that order is what makes a raised panel stand out from its
    // ground.
    static inline const QColor SurfaceContainer = QColor::fromRgba(0xFFF9ECE2);
    static inline const QColor SurfaceContainerHigh = QColor::fromRgba(0xFFF3E6DC);
    static inline const QColor OnSurface = QColor::fromRgba(0xFF211A13);
    static inline const QColor OnSurfaceVariant = QColor::fromRgba(0xFF51453A);
    static inline const QColor Outline = QColor::fromRgba(0xFF837468);
    // The fainter of the two outlines, closer to the surface colours than Outline.
    static inline const QColor OutlineVariant = QColor::fromRgba(0xFFD5C3B5);
    static inline const QColor Error = QColor::fromRgba(0xFFBA1A1A);

    // Named colours used across the screens
    static inline const QColor Amber = QColor::fromRgba(0xFFF59E0B);
    // Navy and the Slate entries run from dark to light as the number falls; Navy sits at the dark
    // end, below Slate800.
    static inline const QColor Navy = QColor::fromRgba(0xFF0F172A);
    static inline const QColor Slate800 = QColor::fromRgba(0xFF1E293B);
    static inline const QColor Slate500 = QColor::fromRgba(0xFF64748B);
    static inline const QColor Slate400 = QColor::fromRgba(0xFF94A3B8);
    static inline const QColor Slate300 = QColor::fromRgba(0xFFCBD5E1);
    static inline const QColor Slate200 = QColor::fromRgba(0xFFE2E8F0);
    static inline const QColor White = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor Black = QColor::fromRgba(0xFF000000);
    static inline const QColor SuccessGreen = QColor::fromRgba(0xFF166534);
    // Also the background of notices::green, so a change here recolours the success notices. It is
    // not the toolkit's green, which follows.
    static inline const QColor BrightGreen = QColor::fromRgba(0xFF16A34A);
    static inline const QColor Green = QColor::fromRgba(0xFF4CAF50);   // the toolkit's green
    static inline const QColor Red = QColor::fromRgba(0xFFF44336);     // the toolkit's red
    // Also the background of notices::red. Red700 further down is another red, B91C1C against
    // D32F2F here, because the two scales number their shades separately.
    static inline const QColor RedDark = QColor::fromRgba(0xFFD32F2F); // red 700
    static inline const QColor RedAccent = QColor::fromRgba(0xFFFF5252);
    static inline const QColor Orange = QColor::fromRgba(0xFFFF9800); // the toolkit's orange
    static inline const QColor DeepOrange = QColor::fromRgba(0xFFE65100);
    // Also the brand colour of the cheque card.
    static inline const QColor Teal = QColor::fromRgba(0xFF0D9488);
    static inline const QColor Blue = QColor::fromRgba(0xFF2196F3);
    static inline const QColor Purple = QColor::fromRgba(0xFF9C27B0);
    static inline const QColor Grey = QColor::fromRgba(0xFF9E9E9E);
    // From the toolkit's scale, as is Blue700 below; the web scale's 700 shades of green and blue
    // are ForestGreen and RoyalBlue, named otherwise to avoid a clash.
    static inline const QColor Green700 = QColor::fromRgba(0xFF388E3C); // a shift opened, a movement made
    static inline const QColor Blue700 = QColor::fromRgba(0xFF1976D2);  // a cash surplus
    static inline const QColor Red600 = QColor::fromRgba(0xFFDC2626);
    static inline const QColor Red100 = QColor::fromRgba(0xFFFEE2E2);
    static inline const QColor Green100 = QColor::fromRgba(0xFFDCFCE7);
    // Colours the folio and the total paid in the sale summary.
    static inline const QColor Blue600 = QColor::fromRgba(0xFF2563EB);
    static inline const QColor Amber700 = QColor::fromRgba(0xFFB45309); // amber text on a light ground
    static inline const QColor Amber50 = QColor::fromRgba(0xFFFFFBEB);
    static inline const QColor Sky600 = QColor::fromRgba(0xFF0284C7); // weighed goods

    // Plain shades (the web's slate, red, green... scales)
    static inline const QColor Slate50 = QColor::fromRgba(0xFFF8FAFC); // field and panel fill
    // In this block a higher number means a darker shade of the same hue, from 50 for fills to
    // 900. Some steps of these hues are in the group above, such as Slate500 and Red600.
    static inline const QColor Slate100 = QColor::fromRgba(0xFFF1F5F9);
    static inline const QColor Slate600 = QColor::fromRgba(0xFF475569);
    static inline const QColor Slate700 = QColor::fromRgba(0xFF334155);
    static inline const QColor Red50 = QColor::fromRgba(0xFFFEF2F2);
    static inline const QColor Red300 = QColor::fromRgba(0xFFFCA5A5);
    static inline const QColor Red400 = QColor::fromRgba(0xFFF87171);
    static inline const QColor Red500 = QColor::fromRgba(0xFFEF4444);
    static inline const QColor Red700 = QColor::fromRgba(0xFFB91C1C);
    static inline const QColor Red900 = QColor::fromRgba(0xFF7F1D1D);
    static inline const QColor Rose600 = QColor::fromRgba(0xFFE11D48);
    static inline const QColor Orange100 = QColor::fromRgba(0xFFFFEDD5);
    static inline const QColor Orange600 = QColor::fromRgba(0xFFEA580C);
    static inline const QColor Orange700 = QColor::fromRgba(0xFFC2410C);
    static inline const QColor Amber100 = QColor::fromRgba(0xFFFEF3C7);
    static inline const QColor Amber200 = QColor::fromRgba(0xFFFDE68A);
    static inline const QColor Amber600 = QColor::fromRgba(0xFFD97706);
    // Brown beside AmberDeep, which is the toolkit's amber 800: the same number names two quite
    // different colours.
    static inline const QColor Amber800 = QColor::fromRgba(0xFF92400E);
    static inline const QColor Green50 = QColor::fromRgba(0xFFF0FDF4);
    static inline const QColor Green300 = QColor::fromRgba(0xFF86EFAC);
    static inline const QColor Green400 = QColor::fromRgba(0xFF4ADE80);
    static inline const QColor ForestGreen = QColor::fromRgba(0xFF15803D); // green 700 of this scale
    static inline const QColor Emerald50 = QColor::fromRgba(0xFFECFDF5);
    static inline const QColor Emerald100 = QColor::fromRgba(0xFFD1FAE5);
    static inline const QColor Emerald200 = QColor::fromRgba(0xFFA7F3D0);
    static inline const QColor Emerald500 = QColor::fromRgba(0xFF10B981);
    // The brand of the courtesy card and the colour of the tip, change and courtesy rows in the
    // sale summary, so all of them shift together.
    static inline const QColor Emerald600 = QColor::fromRgba(0xFF059669);
    static inline const QColor Emerald700 = QColor::fromRgba(0xFF047857);
    static inline const QColor Teal50 = QColor::fromRgba(0xFFF0FDFA);
    static inline const QColor Teal100 = QColor::fromRgba(0xFFCCFBF1);
    static inline const QColor Teal200 = QColor::fromRgba(0xFF99F6E4);
    static inline const QColor Sky100 = QColor::fromRgba(0xFFE0F2FE);
    static inline const QColor Sky200 = QColor::fromRgba(0xFFBAE6FD);
    static inline const QColor Sky700 = QColor::fromRgba(0xFF0369A1);
    static inline const QColor Blue50 = QColor::fromRgba(0xFFEFF6FF);
    static inline const QColor Blue100 = QColor::fromRgba(0xFFDBEAFE);
    static inline const QColor Blue200 = QColor::fromRgba(0xFFBFDBFE);
    static inline const QColor RoyalBlue = QColor::fromRgba(0xFF1D4ED8); // blue 700 of this scale
    static inline const QColor Blue800 = QColor::fromRgba(0xFF1E40AF);
    static inline const QColor Violet100 = QColor::fromRgba(0xFFEDE9FE);
    // Also the brand colour of the credit card in the payment rows.
    static inline const QColor Violet600 = QColor::fromRgba(0xFF7C3AED); // accounts and credit
    static inline const QColor Purple50 = QColor::fromRgba(0xFFFAF5FF);
    static inline const QColor Purple600 = QColor::fromRgba(0xFF9333EA);
    static inline const QColor Purple700 = QColor::fromRgba(0xFF7E22CE);

    // The toolkit's shades beside Green, Red, Orange... above
    static inline const QColor AmberBright = QColor::fromRgba(0xFFFFC107); // amber 500
    // Pale, Deep and Darkest stand in for shade numbers here, which keeps these names clear of the
    // numbered web shades: GreenPale is E8F5E9 while Green50 is F0FDF4.
    static inline const QColor AmberDeep = QColor::fromRgba(0xFFFF8F00);   // amber 800
    static inline const QColor AmberPale = QColor::fromRgba(0xFFFFF8E1);   // amber 50
    static inline const QColor GreenDeep = QColor::fromRgba(0xFF2E7D32);   // green 800
    static inline const QColor GreenPale = QColor::fromRgba(0xFFE8F5E9);   // green 50
    static inline const QColor RedPale = QColor::fromRgba(0xFFFFEBEE);     // red 50
    static inline const QColor BlueDeep = QColor::fromRgba(0xFF1565C0);    // blue 800
    static inline const QColor BlueDarkest = QColor::fromRgba(0xFF0D47A1); // blue 900
    static inline const QColor BluePale = QColor::fromRgba(0xFFE3F2FD);    // blue 50
    static inline const QColor TealDeep = QColor::fromRgba(0xFF00796B);    // teal 700
    static inline const QColor Lilac = QColor::fromRgba(0xFFF3E5F5);       // purple 50
    static inline const QColor PaleViolet = QColor::fromRgba(0xFFE1BEE7);  // purple 100
    static inline const QColor BlueGrey = QColor::fromRgba(0xFF607D8B);

    // Colours of one place
    static inline const QColor HeaderFallback =
        QColor::fromRgba(0xFFF4F6F9); // header when the branch colour does not read
    // The alpha byte 0x73 is 115, and 115 / 255 gives the 45 %; the header colour stays visible
    // through it.
    static inline const QColor HeaderVeil = QColor::fromRgba(0x73000000);     // black at 45 %
    // Here 0x26 is 38, and 38 / 255 is about 0.15.
    static inline const QColor HeaderToolFill = QColor::fromRgba(0x26FFFFFF); // white at 15 %
    static inline const QColor ZonesNavy = QColor::fromRgba(0xFF0B1324);      // the tables' zone bar
    static inline const QColor FloorGridLine = QColor::fromRgba(0xFFDCE3EE);

    // Overlays
    static inline const QColor Barrier = QColor::fromRgba(0x8A000000); // dims the window under a dialog
    // The default background of a Notice that sets none, and opaque, unlike Barrier, whose 0x8A is
    // about 54 %.
    static inline const QColor SnackBackground = QColor::fromRgba(0xFF323232);
    static inline const QColor SnackText = QColor::fromRgba(0xFFFFFFFF);
};

// `c` with its opacity set to `alpha` (0 to 1).
inline QColor withAlpha(QColor c, qreal alpha) {
    // The colour is taken by value, so the shared constant stays as it is. The opacity is
    // replaced, not multiplied: Barrier with 0.5 comes out at 50 %, not at half of its 54 %.
    c.setAlphaF(alpha);
    return c;
}

} // namespace orvia
