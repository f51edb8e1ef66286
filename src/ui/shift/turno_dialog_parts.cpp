/*
 * Provides the building blocks of the shift dialogs: builders that create styled widgets, a
 * function that acts on a controller's outcome, and a button with a busy state. The field builders
 * add their widgets to the caller's column and return the line edits for the caller to connect,
 * while fieldLabel() and heading() leave the placing to the caller. When an action ends, apply()
 * closes the dialog, runs the refresh and shows the notice. BusyButton keeps its text and icon
 * aside so that it can restore them after the ring has been shown.
 */
#include "ui/shift/turno_dialog_parts.h"

#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace orvia {

namespace turno_ui {

namespace {

const QColor kFieldFill = Theme::Slate50;

// Selects the whole field on a tap.
class SelectAllOnTap : public QObject {
public:
    // The filter is a child of the field it watches, so the field deletes it and the caller need
    // not keep the pointer.
    explicit SelectAllOnTap(QLineEdit* field) : QObject(field), m_field(field) {
        field->installEventFilter(this);
    }

protected:
    // The filter sees the release before the field does, so selecting right here could be undone
    // by the field's own handling. The zero timer waits for the next pass of the event loop, and
    // having the field as its context cancels the call if the field is deleted first. Returning
    // false lets the field process the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, m_field, [field = m_field] { field->selectAll(); });
        return false;
    }

private:
    QLineEdit* m_field;
};

} // namespace

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(Theme::textFont(13, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate800)));
    return l;
}

// The frame draws the border and fill while the line edit inside is transparent, so the "$ " and
// the figure look like one box. The returned edit holds only what was typed, without the prefix.
QLineEdit* amountField(QVBoxLayout* col, const QString& name, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name + QStringLiteral("Frame"));
    frame->setMinimumHeight(Theme::FieldHeight);
    // QLabel derives from QFrame, so a plain `QFrame` selector would draw a second border around
    // the prefix. Selecting by object name limits it to this frame: a field named
    // "movimientoMontoField" gets "movimientoMontoFieldFrame".
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"
                       "QLineEdit { background: transparent; border: none; padding: 0;"
                       " color: %4; font-size: 22px; font-weight: 700; }")
            .arg(frame->objectName(), Theme::rgba(kFieldFill), Theme::rgba(Theme::Slate200),
                 Theme::rgba(Theme::Navy)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(0);
    auto* prefix = new PlainLabel(QStringLiteral("$ "), frame);
    prefix->setFont(Theme::textFont(22, QFont::Bold));
    prefix->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Slate500)));
    row->addWidget(prefix);
    auto* edit = new QLineEdit(frame);
    edit->setObjectName(name);
    edit->setPlaceholderText(QStringLiteral("0"));
    // This only suggests a layout to an on-screen keyboard. It does not validate, so letters can
    // still be entered from a physical one.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    new SelectAllOnTap(edit);
    row->addWidget(edit, 1);
    col->addWidget(frame);
    return edit;
}

QLineEdit* textField(QVBoxLayout* col, const QString& hint, const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(Theme::FieldHeight - 8);
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " padding: 0 12px; color: %3; font-size: 15px; }"
                       "QLineEdit:focus { border: 2px solid %4; }")
            .arg(Theme::rgba(kFieldFill), Theme::rgba(Theme::Slate200), Theme::rgba(Theme::Navy),
                 Theme::rgba(Theme::Amber)));
    col->addWidget(edit);
    return edit;
}

// Widgets land in the column in call order. The 8px gap ties a label to its field, and the wider
// 18px gap separates the two groups.
std::pair<QLineEdit*, QLineEdit*> amountAndText(QVBoxLayout* col, const AmountAndTextSpec& spec,
                                                QWidget* parent) {
    col->addWidget(fieldLabel(spec.amountLabel, parent));
    col->addSpacing(8);
    QLineEdit* amount = amountField(col, spec.amountName, parent);
    col->addSpacing(18);
    col->addWidget(fieldLabel(spec.textLabel, parent));
    col->addSpacing(8);
    QLineEdit* text = textField(col, spec.textHint, spec.textName, parent);
    return {amount, text};
}

