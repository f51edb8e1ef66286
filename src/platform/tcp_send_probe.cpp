#include "platform/tcp_send_probe.h"

#ifdef Q_OS_LINUX
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvia {

#ifdef Q_OS_LINUX

namespace {
// The kernel's tcp_info goes on past the C library's copy of it with these fields. The kernel's own
// header would name them, but it cannot share a unit with the C library's, which the printing
// system's header brings in too.
struct KernelTcpInfo {
    tcp_info head; // up to tcpi_total_retrans
    std::uint64_t pacingRate;
    std::uint64_t maxPacingRate;
    std::uint64_t bytesAcked;
};
static_assert(sizeof(tcp_info) == 104 && offsetof(KernelTcpInfo, bytesAcked) == 120,
              "tcp_info is not laid out as the kernel's");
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
    KernelTcpInfo info{};
    socklen_t len = sizeof info;
    if (::getsockopt(int(m_handle), IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < socklen_t(offsetof(KernelTcpInfo, bytesAcked) + sizeof info.bytesAcked))
        return std::nullopt;
    // CLOSE_WAIT: the peer stopped sending but still takes what comes.
    const int state = info.head.tcpi_state;
    const bool up = state == TCP_ESTABLISHED || state == TCP_CLOSE_WAIT;
    return Delivery{qint64(info.bytesAcked), up};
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
