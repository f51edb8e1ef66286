/*
 * Builds push buttons from rows of key texts and turns each click into keyPressed with that text.
 * The text is also the key of the two hashes that hold the button and its style, so texts have to
 * be unique within a keypad. A change of style, accent or fixed size is stored first and then
 * applied by restyle, which rewrites the button's whole style sheet from the stored state.
 */
#include "ui/common/keypad.h"

#include "ui/common/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

Keypad::Keypad(const QList<QStringList>& rows, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("keypad"));
    // Each row shares the whole width among its own keys, so a row of four keys lines up under rows
    // of three.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (int r = 0; r < rows.size(); ++r) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // Equal stretch gives the rows equal shares of the height.
        column->addLayout(line, 1);
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString key = rows[r][c];
            auto* b = new QPushButton(key, this);
            b->setObjectName(objectNameFor(key));
            b->setFocusPolicy(Qt::NoFocus); // keys never take the focus from the field being edited
            b->setMinimumSize(Theme::MinTouch + 12, Theme::MinTouch + 4);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            b->setFont(Theme::textFont(22, QFont::DemiBold));
            // The text is captured by value, as the loop's variable is gone by the time a click
            // arrives.
            connect(b, &QPushButton::clicked, this, [this, key] { emit keyPressed(key); });
            line->addWidget(b, 1);
            m_buttons.insert(key, b);
            // Both entries have to be in place before restyle, which uses the button it looks up
            // straight away.
            m_styles.insert(key, KeyStyle::Normal);
            restyle(key);
        }
    }
}

Keypad* Keypad::decimal(QWidget* parent) {
    auto* k = new Keypad({{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {Clear, "0", Point, Backspace}},
                         parent);
    k->setKeyStyle(Clear, KeyStyle::Danger);
    return k;
}

Keypad* Keypad::pin(QWidget* parent) {
    auto* k =
        new Keypad({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {Clear, "0", Backspace}}, parent);
    k->setKeyStyle(Clear, KeyStyle::Quiet);
    k->setKeyStyle(Backspace, KeyStyle::Quiet);
    k->setMaximumWidth(320);
    return k;
}

QString Keypad::objectNameFor(const QString& key) {
    if (key == Backspace)
        return QStringLiteral("key_back");
    if (key == Point)
        return QStringLiteral("key_point");
    return QStringLiteral("key_") + key;
}

void Keypad::setKeyStyle(const QString& key, KeyStyle style) {
    // An unknown key is ignored, so no style is stored for a key without a button.
    if (!m_buttons.contains(key))
        return;
    m_styles.insert(key, style);
    restyle(key);
}

void Keypad::setKeySize(QSize size) {
    m_keySize = size;
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        QPushButton* b = it.value();
        if (size.isValid()) {
            b->setFixedSize(size);
        } else {
            // Undoes an earlier setFixedSize, which pins both the minimum and the maximum; the
            // minimum is the constructor's again.
            b->setMinimumSize(Theme::MinTouch + 12, Theme::MinTouch + 4);
            b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        restyle(it.key());
    }
}

void Keypad::setAccent(const QColor& c) {
    m_accent = c;
    // Danger and Quiet keys come out unchanged, since restyle replaces the accent for them.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        restyle(it.key());
}

void Keypad::setKeysEnabled(bool enabled) {
    for (QPushButton* b : std::as_const(m_buttons))
        b->setEnabled(enabled);
}

void Keypad::restyle(const QString& key) {
    QPushButton* b = m_buttons.value(key);
    // The look of a Normal key, which the other two styles override in full.
    QColor background = Theme::Slate50;
    QColor text = m_accent;
    switch (m_styles.value(key)) {
    case KeyStyle::Danger:
        background = Theme::Red100;
        text = Theme::RedDark;
        break;
    case KeyStyle::Quiet:
        background = Theme::Slate200;
        text = Theme::Slate500;
        break;
    case KeyStyle::Normal:
        break;
    }
    // A fixed key size goes into the key's own style too: the application's style sheet would
    // otherwise put its smaller minimum height back when the key is polished. The style's sizes
    // leave out the 1 px border on each side.
    const QString size =
        m_keySize.isValid()
            ? QStringLiteral(" min-width: %1px; max-width: %1px; min-height: %2px; max-height: %2px;")
                  .arg(m_keySize.width() - 2)
                  .arg(m_keySize.height() - 2)
            : QString();
    // %6 puts the fixed size inside the first rule, or nothing when there is none. A key of 80x64
    // gets 78 and 62 there, and the border brings it back to 80x64. The pressed colour is derived
    // from the background, so each style darkens in its own tone.
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                       " padding: 0;%6 }"
                       "QPushButton:pressed { background: %4; }"
                       "QPushButton:disabled { color: %5; }")
            .arg(Theme::rgba(background), Theme::rgba(text), Theme::rgba(Theme::Slate200),
                 Theme::rgba(background.darker(110)), Theme::rgba(Theme::Slate400), size));
}

} // namespace orvia
