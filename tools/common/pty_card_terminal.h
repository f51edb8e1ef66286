#pragma once

// A card terminal on a pseudo-terminal pair: the till opens the slave path as its serial port, this
// object plays the terminal on the master side. It ACKs the probe and the sale request (each can be
// switched off), then plays a script of byte steps, each after its own delay: answer frames with a
// good or bad LRC, noise, a frame cut in pieces, or nothing at all. It records what the till wrote.
// Used by the tests and by the demo's serial terminal stand-in. Linux only.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QSocketNotifier;

namespace orvia {

class PtyCardTerminal : public QObject {
    Q_OBJECT
public:
    struct Step {
        int delayMs = 0; // after the previous step (the first: after the sale request)
        QByteArray bytes;
    };

    // The fields a sale answer carries, for building one in the standard layout.
    struct Answer {
        QString codigo = QStringLiteral("00");
        QString autorizacion = QStringLiteral("123456");
        qint64 monto = 0;
        QString ultimos4 = QStringLiteral("4242");
        QString operacion = QStringLiteral("000101");
        QString tipo = QStringLiteral("DB");
        QString fecha = QStringLiteral("20260115"); // YYYYMMDD
        QString hora = QStringLiteral("134501");    // HHMMSS
        QStringList voucher;                        // one field per voucher part
    };

    explicit PtyCardTerminal(QObject* parent = nullptr);
    ~PtyCardTerminal() override;

    bool open(QString* error = nullptr);
    // The path the till opens (/dev/pts/N).
    QString devicePath() const { return m_path; }
    bool isOpen() const { return m_master >= 0; }

    bool ackProbe = true;
    bool ackSale = true;
    // What follows the ACK of a sale request; replaced by onSale when that is set.
    QList<Step> script;
    // Computes the script from the sale request's payload ("0200|monto|ticket|||1|").
    std::function<QList<Step>(const QString& payload)> onSale;

    void send(const QByteArray& bytes);
    // Closes the master side: the till's port sees the line hang up.
    void hangUp();

    QByteArray received() const { return m_received; }
    // Payloads of the good frames the till wrote, in order.
    QStringList framesFromTill() const { return m_frames; }
    // Bytes of the till before its first sale request (the probes).
    QByteArray bytesBeforeSale() const { return m_beforeSale; }
    // ACK bytes the till wrote outside frames, in all and since the last sale request.
    int acksFromTill() const { return m_acks; }
    int acksSinceSale() const { return m_acksSinceSale; }

    static QByteArray frame(const QString& payload, bool goodLrc = true);
    static QString answerPayload(const Answer& a);

signals:
    void saleRequested(const QString& payload);
    void ackFromTill();
    void scriptDone();

private:
    void onReadable();
    void takeFrames();
    void play(QList<Step> steps, int generation);

    int m_master = -1;
    int m_slave = -1; // held open so the master reads no hang-up between two sales of the till
    QString m_path;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_received;
    QByteArray m_pending; // till bytes, taken apart up to m_readAt
    qsizetype m_readAt = 0;
    QByteArray m_beforeSale;
    bool m_saleSeen = false;
    QStringList m_frames;
    int m_acks = 0;
    int m_acksSinceSale = 0;
    int m_generation = 0; // a new sale request stops the previous script
};

} // namespace orvia
