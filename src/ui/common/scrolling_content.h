#pragma once

// A dialog whose content scrolls when the window is too short for it: the content sits in a
// frameless, transparent scroll area that fills the dialog, and the dialog asks for the content's
// whole height at its width (the modal host caps it). A footer, when set, stays below the area, so
// the dialog's way out is on screen however short the window.

#include <QScrollArea>

namespace orvia {

class ScrollingContent : public QScrollArea {
    Q_OBJECT
public:
    // Fills `dialog` (which gets a margin-free layout) and holds `content`.
    ScrollingContent(QWidget* dialog, QWidget* content);

    // The height the content needs at `width`.
    int contentHeight(int width) const;
    // Puts `footer` below the scrolling area, replacing (and deleting) the previous one; nullptr
    // removes it.
    void setFooter(QWidget* footer);
    QWidget* footer() const { return m_footer; }
    // What the dialog needs at `width`: the content and the footer.
    int dialogHeight(int width) const;
    // Asks the host to size the dialog again after the content changed what it shows.
    void contentChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void updateScrollPolicy();

    QWidget* m_dialog;
    QWidget* m_footer = nullptr;
};

} // namespace orvia
