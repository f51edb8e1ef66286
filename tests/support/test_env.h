#pragma once

// Small helpers shared by the tests: a private storage folder, a capture of the debug log and
// deeply nested JSON text.

#include "data/services/storage_service.h"

#include <QByteArray>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <algorithm>

namespace orvia::test {

// JSON text of `levels` arrays nested in one another around inner ("[[[1]]]" for 3 and "1").
inline QByteArray nestedArrays(int levels, const QByteArray& inner = QByteArray()) {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

// A time limit a test shortens, stretched where the whole run is slowed down on purpose (the
// ORVIA_TEST_SLOWDOWN factor, as under valgrind) so that what must answer in time still does.
inline int slowedMs(int ms) {
    static const int factor = std::max(1, qEnvironmentVariableIntValue("ORVIA_TEST_SLOWDOWN"));
    return ms * factor;
}

// A fresh temporary folder for both stores, removed with the object; a StorageService built on
// path() keeps its stores there.
class TempStorage {
public:
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Collects every debug line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& fragment) const;
    void clear();

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg);
    QtMessageHandler m_previous;
};

} // namespace orvia::test
