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
    struct Paper {
        QImage image;
        // What a real printer would not have printed as sent: pictures wider than the paper, QR
        // symbols it cannot draw (too much data) or whose module size makes them too wide.
        QStringList notices;
    };

    // A picture of the printed paper: 576 dots wide for 42 columns, 384 for 32. Native QR symbols are
    // drawn at the module size and correction level the job asked for.
    static Paper render(const QByteArray& job, int columns);
    static int paperDots(int columns) { return columns < 42 ? 384 : 576; }
};

class PrinterStandIn : public QObject {
    Q_OBJECT
public:
    // Port 0 listens on a free port; port() names it once listen() has succeeded.
    PrinterStandIn(QString name, quint16 port, QDir output, int columns, QObject* parent = nullptr);
    bool listen();
    QString name() const { return m_name; }
    quint16 port() const { return m_port; }

signals:
    // Every file of the job is in place under its final name.
    void jobSaved(const QString& basePath);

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
