#pragma once

// A row of tools that keeps each tool's own width: aligned right while they fit; when they do not,
// it shows their right end and scrolls sideways by a finger's swipe, the mouse wheel or the thin bar
// beneath.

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
    void resizeEvent(QResizeEvent* e) override;

private:
    // Too narrow for them all, the strip shows the tools' right end, where it is aligned.
    void showRightEnd();
};

} // namespace orvia
