#pragma once

// An on-screen keypad of equal keys in rows, for amounts, weights and PINs. It only reports the key
// pressed; the dialog that owns it decides what the key does.

#include "ui/common/theme.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace orvia {

class Keypad : public QWidget {
    Q_OBJECT
public:
    enum class KeyStyle { Normal, Danger, Quiet };

    static inline const QString Clear = QStringLiteral("C");
    static inline const QString Backspace = QStringLiteral("⌫");
    static inline const QString Point = QStringLiteral(".");

    // Rows of key texts, top to bottom.
    explicit Keypad(const QList<QStringList>& rows, QWidget* parent = nullptr);

    // "7 8 9 / 4 5 6 / 1 2 3 / C 0 . ⌫", "C" in red (weights and amounts).
    static Keypad* decimal(QWidget* parent = nullptr);
    // "1 2 3 / 4 5 6 / 7 8 9 / C 0 ⌫", "C" and "⌫" quieter (PINs).
    static Keypad* pin(QWidget* parent = nullptr);

    void setKeyStyle(const QString& key, KeyStyle style);
    void setKeySize(QSize size);     // fixed key size; an invalid size lets keys share the width
    void setAccent(const QColor& c); // colour of the normal keys' text
    void setKeysEnabled(bool enabled);

    // The button of a key ("key_7", "key_C", "key_point", "key_back" as object names).
    QPushButton* button(const QString& key) const { return m_buttons.value(key); }
    static QString objectNameFor(const QString& key);

signals:
    void keyPressed(const QString& key);

private:
    void restyle(const QString& key);

    QHash<QString, QPushButton*> m_buttons;
    QHash<QString, KeyStyle> m_styles;
    QColor m_accent = Theme::Navy;
    QSize m_keySize;
};

} // namespace orvia
