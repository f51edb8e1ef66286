#include "platform/tcp_send_probe.h"

#ifdef Q_OS_LINUX
#include <cstddef>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvia {

#ifdef Q_OS_LINUX

namespace {
// The kernel's TCP states (its uapi headers do not name them).
constexpr int kEstablished = 1;
constexpr int kCloseWait = 8;
} // namespace

TcpSendProbe::TcpSendProbe(qintptr descriptor) {
    if (descriptor >= 0)
        m_handle = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

void TcpSendProbe::release() {
    if (m_handle >= 0)
        ::close(int(m_handle));
    m_handle = -1;
}

std::optional<TcpSendProbe::Delivery> TcpSendProbe::delivery() const {
    if (m_handle < 0)
        return std::nullopt;
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(int(m_handle), IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked))
        return std::nullopt;
    // CLOSE_WAIT: the peer stopped sending but still takes what comes.
    const bool up = info.tcpi_state == kEstablished || info.tcpi_state == kCloseWait;
    return Delivery{qint64(info.tcpi_bytes_acked), up};
}

#else

TcpSendProbe::TcpSendProbe(qintptr) {}

void TcpSendProbe::release() {}

std::optional<TcpSendProbe::Delivery> TcpSendProbe::delivery() const {
    return std::nullopt;
}

#endif

TcpSendProbe::~TcpSendProbe() {
    release();
}

} // namespace orvia
