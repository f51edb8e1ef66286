/*
 * Builds a modal form for one free-text note and answers it as an optional text. The constructor
 * stacks title, chips, field and buttons; the chips and the clear button only edit the field, and
 * the save button reads the field when it is clicked. Three outcomes must stay distinct for the
 * caller: a text to store, an empty text that removes the note, and no value when nothing should
 * change. Callers go through ask(), which finds the modal host and waits for the answer.
 */
#include "ui/counter/cart_note_dialog.h"

#include "ui/common/counter_icons.h"
#include "ui/common/flow_layout.h"
#include "ui/common/grid_icons.h"
#include "ui/common/plain_label.h"
#include "ui/common/theme.h"
#include "ui/counter/cart_line_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {
// Width between the side margins; sizeHint() adds both margins, 420 + 2 * 24 = 468.
constexpr int kContentWidth = 420;
constexpr int kMargin = 24;
constexpr int kFieldLines = 3;
} // namespace

CartNoteDialog::CartNoteDialog(const QString& lineName, const std::optional<QString>& note, QWidget* parent)
    : ModalDialog(parent) {
    setObjectName(QStringLiteral("cartNoteDialog"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kMargin, kMargin, kMargin, 20);
    root->setSpacing(14);

    // The order of these calls is the order on screen from top to bottom, since each one appends
    // to root.
    buildTitle(root, lineName);
    buildChips(root);
    buildField(root, note);
    buildActions(root, note);
}

void CartNoteDialog::buildTitle(QVBoxLayout* root, const QString& lineName) {
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto* icon = new PlainLabel(this);
    icon->setPixmap(counterIcon(CounterIcon::Note, Theme::Navy, 28).pixmap(28, 28));
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new PlainLabel(QStringLiteral("Nota / Comentario"), this);
    title->setObjectName(QStringLiteral("noteTitle"));
    title->setFont(Theme::displayFont(24, 0.5));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    titles->addWidget(title);
    auto* name = new PlainLabel(this);
    name->setObjectName(QStringLiteral("noteLineName"));
    name->setFont(Theme::textFont(13));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    // Measured with the font set just above, so setFont() has to come first. The 40 pixels taken
    // off are the 28-pixel icon and the 12-pixel gap beside it; the tooltip keeps the whole name.
    name->setText(name->fontMetrics().elidedText(lineName, Qt::ElideRight, kContentWidth - 40));
    name->setToolTip(plainToolTip(lineName));
    titles->addWidget(name);
    titleRow->addLayout(titles, 1);
    root->addLayout(titleRow);
}

void CartNoteDialog::buildChips(QVBoxLayout* root) {
    auto* hint = new PlainLabel(QStringLiteral("Sugerencias rápidas:"), this);
    hint->setFont(Theme::textFont(13, QFont::DemiBold));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate800)));
    root->addWidget(hint);

    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(chips, 8, 8);
    const QStringList& texts = cartview::noteChips();
    for (int i = 0; i < texts.size(); ++i) {
        auto* chip = new QPushButton(texts[i], chips);
        chip->setObjectName(QStringLiteral("noteChip%1").arg(i));
        chip->setFont(Theme::textFont(13, QFont::Medium));
        chip->setCursor(Qt::PointingHandCursor);
        // A tap must not take the keyboard focus from the field, so the cashier can go on typing
        // after a chip.
        chip->setFocusPolicy(Qt::NoFocus);
        // The third colour serves twice, as the border and as the background while pressed.
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 16px; padding: 6px 14px; min-height: 28px; }"
                                           "QPushButton:pressed { background: %3; }")
                                .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate800),
                                     Theme::rgba(Theme::Slate200)));
        const QString text = texts[i];
        connect(chip, &QPushButton::clicked, this, [this, text] { applyChip(text); });
        flow->addWidget(chip);
    }
    root->addWidget(chips);
}

