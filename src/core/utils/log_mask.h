#pragma once

#include <QByteArray>
#include <QString>

namespace orvia {

// A JSON text (an answer, whole or cut short) with the value of every secret-looking member masked,
// at any depth and whatever its kind, for the log. A member is secret when its name, read with its
// escapes and in any case, is "pin", "usuario", "clave", "api_key" or "apikey", or contains "token",
// "password" or "secret". Text that is no JSON comes back as it was.
QString maskSecretValues(const QString& text);

// What the log keeps of a body: its first bytes (UTF-8, cut between characters), masked as above.
inline constexpr qsizetype kLoggedBodyBytes = 2048;
QString maskedExcerpt(const QByteArray& utf8);

} // namespace orvia
