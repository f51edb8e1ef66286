#pragma once

// A dialog of a fixed width whose header and footer stay while the part between them scrolls when
// the window is too short for all of it. Its height follows its content up to the cap the host sets.

#include "ui/common/modal_host.h"

class QScrollArea;
class QVBoxLayout;

namespace orvia {

class ScrollingDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit ScrollingDialog(int width, QWidget* parent = nullptr);

    QVBoxLayout* headerLayout() const { return m_headerLayout; }
    QVBoxLayout* bodyLayout() const { return m_bodyLayout; }
    QVBoxLayout* footerLayout() const { return m_footerLayout; }
    QWidget* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_width;
    QWidget* m_header;
    QWidget* m_body;
    QWidget* m_footer;
    QVBoxLayout* m_headerLayout;
    QVBoxLayout* m_bodyLayout;
    QVBoxLayout* m_footerLayout;
    QScrollArea* m_scroll;
};

} // namespace orvia
