/*
 * Builds the labels, text fields and icons that dialog forms are made of, with colours and sizes
 * taken from Theme. The builders style a new widget on the spot and leave it to the parent passed
 * in. fieldIcon goes further: it puts a picture or a button inside an existing line edit, widens
 * the text margin on that side and leaves a placer object behind that follows the field's size.
 */
#include "ui/common/form_widgets.h"

#include "ui/common/plain_label.h"
#include "ui/common/theme.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace orvia {

QLabel* formLabel(const QString& text, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(13, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate800)));
    return l;
}

QString formFieldStyle() {
    // The sheet carries the font size as well, unlike touchLineEdit, which sets its font on the
    // widget.
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                          " padding: 0 12px; color: %3; font-size: 15px; }"
                          "QLineEdit:focus { border: 2px solid %4; }")
        .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200), Theme::rgba(Theme::Navy),
             Theme::rgba(Theme::Amber));
}

QLineEdit* touchLineEdit(const QString& name, const QString& hint, const QColor& border, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(Theme::MinTouch);
    e->setFont(Theme::textFont(15));
    e->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px;"
                                    " padding: 0 12px; color: %3; }"
                                    "QLineEdit:focus { border: 2px solid %4; }")
                         .arg(Theme::rgba(Theme::White), Theme::rgba(border), Theme::rgba(Theme::Navy),
                              Theme::rgba(Theme::Amber)));
    return e;
}

QToolButton* dialogCloseButton(const QIcon& icon, const QString& name, QWidget* parent) {
    auto* close = new QToolButton(parent);
    close->setObjectName(name);
    close->setIcon(icon);
    close->setIconSize(QSize(22, 22));
    close->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    return close;
}

namespace {

// Keeps a field's icon at its place as the field changes size.
class FieldIconPlacer : public QObject {
public:
    FieldIconPlacer(QLineEdit* field, QWidget* icon, bool atEnd, int inset)
        : QObject(field), m_field(field), m_icon(icon), m_atEnd(atEnd), m_inset(inset) {
        // The placer is a child of the field it watches, so it goes when the field goes and nobody
        // has to keep a pointer to it.
        field->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    // Works from the field's current size: a 32 px button in a 48 px high field lands at y = (48 -
    // 32) / 2 = 8.
    void place() {
        const QSize s = m_icon->size();
        const int x = m_atEnd ? m_field->width() - m_inset - s.width() : m_inset;
        m_icon->move(x, (m_field->height() - s.height()) / 2);
    }
    QLineEdit* m_field;
    QWidget* m_icon;
    bool m_atEnd;
    int m_inset;
};

} // namespace

QToolButton* fieldIcon(QLineEdit* field, const QIcon& icon, bool atEnd, const QString& name, int iconSize,
                       int inset) {
    QWidget* w = nullptr;
    QToolButton* button = nullptr;
    if (atEnd) {
        // A touch-sized target around the small icon.
        button = new QToolButton(field);
        button->setIcon(icon);
        button->setIconSize(QSize(iconSize, iconSize));
        // Leaves 7 px on each side of the icon, which the two corrections by 7 below account for;
        // an 18 px icon gives a side of 32.
        const int side = iconSize + 14;
        button->setFixedSize(side, side);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        // The application's touch minimum would make it taller than the field.
        button->setStyleSheet(
            QStringLiteral("QToolButton { background: transparent; border: none; padding: 0;"
                           " min-width: %1px; max-width: %1px; min-height: %1px;"
                           " max-height: %1px; }")
                .arg(side));
        w = button;
    } else {
        auto* picture = new QLabel(field);
        picture->setPixmap(icon.pixmap(iconSize, iconSize));
        picture->setFixedSize(iconSize, iconSize);
        // Clicks on the picture fall through to the field beneath it.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        w = picture;
    }
    w->setObjectName(name);
    const QMargins m = field->textMargins();
    // With the default sizes a picture keeps 12 + 18 + 8 = 38 px clear, the 8 being the gap to the
    // text. A button keeps 12 + 32 - 7 = 37, its own padding serving as the gap.
    const int clear = inset + w->width() + (atEnd ? 0 : 8) - (atEnd ? 7 : 0);
    // The margin at the other end is kept, so one field can carry an icon at both ends.
    field->setTextMargins(atEnd ? m.left() : clear, m.top(), atEnd ? clear : m.right(), m.bottom());
    // With the default inset the button sits 5 px from the edge, so that its icon, 7 px further
    // in, ends up at 12.
    new FieldIconPlacer(field, w, atEnd, atEnd ? inset - 7 : inset);
    return button;
}

} // namespace orvia
