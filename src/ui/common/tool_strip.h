#pragma once

// A row of tools that keeps each tool's own width: aligned right while they fit, scrolled sideways
// when they do not, by a finger's swipe, the mouse wheel or the thin bar beneath.

#include <QScrollArea>

namespace orvia {

class ToolStrip : public QScrollArea {
    Q_OBJECT
public:
    // `tools` becomes the strip's content; it is sized to its own layout.
    explicit ToolStrip(QWidget* tools, QWidget* parent = nullptr);

    // Sizes the content to what it shows now; a tool whose text changed tells its parent only on
    // the next turn of the loop, so the sizes are asked for afresh.
    void fitTools();
    // The width the tools need to show whole.
    int toolsWidth() const;

protected:
    bool viewportEvent(QEvent* e) override;
};

} // namespace orvia
