#pragma once

// The terminal's colours by name. Widget-free code (controllers that say in which colour a notice or
// a figure shows) takes them from here; the screens get them through Theme.

#include <QColor>

namespace orvia {

class Palette {
public:
    // Brand and page
    static inline const QColor Seed = QColor::fromRgba(0xFFF59E0B);      // amber
    static inline const QColor Secondary = QColor::fromRgba(0xFF0F172A); // dark navy
    static inline const QColor PageBackground = QColor::fromRgba(0xFFF1F5F9);

    // Scheme derived from the seed (light)
    static inline const QColor Primary = QColor::fromRgba(0xFF855300);
    static inline const QColor OnPrimary = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor PrimaryContainer = QColor::fromRgba(0xFFFFDDB8);
    static inline const QColor OnPrimaryContainer = QColor::fromRgba(0xFF2A1700);
    static inline const QColor OnSecondary = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor Surface = QColor::fromRgba(0xFFFFF8F4);
    static inline const QColor SurfaceContainer = QColor::fromRgba(0xFFF9ECE2);
    static inline const QColor SurfaceContainerHigh = QColor::fromRgba(0xFFF3E6DC);
    static inline const QColor OnSurface = QColor::fromRgba(0xFF211A13);
    static inline const QColor OnSurfaceVariant = QColor::fromRgba(0xFF51453A);
    static inline const QColor Outline = QColor::fromRgba(0xFF837468);
    static inline const QColor OutlineVariant = QColor::fromRgba(0xFFD5C3B5);
    static inline const QColor Error = QColor::fromRgba(0xFFBA1A1A);

    // Named colours used across the screens
    static inline const QColor Amber = QColor::fromRgba(0xFFF59E0B);
    static inline const QColor Navy = QColor::fromRgba(0xFF0F172A);
    static inline const QColor Slate800 = QColor::fromRgba(0xFF1E293B);
    static inline const QColor Slate500 = QColor::fromRgba(0xFF64748B);
    static inline const QColor Slate400 = QColor::fromRgba(0xFF94A3B8);
    static inline const QColor Slate300 = QColor::fromRgba(0xFFCBD5E1);
    static inline const QColor Slate200 = QColor::fromRgba(0xFFE2E8F0);
    static inline const QColor White = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor SuccessGreen = QColor::fromRgba(0xFF166534);
    static inline const QColor BrightGreen = QColor::fromRgba(0xFF16A34A);
    static inline const QColor Green = QColor::fromRgba(0xFF4CAF50);   // the toolkit's green
    static inline const QColor Red = QColor::fromRgba(0xFFF44336);     // the toolkit's red
    static inline const QColor RedDark = QColor::fromRgba(0xFFD32F2F); // red 700
    static inline const QColor RedAccent = QColor::fromRgba(0xFFFF5252);
    static inline const QColor Orange = QColor::fromRgba(0xFFFF9800); // the toolkit's orange
    static inline const QColor DeepOrange = QColor::fromRgba(0xFFE65100);
    static inline const QColor Teal = QColor::fromRgba(0xFF0D9488);
    static inline const QColor Blue = QColor::fromRgba(0xFF2196F3);
    static inline const QColor Purple = QColor::fromRgba(0xFF9C27B0);
    static inline const QColor Grey = QColor::fromRgba(0xFF9E9E9E);
    static inline const QColor Green700 = QColor::fromRgba(0xFF388E3C); // a shift opened, a movement made
    static inline const QColor Blue700 = QColor::fromRgba(0xFF1976D2);  // a cash surplus
    static inline const QColor Red600 = QColor::fromRgba(0xFFDC2626);
    static inline const QColor Red100 = QColor::fromRgba(0xFFFEE2E2);
    static inline const QColor Green100 = QColor::fromRgba(0xFFDCFCE7);
    static inline const QColor Blue600 = QColor::fromRgba(0xFF2563EB);
    static inline const QColor Amber700 = QColor::fromRgba(0xFFB45309); // amber text on a light ground
    static inline const QColor Amber50 = QColor::fromRgba(0xFFFFFBEB);
    static inline const QColor Sky600 = QColor::fromRgba(0xFF0284C7); // weighed goods

    // Overlays
    static inline const QColor Barrier = QColor::fromRgba(0x8A000000); // dims the window under a dialog
    static inline const QColor SnackBackground = QColor::fromRgba(0xFF323232);
    static inline const QColor SnackText = QColor::fromRgba(0xFFFFFFFF);
};

// `c` with its opacity set to `alpha` (0 to 1).
inline QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

} // namespace orvia