// The box is returned without being put in a layout. Its badge is aligned to the top so that it
// stays beside the first line when the title wraps.
QWidget* heading(const QIcon& icon, const QColor& tint, const QString& title, const QString& subtitle,
                 QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* badge = new PlainLabel(box);
    badge->setObjectName(QStringLiteral("headingIcon"));
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    QColor soft = tint;
    soft.setAlphaF(0.12);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(Theme::rgba(soft)));
    badge->setPixmap(icon.pixmap(28, 28));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new PlainLabel(title, box);
    t->setObjectName(QStringLiteral("headingTitle"));
    t->setWordWrap(true);
    t->setFont(Theme::textFont(19, QFont::ExtraBold));
    t->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    texts->addWidget(t);
    // With no subtitle the label is not created at all, so no empty line adds to the height.
    if (!subtitle.isEmpty()) {
        auto* s = new PlainLabel(subtitle, box);
        s->setObjectName(QStringLiteral("headingSubtitle"));
        s->setWordWrap(true);
        s->setFont(Theme::textFont(13));
        s->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
        texts->addWidget(s);
    }
    row->addLayout(texts, 1);
    return box;
}

// A Dropped outcome returns before any step, so the dialog stays open and no notice appears. After
// done() nothing here touches the dialog again.
void apply(ModalDialog* dialog, Shell& shell, const TurnoDialogOutcome& outcome,
           const std::function<void()>& onRefresh) {
    if (outcome.kind == TurnoDialogOutcome::Kind::Dropped)
        return;
    // The notices live on the window, so they outlast the dialog.
    SnackBarHost* snacks = shell.navigator().snackBars();
    if (outcome.close && dialog)
        dialog->done();
    // Calling an empty std::function throws, so a caller that passes no callback simply gets no
    // refresh.
    if (outcome.refresh && onRefresh)
        onRefresh();
    if (!outcome.message.isEmpty() && snacks) {
        SnackBar snack;
        snack.text = outcome.message;
        // An invalid colour means none was given, and the notice then keeps its default
        // background.
        if (outcome.color.isValid())
            snack.background = outcome.color;
        snack.durationMs = outcome.durationMs;
        snacks->show(snack);
    }
}

} // namespace turno_ui

// m_text is fixed here and is what setBusy(false) puts back, so a later setText() on an icon-less
// button would be overwritten.
BusyButton::BusyButton(const QString& text, QWidget* parent) : QPushButton(text, parent), m_text(text) {
    setMinimumHeight(Theme::ButtonHeight);
    setFont(Theme::textFont(15, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_spinner = new Spinner(this, 22, Theme::White, 2.5);
    m_spinner->setObjectName(QStringLiteral("busySpinner"));
    m_spinner->hide();
}

void BusyButton::setFill(const QColor& background, const QColor& text) {
    Theme::styleFilledButton(this, background, text);
}

// While busy the icon is only stored, and setBusy(false) shows it later. The ring takes the icon's
// width so that it fits the same spot.
void BusyButton::setRestingIcon(const QIcon& icon) {
    m_icon = icon;
    m_spinner->setDiameter(iconSize().width());
    if (!m_busy)
        setIcon(icon);
}

// Disabling the button is what blocks presses, including those made through click(). Repeated
// calls with the same value are harmless, because the stored text and icon are never changed here.
void BusyButton::setBusy(bool busy) {
    m_busy = busy;
    setEnabled(!busy);
    if (m_icon.isNull()) {
        setText(busy ? QString() : m_text);
    } else {
        // A button with an icon keeps its text: the ring takes the icon's place.
        QPixmap blank(iconSize());
        // A new QPixmap has undefined contents, so it must be cleared. A blank of the icon's size,
        // rather than no icon, keeps the text from shifting.
        blank.fill(Qt::transparent);
        setIcon(busy ? QIcon(blank) : m_icon);
    }
    m_spinner->setVisible(busy);
    placeSpinner();
}

// Without an icon the ring is centred: 22px wide in a 240px button, it starts at (240 - 22) / 2 =
// 109.
void BusyButton::placeSpinner() {
    const int y = (height() - m_spinner->height()) / 2;
    if (m_icon.isNull()) {
        m_spinner->move((width() - m_spinner->width()) / 2, y);
        return;
    }
    // Works out where the icon sits when icon, a 4px gap and text are centred together. With a
    // 20px icon and ring, 100px of text and a 240px button, the content is 124 and the ring starts
    // at 58. If the content is wider than the button the result can be negative, and is then held
    // at 0.
    const int content = iconSize().width() + 4 + fontMetrics().horizontalAdvance(m_text);
    const int iconX = (width() - content) / 2 + (iconSize().width() - m_spinner->width()) / 2;
    m_spinner->move(std::max(0, iconX), y);
}

// The ring is placed by hand, not by a layout, so it has to be moved whenever the button's size
// changes.
void BusyButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    placeSpinner();
}

} // namespace orvia
