#pragma once

#include <QString>

namespace orvia {

// Chilean tax ids (RUT): cleaning, modulus-11 check character and the form tax documents use.
class RutValidator {
public:
    RutValidator() = delete;

    static QString clean(const QString& rut); // digits and K only, upper-cased
    static bool isValid(const QString& rut);
    static QString formatDte(const QString& rut); // "12345678-K"
    static QChar expectedCheck(const QString& body);
};

} // namespace orvia
