#pragma once

// What the staff PIN dialog holds while a PIN is typed: the digits so far, whether the server is
// checking them, the last refusal and the staff chip marked on screen. No widgets.

#include <QString>
#include <optional>

namespace orvia {

class PinPad {
public:
    static constexpr int kLength = 4;

    // A keypad key: "0" to "9", "C" or "⌫". True when this key completed the PIN, so the check
    // starts at once (there is no confirm key).
    bool press(const QString& key);
    bool pressDigit(QChar digit);
    void backspace();
    void clear();

    void startValidation();
    // The server refused: the reason shows, the PIN empties and the keys work again.
    void refuse(const QString& error);

    const QString& pin() const { return m_pin; }
    bool isComplete() const { return m_pin.size() == kLength; }
    bool isValidating() const { return m_validating; }
    const std::optional<QString>& error() const { return m_error; }

    // The marked chip is only shown: the server tells who the PIN belongs to.
    const std::optional<qint64>& marked() const { return m_marked; }
    void setMarked(std::optional<qint64> id) { m_marked = id; }
    // Choosing the marked chip again unmarks it.
    void toggleMarked(qint64 id);

private:
    QString m_pin;
    bool m_validating = false;
    std::optional<QString> m_error;
    std::optional<qint64> m_marked;
};

} // namespace orvia
