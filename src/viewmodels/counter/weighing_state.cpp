/*
 * Edits the weight as display text, one key at a time, and converts it to a number only on demand.
 * Keys go through pulsar, while chips and scale readings replace the text whole.
 */
#include "viewmodels/counter/weighing_state.h"

#include <QRegularExpression>

namespace orvia {

double WeighingState::pesoNumerico() const {
    bool ok = false;
    const double v = m_peso.toDouble(&ok);
    return ok ? v : 0.0;
}

void WeighingState::pulsar(const QString& key) {
    if (key == QLatin1String("."))
        punto();
    else if (key == QStringLiteral("⌫"))
        borrar();
    else if (key == QLatin1String("C"))
        limpiar();
    else if (key.size() == 1 && key[0].isDigit() && key[0].unicode() < 128)
        digito(key[0]);
}

void WeighingState::digito(QChar d) {
    // A lone zero is replaced, not extended, so 0 then 5 reads 5.
    if (m_peso == QLatin1String("0")) {
        m_peso = QString(d);
        return;
    }
    const qsizetype point = m_peso.indexOf(u'.');
    const bool decimalsLeft = point < 0 || m_peso.size() - point - 1 < kMaxDecimals;
    if (decimalsLeft && m_peso.size() < kMaxLength)
        m_peso.append(d);
}

void WeighingState::punto() {
    if (!m_peso.contains(u'.'))
        m_peso.append(u'.');
}

void WeighingState::borrar() {
    if (m_peso.size() <= 1) {
        m_peso = QStringLiteral("0");
        return;
    }
    m_peso.chop(1);
    // A point left at the end goes too: deleting from 1.5 gives 1.
    if (m_peso.endsWith(u'.'))
        m_peso.chop(1);
}

void WeighingState::sumar(double kilos) {
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    QString text = QString::number(pesoNumerico() + kilos, 'f', 3);
    // Three decimals guarantee a point, so zeros of the whole part survive: 10.000 becomes 10 and
    // 1.500 becomes 1.5.
    const QRegularExpressionMatch m = trailingZeros.match(text);
    if (m.hasMatch())
        text.remove(m.capturedStart(), m.capturedLength());
    m_peso = text.isEmpty() ? QStringLiteral("0") : text;
}

bool WeighingState::aplicarLectura(double lectura) {
    if (m_peso != QLatin1String("0"))
        return false;
    // The reading keeps its three decimals, so further digits are refused until something is
    // deleted or cleared.
    m_peso = QString::number(lectura, 'f', 3);
    return true;
}

} // namespace orvia
