#pragma once

// Receipt and kitchen printers for people trying the terminal: each listens on a 127.0.0.1 port and
// writes every job it receives into a folder, as readable text and as a picture of the paper.

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace orvia {

class EscPosPaper {
public:
    // A picture of the printed paper: 576 dots wide for 42 columns, 384 for 32. The printer's own QR
    // codes are drawn at the module size their commands asked for. What a real printer could not
    // print as sent (a picture wider than the paper, a QR it cannot draw) goes into *notes.
    static QImage render(const QByteArray& job, int columns, QStringList* notes = nullptr);
};

class PrinterStandIn : public QObject {
    Q_OBJECT
public:
    // A larger job is no receipt: the connection is dropped and nothing is written, so a runaway
    // sender cannot fill the memory or the disk.
    static constexpr qint64 kMaxJobBytes = 8 * 1024 * 1024;

    // Port 0 takes a free one; port() names it once listening.
    PrinterStandIn(QString name, quint16 port, QDir output, int columns, QObject* parent = nullptr);
    bool listen();
    QString name() const { return m_name; }
    quint16 port() const { return m_server.isListening() ? m_server.serverPort() : m_port; }

signals:
    void jobSaved(const QString& basePath);
    void jobRefused(const QString& reason);

private:
    void onConnection();
    void save(const QByteArray& job);

    QString m_name;
    quint16 m_port;
    QDir m_output;
    int m_columns;
    int m_count = 0;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace orvia
