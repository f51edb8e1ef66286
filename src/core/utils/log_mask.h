#pragma once

#include <QByteArray>
#include <QString>

namespace orvia {

// A JSON text (an answer, whole or cut short) with the value of every secret-looking member masked,
// at any depth and whatever its kind, for the log. A member is secret when its name, read with its
// escapes, is "usuario", or when one of its words (split at "_", "-", ".", blanks and anything else
// that is no letter or digit, where the case changes and where letters meet digits) is, in any
// case, pin, pass, passwd, password, passphrase, contraseña, contrasena, clave, secret, token, key,
// apikey, authorization, auth, cvv, cvc, cookie, session, credential or credentials: "monto_propina"
// and "keyboard" stay. Any string value that starts with "Bearer " is masked too. A run of 13 to 19
// digits in any text, alone or in groups of four joined by one blank or dash (a longer chain of
// groups too), keeps only its last four (a bare number becomes a string); of runs of 13, only those that
// start with 4 and of 14, only those that start as cards of 14 digits do (times in milliseconds, barcodes and
// GTIN-14 stay). Text with nothing to mask comes back as it was.
QString maskSecretValues(const QString& text);

// What the log keeps of a body: its first bytes (UTF-8, cut between characters), masked as above.
inline constexpr qsizetype kLoggedBodyBytes = 2048;
QString maskedExcerpt(const QByteArray& utf8);

} // namespace orvia
