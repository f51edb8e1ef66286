/*
 * Builds the widgets, style sheets and small pictures that the settings tabs are put together
 * from. The functions are stateless: each creates or prepares a widget, styles it through
 * settingsCss() and hands it back, and the Qt parent it was given owns it. The two painted
 * controls draw themselves from isChecked(), so a tab changes their look just by setting the
 * checked state. Sizes and colours given here hold for each tab that uses these parts.
 */
#include "ui/settings/app_settings_parts.h"

#include "ui/common/grid_icons.h"
#include "ui/common/painted_icon.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvia {

namespace {

// Installed by selectAllOnTap(). It acts on the release, because a selection made on the press
// would be lost to the cursor placement that follows.
class SelectAllOnRelease : public QObject {
public:
    using QObject::QObject;

protected:
    // The filter sees the release before the field does, so the selection is queued with a zero
    // timer and runs after the field has handled the event. The field is the timer's context
    // object: if it is destroyed first, the call is dropped. The event itself is passed on, and an
    // empty field is left alone.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            if (auto* field = qobject_cast<QLineEdit*>(watched); field && !field->text().isEmpty())
                QTimer::singleShot(0, field, [field] { field->selectAll(); });
        return QObject::eventFilter(watched, event);
    }
};

QString settingsChipStyle() {
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 18px;"
               " padding: 6px 14px; min-height: 32px; }"
               "QPushButton:checked { background: %4; color: %5; border: 2px solid %5; }")
        .arg(settingsCss(Theme::White), settingsCss(Theme::Slate800), settingsCss(kSettingsCardBorder),
             settingsCss(kSettingsBlueSoft), settingsCss(Theme::Blue600));
}

} // namespace

// Drawn on a 24-unit grid and scaled to the asked size: at 48 the factor is 2, so the awning's
// corner at (3, 9) lands on (6, 18).
QPixmap settingsStoreIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        setIconStroke(p, color);
        p.drawPolyline(
            QPolygonF({QPointF(3, 9), QPointF(5, 4), QPointF(19, 4), QPointF(21, 9), QPointF(3, 9)}));
        p.drawRect(QRectF(5, 9, 14, 11));
        p.drawRect(QRectF(10, 14, 4, 6));
    });
}

QLabel* settingsLabel(const QString& text, QWidget* parent, int px, QFont::Weight weight, const QColor& color,
                      const QString& name) {
    auto* l = new PlainLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setFont(Theme::textFont(px, weight));
    l->setWordWrap(true);
    // A later setStyleSheet() on the label replaces this whole string, so a caller that recolours
    // it must repeat the transparent background.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(settingsCss(color)));
    return l;
}

QString settingsFieldStyle() {
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px;"
                          " padding: 0 12px; color: %3; font-size: 15px; min-height: 46px; }"
                          "QLineEdit:focus { border: 2px solid %4; }")
        .arg(settingsCss(kSettingsFieldFill), settingsCss(kSettingsCardBorder), settingsCss(Theme::Navy),
             settingsCss(Theme::Amber));
}

QPushButton* settingsChip(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    // Without focus, a tap on a chip doesn't take the keyboard from a field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::textFont(13, QFont::DemiBold));
    b->setStyleSheet(settingsChipStyle());
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

QFrame* settingsCard(QWidget* parent, const QString& name, const QColor& fill, const QColor& border) {
    auto* f = new QFrame(parent);
    f->setObjectName(name.isEmpty() ? QStringLiteral("settingsCard") : name);
    // The selector names this one frame because QLabel is a QFrame too: a plain QFrame rule would
    // draw the border round the labels inside. The object name must therefore be set first and not
    // changed later.
    f->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(f->objectName(), settingsCss(fill), settingsCss(border)));
    return f;
}

// Hands back the column and, through `content`, the widget that the tab's parts take as parent.
QVBoxLayout* setUpScrollingPage(QScrollArea* scroll, const QString& name, QWidget*& content) {
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    content = new QWidget;
    content->setObjectName(name + QStringLiteral("Content"));
    content->setStyleSheet(QStringLiteral("QWidget#%1 { background: white; }").arg(content->objectName()));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 18, 24, 18);
    col->setSpacing(12);
    // The layout must be in place before setWidget(), which also gives the scroll area ownership
    // of the so far parentless content.
    scroll->setWidget(content);
    return col;
}

QLineEdit* selectAllOnTap(QLineEdit* field) {
    field->installEventFilter(new SelectAllOnRelease(field));
    return field;
}

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// The track runs from x 1 to 51, so the knob's centre is at 39 when on (51 - 12) and at 13 when
// off (1 + 12). Its radius of 9 inside a half height of 12 leaves a rim of 3.
void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, 3, 50, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? kSettingsGreenBadge : Theme::Slate400);
    p.drawRoundedRect(track, 12, 12);
    p.setBrush(Theme::White);
    p.drawEllipse(QPointF(isChecked() ? track.right() - 12 : track.left() + 12, track.center().y()), 9, 9);
}

TickBox::TickBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::textFont(14));
    setMinimumHeight(40);
}

void TickBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the 22-pixel box in the row: at a height of 40 it starts at y 9.
    const QRectF box(1, (height() - 22) / 2.0, 22, 22);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::Blue600);
        p.drawRoundedRect(box, 5, 5);
        paintGridIcon(p, GridIcon::Check, box.adjusted(2, 2, -2, -2), Qt::white);
    } else {
        p.setPen(QPen(Theme::Slate400, 2));
        p.setBrush(Qt::white);
        // A pen 2 wide straddles the outline, so the rectangle shrinks by 1 on each side to keep
        // the empty box as large as the filled one.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
    p.setPen(Theme::Slate800);
    p.setFont(font());
    // The box ends at x 23, so the text starts at 34 and gets the width that remains.
    p.drawText(QRectF(box.right() + 11, 0, width() - box.right() - 11, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace orvia
