#pragma once

// An icon drawn by code on a 24x24 grid, at the given size and at twice that for sharp screens.

#include <QColor>
#include <QIcon>
#include <functional>

class QPainter;

namespace orvia {

QIcon paintedIcon(int size, const std::function<void(QPainter&)>& draw24);

// The icon of one kind, colour and size of an icon set (`family`), made once by `make` and handed out
// again after that. Made afresh at every dialog, each copy's pixmaps would stay in Qt's pixmap cache
// once shown, filling it with icons nobody draws any more.
QIcon sharedIcon(const char* family, int kind, const QColor& color, int size,
                 const std::function<QIcon()>& make);

// The outline every line icon is drawn with: a 2 px stroke in `color` with round ends and joins, no fill.
void setIconStroke(QPainter& p, const QColor& color);

// A padlock on the 24x24 grid in the painter's pen, its keyhole filled in `color`; `open` lifts the
// shackle. The counter and the shift dialogs draw the same one.
void drawPadlock(QPainter& p, const QColor& color, bool open);

} // namespace orvia