void CartNoteDialog::buildField(QVBoxLayout* root, const std::optional<QString>& note) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("noteFieldFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#noteFieldFrame { background: white; border: 2px solid %1;"
                                        " border-radius: 12px; }"
                                        "QPlainTextEdit { border: none; background: transparent; padding: 0;"
                                        " color: %2; }")
                             .arg(Theme::rgba(Theme::Navy), Theme::rgba(Theme::Navy)));
    auto* fieldRow = new QHBoxLayout(frame);
    fieldRow->setContentsMargins(12, 8, 4, 8);
    fieldRow->setSpacing(4);
    m_field = new QPlainTextEdit(frame);
    m_field->setObjectName(QStringLiteral("noteField"));
    m_field->setFont(Theme::textFont(15));
    m_field->setPlaceholderText(QStringLiteral("Ej: Sin cebolla, bien cocido, salsa aparte..."));
    // Tab moves on to the buttons instead of putting a tab character into the note.
    m_field->setTabChangesFocus(true);
    m_field->setPlainText(note.value_or(QString()));
    // Three lines of text plus 12 pixels: with a line spacing of 18 that is 3 * 18 + 12 = 66. A
    // longer note scrolls inside the field.
    m_field->setFixedHeight(m_field->fontMetrics().lineSpacing() * kFieldLines + 12);
    // A scrolling text edit gets its mouse events on the viewport, so a filter on the field itself
    // would not see the taps.
    m_field->viewport()->installEventFilter(this);
    fieldRow->addWidget(m_field, 1);
    m_clear = new QToolButton(frame);
    m_clear->setObjectName(QStringLiteral("noteClearButton"));
    m_clear->setIcon(gridIcon(GridIcon::Close, Theme::Slate500, 20));
    m_clear->setIconSize(QSize(20, 20));
    m_clear->setFocusPolicy(Qt::NoFocus);
    fieldRow->addWidget(m_clear, 0, Qt::AlignTop);
    root->addWidget(frame);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_field->clear(); });
    connect(m_field, &QPlainTextEdit::textChanged, this, &CartNoteDialog::textChanged);
    // The signal was connected after the first text was set, so this call gives the clear button
    // its starting state.
    textChanged();
}

void CartNoteDialog::buildActions(QVBoxLayout* root, const std::optional<QString>& note) {
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Offered only when the line came with a note. It answers an empty text, not an absent one,
    // because an absent answer means that the note stays as it was.
    if (note && !note->isEmpty()) {
        auto* remove = new QPushButton(counterIcon(CounterIcon::Trash, Theme::RedDark, 20),
                                       QStringLiteral("Quitar nota"), this);
        remove->setObjectName(QStringLiteral("noteRemoveButton"));
        remove->setFlat(true);
        remove->setFont(Theme::textFont(15, QFont::DemiBold));
        remove->setMinimumHeight(Theme::MinTouch);
        remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " padding: 8px 10px; }")
                                  .arg(Theme::rgba(Theme::RedDark)));
        connect(remove, &QPushButton::clicked, this, [this] { done(QString()); });
        actions->addWidget(remove);
    }
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("noteCancelButton"));
    cancel->setFlat(true);
    cancel->setFont(Theme::textFont(15, QFont::DemiBold));
    cancel->setMinimumHeight(Theme::MinTouch);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                         " padding: 8px 14px; }")
                              .arg(Theme::rgba(Theme::Slate500)));
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    actions->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("Guardar"), this);
    save->setObjectName(QStringLiteral("noteSaveButton"));
    save->setFont(Theme::textFont(15, QFont::DemiBold));
    Theme::styleFilledButton(save, Theme::Navy, Theme::White);
    // Trimming makes a note of blanks alone an empty text, which removes the note just as the
    // remove button does.
    connect(save, &QPushButton::clicked, this, [this] { done(m_field->toPlainText().trimmed()); });
    actions->addWidget(save);
    root->addLayout(actions);
}

// The height is asked for this one width, because the chips wrap and the number of their rows
// depends on the room they get.
QSize CartNoteDialog::sizeHint() const {
    const int w = kContentWidth + 2 * kMargin;
    return {w, heightForWidth(w)};
}

// The name and the note are taken by value: they live in the coroutine and so stay valid however
// long the dialog is open. Without a modal host around the context the answer is the same as for a
// cancelled dialog.
QCoro::Task<std::optional<QString>> CartNoteDialog::ask(QWidget* context, QString lineName,
                                                        std::optional<QString> note) {
    ModalHost* host = ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    co_return co_await host->execFor<QString>(new CartNoteDialog(lineName, note), ModalOptions::dialog());
}

// The selection waits for the next turn of the event loop, since the field has yet to handle this
// release and would place its cursor over it. The field is the timer's context, so the call is
// dropped if the field is destroyed first. The event itself still goes on to the base class.
bool CartNoteDialog::eventFilter(QObject* watched, QEvent* event) {
    // A tap into the field selects all of it, so the next words replace the note.
    if (watched == m_field->viewport() && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, m_field, [field = m_field] { field->selectAll(); });
    return ModalDialog::eventFilter(watched, event);
}

void CartNoteDialog::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // Focus is set once the show event is over. The cursor goes to the end and nothing is
    // selected, so typing straight away adds to the note; only a tap into the field prepares to
    // replace it.
    QTimer::singleShot(0, m_field, [field = m_field] {
        field->setFocus(Qt::OtherFocusReason);
        field->moveCursor(QTextCursor::End);
    });
}

void CartNoteDialog::applyChip(const QString& chip) {
    m_field->setPlainText(cartview::applyNoteChip(m_field->toPlainText(), chip));
    // setPlainText() puts the cursor back at the start, so it is moved to the end for further
    // typing.
    m_field->moveCursor(QTextCursor::End);
}

void CartNoteDialog::textChanged() {
    m_clear->setVisible(!m_field->toPlainText().isEmpty());
}

} // namespace orvia
