#pragma once

// Every amount a person types (opening cash, petty cash, declared cash, payments, credit limits) is
// read here, so "15.000", "$15000" and " 15000 " mean the same everywhere.

#include <QString>

namespace orvia {

struct TypedAmount {
    enum class Kind {
        Empty,      // nothing but blanks
        Unreadable, // anything but a sign, digits and an exponent once "." and "$" are gone
        Negative,   // below zero
        TooLarge,   // not finite, or more pesos than the server keeps as a whole number
        NotWhole,   // a part of a peso ("1e-3"), or a point that groups no thousands ("9100.5")
        Value,      // a usable whole amount, 0 included
    };

    Kind kind = Kind::Empty;
    double value = 0; // set only for Value

    bool isEmpty() const { return kind == Kind::Empty; }
    bool isUnreadable() const { return kind == Kind::Unreadable; }
    // Negative, too large and not whole are refused alike.
    bool isRefused() const {
        return kind == Kind::Negative || kind == Kind::TooLarge || kind == Kind::NotWhole;
    }
    bool hasValue() const { return kind == Kind::Value; }

    // The largest whole number of pesos a server integer column holds.
    static constexpr double kMaxPesos = 2147483647.0;
};

// Blanks at both ends trimmed, every "$" deleted, blanks at both ends of what is left ignored, then
// an optional sign, digits and an optional exponent ("5e3"). A "." only separates thousands: each one
// follows a digit and has three digits after it ("1.500.000"). A comma, an inner blank or any other
// character makes the text unreadable; nothing left is empty. Pesos are whole: a fraction is refused.
TypedAmount readTypedAmount(const QString& text);

} // namespace orvia
