#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

namespace orvia {

// Money, date and colour texts shared by every screen and printed document.
class AppFormatters {
public:
    AppFormatters() = delete;

    // "$ 12.345"; absent gives "$0"; halves round away from zero; negatives "-$ 1.500".
    static QString formatCurrency(std::optional<double> amount);
    static QString formatDateTime(const QDateTime& moment); // "dd/MM/yyyy HH:mm"
    static QString formatTime(const QDateTime& moment);     // "HH:mm"
    static QColor hexToColor(const std::optional<QString>& hex, const QColor& fallback);

    // Whole pesos with "." between groups of three digits, no sign.
    static QString groupThousands(qint64 value);
    // Nearest whole peso, halves away from zero.
    static qint64 roundPesos(double amount);
};

} // namespace orvia
