/*
 * Applies keys to the typed PIN. While a check runs, digits, Backspace and clear change nothing,
 * and only refuse ends that state. An accepted edit also drops the last error.
 */
#include "ui/common/pin_pad.h"

namespace orvia {

bool PinPad::press(const QString& key) {
    if (key == QLatin1String("C")) {
        clear();
        return false;
    }
    if (key == QStringLiteral("⌫")) {
        backspace();
        return false;
    }
    return key.size() == 1 && pressDigit(key.front());
}

bool PinPad::pressDigit(QChar digit) {
    // After "123", "4" returns true; a fifth digit returns false, so one PIN does not start two
    // checks.
    if (digit < u'0' || digit > u'9' || m_validating || isComplete())
        return false;
    m_error.reset();
    m_pin.append(digit);
    return isComplete();
}

void PinPad::backspace() {
    if (m_validating || m_pin.isEmpty())
        return;
    m_error.reset();
    m_pin.chop(1);
}

void PinPad::clear() {
    if (m_validating)
        return;
    m_error.reset();
    m_pin.clear();
}

void PinPad::startValidation() {
    m_validating = true;
}

void PinPad::refuse(const QString& error) {
    m_validating = false;
    m_error = error;
    m_pin.clear();
}

void PinPad::toggleMarked(qint64 id) {
    if (m_marked == id)
        m_marked.reset();
    else
        m_marked = id;
}

} // namespace orvia
