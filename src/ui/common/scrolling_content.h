#pragma once

// A dialog whose content scrolls when the window is too short for it: the content sits in a
// frameless, transparent scroll area that fills the dialog, and the dialog asks for the content's
// whole height at its width (the modal host caps it).

#include <QScrollArea>

namespace orvia {

class ScrollingContent : public QScrollArea {
    Q_OBJECT
public:
    // Fills `dialog` (which gets a margin-free layout) and holds `content`.
    ScrollingContent(QWidget* dialog, QWidget* content);

    // The height the content needs at `width`.
    int contentHeight(int width) const;
    // Asks the host to size the dialog again after the content changed what it shows.
    void contentChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void updateScrollPolicy();
};

} // namespace orvia
