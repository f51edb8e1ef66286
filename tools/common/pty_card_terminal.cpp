#include "pty_card_terminal.h"

#include <QtGlobal>

// Pseudo-terminals are a Unix facility; the Windows build has no stand-in terminal.
#ifndef Q_OS_WIN

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace orvia {

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;

quint8 lrcOf(const QByteArray& afterStx) {
    quint8 lrc = 0;
    for (const char c : afterStx)
        lrc ^= quint8(c);
    return lrc;
}
} // namespace

PtyCardTerminal::PtyCardTerminal(QObject* parent) : QObject(parent) {}

PtyCardTerminal::~PtyCardTerminal() {
    hangUp();
    if (m_slave >= 0)
        ::close(m_slave);
}

bool PtyCardTerminal::open(QString* error) {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        m_master = m_slave = -1;
        return false;
    }
    // Raw both ways from the start: no echo, no line editing, whatever the till sets later.
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLocal8Bit(name);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyCardTerminal::onReadable);
    return true;
}

void PtyCardTerminal::hangUp() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    ++m_generation;
}

void PtyCardTerminal::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the pty buffer is full or gone: a real line would lose them too
        done += n;
    }
}

QByteArray PtyCardTerminal::frame(const QString& payload, bool goodLrc) {
    QByteArray body = payload.toLatin1();
    body.append(kEtx);
    quint8 lrc = lrcOf(body);
    if (!goodLrc)
        lrc ^= 0x5A;
    QByteArray f(1, kStx);
    f.append(body);
    f.append(char(lrc));
    return f;
}

QString PtyCardTerminal::answerPayload(const Answer& a) {
    // 0 type, 1 code, 2-4 terminal data, 5 authorisation, 6 amount, 7 last digits, 8 operation,
    // 9 card type, 10-12 terminal data, 13 date, 14 time, 15 on: the voucher.
    QStringList f{QStringLiteral("0210"),
                  a.codigo,
                  QStringLiteral("UN20"),
                  QStringLiteral("0001"),
                  QString(),
                  a.autorizacion,
                  QString::number(a.monto),
                  a.ultimos4,
                  a.operacion,
                  a.tipo,
                  QStringLiteral("01"),
                  QString(),
                  QString(),
                  a.fecha,
                  a.hora};
    f.append(a.voucher);
    return f.join(QLatin1Char('|'));
}

void PtyCardTerminal::onReadable() {
    // What earlier frames used is dropped once here, not once per frame.
    m_pending.remove(0, m_readAt);
    m_readAt = 0;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        m_received.append(buf, n);
        if (!m_saleSeen)
            m_beforeSale.append(buf, n);
        m_pending.append(buf, n);
    }
    takeFrames();
}

void PtyCardTerminal::takeFrames() {
    // Read at an offset: a slot below may wait and let another read take the following frames.
    for (;;) {
        // ACKs and noise before a frame.
        while (m_readAt < m_pending.size() && m_pending.at(m_readAt) != kStx) {
            if (m_pending.at(m_readAt) == kAck) {
                ++m_acks;
                ++m_acksSinceSale;
                emit ackFromTill();
            }
            ++m_readAt;
        }
        const qsizetype stx = m_readAt;
        const qsizetype etx = m_pending.indexOf(kEtx, stx);
        if (stx >= m_pending.size() || etx < 0 || etx + 1 >= m_pending.size())
            return;
        const QByteArray body = m_pending.mid(stx + 1, etx - stx);
        const bool good = lrcOf(body) == quint8(m_pending.at(etx + 1));
        m_readAt = etx + 2;
        if (!good)
            continue;
        const QString payload = QString::fromLatin1(body.chopped(1));
        m_frames.append(payload);
        if (payload == QLatin1String("0100")) {
            if (ackProbe)
                send(QByteArray(1, kAck));
        } else if (payload.startsWith(QLatin1String("0200"))) {
            if (!m_saleSeen) {
                m_saleSeen = true;
                // The bytes of this request went into bytesBeforeSale with the probes; take them out.
                const qsizetype at = m_beforeSale.lastIndexOf(QByteArray(1, kStx) + body);
                if (at >= 0)
                    m_beforeSale.truncate(at);
            }
            m_acksSinceSale = 0;
            if (ackSale)
                send(QByteArray(1, kAck));
            emit saleRequested(payload);
            play(onSale ? onSale(payload) : script, ++m_generation);
        }
    }
}

void PtyCardTerminal::play(QList<Step> steps, int generation) {
    if (generation != m_generation)
        return;
    if (steps.isEmpty()) {
        emit scriptDone();
        return;
    }
    const Step step = steps.takeFirst();
    QTimer::singleShot(std::max(step.delayMs, 0), this, [this, step, steps, generation] {
        if (generation != m_generation)
            return;
        send(step.bytes);
        play(steps, generation);
    });
}

} // namespace orvia

#endif // Q_OS_WIN
