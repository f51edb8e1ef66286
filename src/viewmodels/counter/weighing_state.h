#pragma once

// The weight typed on the weighing dialog's keypad, as the text on its display: digits and at most
// one point, never empty, never starting with a point, at most three decimals.

#include <QString>

namespace orvia {

class WeighingState {
public:
    static constexpr int kMaxLength = 7; // digits typed on the keypad (the point and the chips are free)
    static constexpr int kMaxDecimals = 3;

    const QString& peso() const { return m_peso; }
    // The display read as a number; 0 when it cannot be read.
    double pesoNumerico() const;
    bool puedeAgregar() const { return pesoNumerico() > 0; }

    // Keypad keys: "0".."9", ".", "⌫" and "C"; keys that would break the rules do nothing.
    void pulsar(const QString& key);
    void digito(QChar d);
    void punto();
    void borrar();
    void limpiar() { m_peso = QStringLiteral("0"); }
    // Quick chips: the sum with three decimals, trailing zeros (and a bare point) removed.
    void sumar(double kilos);
    // A scale reading fills an untouched display only; a weight entered meanwhile wins.
    bool aplicarLectura(double lectura);

private:
    QString m_peso = QStringLiteral("0");
};

} // namespace orvia
