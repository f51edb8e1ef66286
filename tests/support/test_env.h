#pragma once

// Small helpers shared by the tests: a private storage folder and a capture of the debug log.

#include "data/services/storage_service.h"

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace orvia::test {

// Points both stores at a fresh temporary folder for the lifetime of the object.
class TempStorage {
public:
    TempStorage() { StorageService::setStorageDirectory(m_dir.path()); }
    ~TempStorage() { StorageService::setStorageDirectory(QString()); }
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
