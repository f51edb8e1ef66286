#pragma once

#include <QtGlobal>
#include <optional>

namespace orvia {

// What the operating system knows of the bytes sent on a connected TCP socket. It keeps a handle of
// its own on the socket, so it still answers after the toolkit has dropped its descriptor because the
// peer went away; the connection is only released when the probe goes too.
class TcpSendProbe {
public:
    struct Delivery {
        qint64 acknowledged = 0;   // bytes the peer's system has confirmed receiving
        bool canStillSend = false; // the connection is still up in our direction
    };

    explicit TcpSendProbe(qintptr descriptor);
    ~TcpSendProbe();
    TcpSendProbe(const TcpSendProbe&) = delete;
    TcpSendProbe& operator=(const TcpSendProbe&) = delete;

    // Nothing where the system cannot tell (then only "handed to the system" is known).
    std::optional<Delivery> delivery() const;
    // Lets the connection go; the probe answers nothing afterwards.
    void release();

private:
    qintptr m_handle = -1;
};

} // namespace orvia
