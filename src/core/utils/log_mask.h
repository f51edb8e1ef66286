#pragma once

#include <QByteArray>
#include <QString>

namespace orvia {

// A JSON text (an answer, whole or cut short) with the value of every secret-looking member masked,
// at any depth and whatever its kind, for the log. A member is secret when its name, read with its
// escapes and in any case, is "usuario" or contains "pin", "pass", "contrase", "clave", "secret",
// "token", "key" or "authorization". Any run of 13 to 19 digits, in any text, keeps only its last four
// (a bare number becomes a string); of runs of 13, only those that start with 4, as card numbers of
// 13 digits do (times in milliseconds and barcodes stay).
// Text with nothing to mask comes back as it was.
QString maskSecretValues(const QString& text);

// What the log keeps of a body: its first bytes (UTF-8, cut between characters), masked as above.
inline constexpr qsizetype kLoggedBodyBytes = 2048;
QString maskedExcerpt(const QByteArray& utf8);

} // namespace orvia
