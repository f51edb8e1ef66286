#pragma once

// A test that needs an outside tool or service skips itself on a developer's machine that lacks it,
// and fails under CI, where every tool the tests use is installed and a skip would hide that one
// is not.

#include <QTest>
#include <QtGlobal>

namespace orvia::test {

inline bool underCi() {
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false";
}

} // namespace orvia::test

#define ORVIA_MISSING_TOOL(message)                                                                          \
    do {                                                                                                     \
        if (orvia::test::underCi())                                                                          \
            QFAIL(message);                                                                                  \
        QSKIP(message);                                                                                      \
    } while (false)
