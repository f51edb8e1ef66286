#pragma once

// A one-line label that gives up width before anything beside it does: narrower than its text, it
// draws the text cut with "…". text() keeps the whole text.

#include <QLabel>

namespace orvia {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    explicit ElidedLabel(QWidget* parent) : ElidedLabel(QString(), parent) {}

    // The text as drawn at the current width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace orvia
