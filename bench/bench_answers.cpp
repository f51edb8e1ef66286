// What an answer from the back office costs the till: peak memory over the answer's size, and the
// longest the event loop stood still for it, for answers within their cap (as a tree, and the sales
// history, the accounts and the floor plan read into their models; lists of empty objects past their
// bounds, refused, and within them, read), a heartbeat answer far over it, and endless answers (to the
// REST client and to the bounded download); then the answers whose work follows them on the loop: a
// kitchen dispatch and heartbeat answers at their bounds (of empty objects, and of one long order), a
// catalogue with a long printer list, a status poll and an ordinary answer let go. The peer is a forked
// process of its own, so neither its copy of the answer nor its sending counts as the till's; so are the
// kitchen printers, which read and drop what they get. Figures: "peak_mb" (resident peak above the start of
// the call), "peak_per_size" (the same over the answer's size), "max_block_ms" (the largest lateness of a 1
// ms timer), "ok" (1 when the call did what it should: a success within the cap, a refusal over it). An
// argument runs only the rows whose name contains it (to profile one of them; "" for all), a second repeats
// the rows so many times, and the program ends with each row's medians.

#include "catalog_gen.h"
#include "core/config/answer_bounds.h"
#include "core/config/app_config.h"
#include "core/utils/json_list_reader.h"
#include "core/utils/worker.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/mesa_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/api_service.h"
#include "data/services/bounded_download.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/device_service.h"
#include "data/services/heartbeat_print_jobs.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/payment_service.h"
#include "data/services/storage_service.h"
#include "support_load.h"
#include "viewmodels/counter/pos_view_model.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <qcorotask.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace orvia;

namespace {

// The kitchen printers that take tickets; a list names this many of them and then printers no
// ticket ever reaches (past the dispatch's limit, on ports no connection could go to).
constexpr int kSinks = KitchenPrinterService::kMaxPrintersPerDispatch;
// An ordinary answer of sales this large has about the largest tree an answer may build.
constexpr int kOrdinaryKb = 700;
std::vector<int> g_sinkPorts;

// The kitchen printer list at its bound, each printer serving a station of its own.
std::string printerList(int printers) {
    std::string out = "[";
    for (int i = 0; i < printers; ++i) {
        const std::string k = std::to_string(i + 1);
        const int port = i < kSinks ? g_sinkPorts[size_t(i)] : 100000 + i;
        out += std::string(i > 0 ? "," : "") + std::string(R"({"id_cocina":)") + k +
               R"(,"direccion_ip":"127.0.0.1","puerto":)" + std::to_string(port) +
               R"(,"id_sucursal":1,"cocina":{"nombre":"Estación )" + k + R"(","sucursal_id":1}})";
    }
    return out + "]";
}

// The items of one order over so many stations, in turn.
std::string orderItems(int lines, int stations) {
    std::string out = "[";
    for (int i = 0; i < lines; ++i)
        out += std::string(i > 0 ? "," : "") +
               std::string(R"({"nombre":"Completo italiano","cantidad":2,"cocina_id":)") +
               std::to_string(i % stations + 1) + "}";
    return out + "]";
}

// The heartbeat answer at its bounds: 1,000 printers, the printer tests it runs and reports, and 32
// orders whose lines, over every printer's station, fill it to about `bytes`.
std::string heartbeatAnswer(long long bytes) {
    std::string out = R"({"success":true,"impresoras":)" + printerList(1000) + R"(,"printer_tests":[)";
    for (int i = 0; i < 2 * HeartbeatPrintJobs::kMaxPrinterTests; ++i)
        out += std::string(i > 0 ? "," : "") + std::string(R"({"job_id":"t)") + std::to_string(i) +
               R"(","direccion_ip":"127.0.0.1","puerto":)" + std::to_string(g_sinkPorts[size_t(i % kSinks)]) +
               "}";
    out += R"(],"kitchen_prints":[)";
    const long long perOrder = (bytes - (long long)out.size()) / HeartbeatPrintJobs::kMaxKitchenPrints;
    const int lines = int(std::min<long long>(2000, perOrder / 55));
    for (int i = 0; i < HeartbeatPrintJobs::kMaxKitchenPrints; ++i)
        out += std::string(i > 0 ? "," : "") + std::string(R"({"venta_id":)") + std::to_string(i + 1) +
               R"(,"cajero":"Caja Web","items":)" + orderItems(lines, 1000) + "}";
    out += "]";
    // Larger than the bounds make it: the rest of the bytes a text.
    const long long rest = bytes - (long long)out.size() - 16;
    if (rest > (1 << 20))
        out += R"(,"nota":")" + std::string(size_t(rest), 'x') + R"(")";
    return out + "}";
}

// A heartbeat answer of empty objects of about `bytes`: as many printers as the list may hold, and
// the rest of the bytes printer tests and kitchen orders in halves.
std::string heartbeatEmpties(long long bytes) {
    std::string out = R"({"impresoras":[)";
    out.reserve(size_t(bytes) + 64);
    for (size_t i = 0; i < answer_bounds::kImpresorasCocina; ++i)
        out += i ? ",{}" : "{}";
    for (const char* list : {R"(],"printer_tests":[{})", R"(],"kitchen_prints":[{})"}) {
        out += list;
        const long long until = (long long)out.size() + (bytes - (long long)out.size()) / 2 - 8;
        while ((long long)out.size() < until)
            out += ",{}";
    }
    return out + "]}";
}

// A heartbeat answer of 1,000 printers and one order whose lines fill it to about `bytes`, over the
// stations of the printers that take tickets, so that every line is printed.
std::string heartbeatOneOrder(long long bytes) {
    std::string out =
        R"({"impresoras":)" + printerList(1000) + R"(,"kitchen_prints":[{"venta_id":1,"items":)";
    // A line of two-digit station takes 59 bytes with its comma.
    const int lines = int((bytes - (long long)out.size() - 16) / 59);
    return out + orderItems(lines, kSinks) + "}]}";
}

// A catalogue of one product whose printer list (as many printers as it may hold, each with a long
// note) fills it to about `bytes`.
std::string catalogueAnswer(long long bytes) {
    std::string out = R"({"success":true,"categorias":[{"id":1,"nombre":"Bebidas","productos":[)"
                      R"({"id":1,"nombre":"Bebida","precio":1990}]}],"impresoras":[)";
    const int printers = int(answer_bounds::kImpresorasCocina);
    const std::string note(size_t(std::max(0LL, bytes / printers - 160)), 'n');
    for (int i = 0; i < printers; ++i)
        out += std::string(i > 0 ? "," : "") + std::string(R"({"id_cocina":)") + std::to_string(i + 1) +
               R"(,"direccion_ip":"127.0.0.1","puerto":)" + std::to_string(100000 + i) +
               R"(,"id_sucursal":1,"nota":")" + note + R"(","cocina":{"nombre":"Estación","sucursal_id":1}})";
    return out + "]}";
}

// A cloud charge's status whose payload fills it to about `bytes`.
std::string statusAnswer(long long bytes) {
    return R"({"estado":"PENDIENTE","is_approved":false,"payload_response":{"x":")" +
           std::string(size_t(std::max(0LL, bytes)), 'x') + R"("}})";
}

// A sales history of about `bytes`: the shape of the month's lists, three lines a sale, so that even
// 60 MB stays within the sales an answer may hold.
std::string historyAnswer(long long bytes) {
    std::string out = R"({"success":true,"ventas":[)";
    out.reserve(size_t(bytes) + 4096);
    for (long long i = 0; (long long)out.size() < bytes; ++i) {
        out +=
            R"({"id":)" + std::to_string(100000 + i) + R"(,"folio":"B-)" + std::to_string(i) +
            R"(","fecha":"2026-12-01 12:34:56","total":15990,"cajero":"María José","medio_pago":"efectivo",)"
            R"("items":[{"producto_id":)" +
            std::to_string(i % 5000) +
            R"(,"nombre":"Bebida cola 1,5 L retornable","cantidad":2,"precio":1990,"descuento":0},)"
            R"({"producto_id":)" +
            std::to_string((i + 1) % 5000) +
            R"(,"nombre":"Pan amasado","cantidad":1,"precio":1500,"descuento":0},)"
            R"({"producto_id":)" +
            std::to_string((i + 2) % 5000) +
            R"(,"nombre":"Queso mantecoso laminado","cantidad":1,"precio":4990,"descuento":0}]},)";
    }
    out += R"({"id":0}]})";
    return out;
}

// A list of credit accounts of about `bytes`, each with twenty workers allowed to buy on it: even
// 60 MB stays within the accounts an answer may hold.
std::string accountsAnswer(long long bytes) {
    std::string out = R"({"success":true,"cuentas":[)";
    out.reserve(size_t(bytes) + 4096);
    for (long long i = 0; (long long)out.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        out += R"({"id":)" + std::to_string(1000 + i) + R"(,"nombre":"Comercial Los Andes )" + n +
               R"(","tipo":"empresa","rut":"76.)" + n + R"(-7","telefono":"+56 9 )" + n +
               R"(","limite_credito":500000,"saldo_deudor":"125000.50","cupo_disponible":374999.5,)"
               R"("estado":"activo","beneficiarios":[)";
        for (int b = 0; b < 20; ++b)
            out += std::string(b > 0 ? "," : "") + R"({"id":)" + std::to_string(i * 20 + b) +
                   R"(,"nombre":"Juan Pérez","rut":"12.345.678-9","estado":"activo"})";
        out += "]},";
    }
    out += R"({"id":0}]})";
    return out;
}

// A floor plan of about `bytes`: zones of 40 tables, every other one with its open order of 90 lines,
// so that even 60 MB stays within the tables a plan may hold.
std::string planAnswer(long long bytes) {
    std::string out = R"({"success":true,"data":{"mesas_sin_zona":[{"id":1,"numero":"Barra"}],"zonas":[)";
    out.reserve(size_t(bytes) + 4096);
    for (long long z = 0; (long long)out.size() < bytes; ++z) {
        out += std::string(z > 0 ? "," : "") + std::string(R"({"id":)") + std::to_string(z + 1) +
               R"(,"IdSucursal":1,"nombre":"Salón )" + std::to_string(z) +
               R"(","orden":1,"activo":1,"mesas":[)";
        for (int m = 0; m < 40; ++m) {
            const std::string id = std::to_string(z * 100 + m);
            out += std::string(m > 0 ? "," : "") + std::string(R"({"id":)") + id +
                   R"(,"IdSucursal":1,"zona_id":)" + std::to_string(z + 1) + R"(,"numero":")" +
                   std::to_string(m + 1) +
                   R"(","capacidad":4,"pos_x":120.5,"pos_y":80,"forma":"cuadrada","estado":)";
            if (m % 2 == 1) {
                out += R"("disponible","comanda_activa":null})";
                continue;
            }
            out += R"("ocupada","comanda_activa":{"id":)" + id + R"(,"IdSucursal":1,"mesa_id":)" + id +
                   R"(,"user_id":3,"codigo":"C-)" + id +
                   R"(","comensales":2,"estado":"abierta","subtotal":12980,"total":12980,)"
                   R"("fecha_apertura":"2026-12-01 13:05:00","detalles":[)";
            for (int d = 0; d < 90; ++d)
                out += std::string(d > 0 ? "," : "") + std::string(R"({"id":)") + std::to_string(d + 1) +
                       R"(,"IdProducto":)" + std::to_string(d + 40) +
                       R"(,"cantidad":1,"monto":6490,"estado_cocina":"pendiente","impreso_cocina":0,)"
                       R"("indicaciones":null,"cambios":[],"adicionales":[]})";
            out += "]}}";
        }
        out += "]}";
    }
    out += "]}}";
    return out;
}

// A list of empty objects under key, of about `bytes`: the answer whose elements cost the most for
// their size. within, a list of only as many as the bounds admit (the first is then a sale or an
// account of its most lines or workers), the rest of the bytes a text beside it. The catalogue's list
// is the products of its one category.
std::string emptiesAnswer(const char* key, long long bytes, bool within) {
    const bool sales = std::strcmp(key, "ventas") == 0;
    const bool products = std::strcmp(key, "productos") == 0;
    const size_t room = json::modelRoom(size_t(bytes)) - (products ? sizeof(CategoriaModel) : 0);
    const size_t model = sales      ? sizeof(VentaHistorialModel)
                         : products ? sizeof(ProductoModel)
                                    : sizeof(CuentaCorrienteModel);
    const size_t innerModel = sales ? sizeof(VentaHistorialItemModel) : sizeof(BeneficiarioModel);
    const size_t innerMost = sales ? answer_bounds::kLineasPorVenta : answer_bounds::kBeneficiariosPorCuenta;
    const size_t most = sales      ? answer_bounds::kVentas
                        : products ? answer_bounds::kProductos
                                   : answer_bounds::kCuentas;
    // Nine tenths of the room, so the answer's own text never tips it over.
    const size_t inner = within && !products ? std::min(innerMost, room / 2 / innerModel) : 0;
    const size_t n =
        within ? std::min(most, (room - inner * innerModel) * 9 / 10 / model) : size_t(bytes) / 3;
    std::string out = std::string(R"({"success":true,")") + (products ? "categorias" : key) + R"(":[)";
    out.reserve(size_t(bytes) + 4096);
    if (products)
        out += R"({"id":1,"productos":[{})";
    else
        out += (sales ? R"({"items":[)" : R"({"beneficiarios":[)") + std::string();
    for (size_t i = 0; i < inner; ++i)
        out += i ? ",{}" : "{}";
    if (!products)
        out += "]}";
    for (size_t i = 1; i < n; ++i)
        out += ",{}";
    out += products ? "]}]" : "]";
    if ((long long)out.size() + 16 < bytes)
        out += R"(,"nota":")" + std::string(size_t(bytes) - out.size() - 12, 'x') + '"';
    out += "}";
    return out;
}

void writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return;
        p += w;
        n -= size_t(w);
    }
}

// The peer: "/a<MB>/..." answers a history of so many megabytes, "/e/..." an answer without end.
[[noreturn]] void servePeer(int listener) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r <= 0)
                break;
            request.append(buf, size_t(r));
        }
        const size_t path = request.find(' ') + 1;
        if (request.compare(path, 2, "/e") == 0) {
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[\"";
            writeAll(fd, head.data(), head.size());
            const std::string chunk(1 << 20, 'x');
            for (;;) {
                const ssize_t w = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (w <= 0)
                    break;
            }
        } else {
            const long long mb = std::atoll(request.c_str() + path + 2);
            const size_t end = request.find(' ', path);
            const std::string target = request.substr(path, end - path);
            auto names = [&target](const char* p) { return target.find(p) != std::string::npos; };
            // "/z<MB>/..." answers empty objects, "/w<MB>/..." as many of them as the bounds admit.
            const bool empties = target.compare(0, 2, "/z") == 0 || target.compare(0, 2, "/w") == 0;
            const bool within = target.compare(0, 2, "/w") == 0;
            const char* list = names("/api/cuentas-corrientes")            ? "cuentas"
                               : names("/api/refreshProductosPorSucursal") ? "productos"
                                                                           : "ventas";
            // "/g<N>/..." answers the generated catalogue of N thousand products.
            const bool generated = target.compare(0, 2, "/g") == 0;
            // "/k<KB>/api/otra" answers an ordinary answer of so many kilobytes.
            const bool kilobytes = target.compare(0, 2, "/k") == 0;
            const std::string body =
                generated ? catalog_gen::generateCatalogAnswer(int(mb) * 1000).toStdString()
                : empties ? emptiesAnswer(list, mb << 20, within)
                : names("/api/cuentas-corrientes") ? accountsAnswer(mb << 20)
                : names("/api/mesas/mapa")         ? planAnswer(mb << 20)
                : names("/api/dispositivos/heartbeat")
                    ? (target.compare(0, 2, "/y") == 0   ? heartbeatEmpties(mb << 20)
                       : target.compare(0, 2, "/o") == 0 ? heartbeatOneOrder(mb << 20)
                                                         : heartbeatAnswer(mb << 20))
                : names("/api/dispositivos/printer-test-result") ? std::string(R"({"success":true})")
                : names("/api/refreshProductosPorSucursal")      ? catalogueAnswer(mb << 20)
                : names("/api/v1/pagos/estado/")                 ? statusAnswer(mb << 20)
                : kilobytes                                      ? historyAnswer(mb << 10)
                : names("/api/otra") ? historyAnswer((mb << 20) - 4096) // within its cap
                                     : historyAnswer(mb << 20);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
            writeAll(fd, head.data(), head.size());
            writeAll(fd, body.data(), body.size());
        }
        ::shutdown(fd, SHUT_WR);
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
        ::close(fd);
    }
}

// The kitchen printers: every connection read to its end and dropped.
[[noreturn]] void serveSinks(const std::vector<int>& listeners) {
    std::vector<pollfd> fds;
    for (int l : listeners)
        fds.push_back({l, POLLIN, 0});
    char buf[65536];
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (i < listeners.size()) {
                const int fd = ::accept(fds[i].fd, nullptr, nullptr);
                if (fd >= 0)
                    fds.push_back({fd, POLLIN, 0});
            } else if (::recv(fds[i].fd, buf, sizeof buf, 0) <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
        for (pollfd& p : fds)
            p.revents = 0;
    }
}

// A listener on a free port of 127.0.0.1, and that port (-1 and 0 on failure).
std::pair<int, quint16> listenOnLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {-1, 0};
    return {fd, ntohs(addr.sin_port)};
}

long long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The resident peak from now on, over what is resident now.
class PeakProbe {
public:
    PeakProbe() {
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        m_startKb = statusKb("VmRSS:");
    }
    double peakMb() const { return double(statusKb("VmHWM:") - m_startKb) / 1024.0; }

private:
    long long m_startKb = 0;
};

// The largest lateness of a 1 ms timer while it runs.
class BlockProbe {
public:
    BlockProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_maxMs = std::max(m_maxMs, double(now - m_last) / 1e6 - 1.0);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double maxBlockMs() const { return m_maxMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_maxMs = 0;
};

// Each row's figures of every repetition, in the order the rows first ran, for the medians at the end.
struct RowFigures {
    std::string name;
    std::vector<double> peakPerSize;
    std::vector<double> maxBlockMs;
    bool ok = true;
};
std::vector<RowFigures> g_rows;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Read as soon as the call has ended: freeing what the caller got is the caller's.
void report(const char* name, double sizeMb, const PeakProbe& peak, const BlockProbe& block, bool ok,
            const QString& error, qint64 elapsedMs) {
    const double peakMb = peak.peakMb();
    auto row =
        std::find_if(g_rows.begin(), g_rows.end(), [name](const RowFigures& r) { return r.name == name; });
    if (row == g_rows.end())
        row = g_rows.insert(g_rows.end(), RowFigures{name, {}, {}, true});
    row->peakPerSize.push_back(sizeMb > 0 ? peakMb / sizeMb : peakMb);
    row->maxBlockMs.push_back(block.maxBlockMs());
    row->ok = row->ok && ok;
    std::printf("%-44s size_mb=%7.1f peak_mb=%7.1f peak_per_size=%5.2f max_block_ms=%7.1f elapsed_ms=%6lld "
                "ok=%d %s\n",
                name, sizeMb, peakMb, sizeMb > 0 ? peakMb / sizeMb : 0.0, block.maxBlockMs(),
                (long long)elapsedMs, ok ? 1 : 0, qPrintable(error));
    std::fflush(stdout);
}

// The rows of a month's list read into its models at 4, 16 and 60 MB: read makes the call through a
// client of its own, whose address names the size, and says whether it did what it should. The peak
// is read after the models are gone: it is the highest the call reached.
void modelRows(const QByteArray& what, const QString& base, StorageService& storage,
               const std::function<bool(const QByteArray&)>& wanted,
               const std::function<bool(ApiService&)>& read, char form = 'a') {
    for (int mb : {4, 16, 60}) {
        const QByteArray name = what + ", " + QByteArray::number(mb) + " MB";
        if (!wanted(name))
            continue;
        AppConfig sized(base + QStringLiteral("/%1%2").arg(QLatin1Char(form)).arg(mb));
        ApiService api(&storage, &sized);
        api.timings.postTimeoutMs = api.timings.getTimeoutMs = 600000;
        PeakProbe peak;
        BlockProbe block;
        QElapsedTimer t;
        t.start();
        bool ok = false;
        QString error;
        try {
            ok = read(api);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        report(name.constData(), mb, peak, block, ok, error, t.elapsed());
        // What the row let go on a worker is gone before the next row's level is read.
        QThreadPool::globalInstance()->waitForDone();
    }
}

// A row whose call includes what its caller does with the answer, letting it go among it; the loop
// turns a while after it, so whatever it left to the loop is counted too.
void dropRow(const char* name, double sizeMb, const std::function<bool(const QByteArray&)>& wanted,
             const std::function<bool()>& run) {
    if (!wanted(name))
        return;
    PeakProbe peak;
    BlockProbe block;
    QElapsedTimer t;
    t.start();
    const bool ok = run();
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    report(name, sizeMb, peak, block, ok, QString(), t.elapsed());
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sinks;
    for (int i = 0; i < kSinks; ++i) {
        const auto [fd, port] = listenOnLoopback();
        if (fd < 0) {
            std::perror("listen");
            return 1;
        }
        sinks.push_back(fd);
        g_sinkPorts.push_back(port);
    }
    const pid_t printers = ::fork();
    if (printers == 0)
        serveSinks(sinks);
    for (int fd : sinks)
        ::close(fd);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("listen");
        return 1;
    }
    const pid_t peer = ::fork();
    if (peer == 0)
        servePeer(listener);
    ::close(listener);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(addr.sin_port));

    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    auto wanted = [&only](const QByteArray& name) { return only.isEmpty() || name.contains(only); };
    QTemporaryDir dir;
    int status = 0;
    bench::reportLoadBefore();
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        StorageService storage(dir.path());
        AppConfig address(base);
        ApiService api(&storage, &address);
        api.timings.postTimeoutMs = api.timings.getTimeoutMs = 600000;

        // The loop with nothing to do, as the baseline of the lateness.
        {
            PeakProbe peak;
            BlockProbe block;
            QElapsedTimer t;
            t.start();
            QEventLoop idle;
            QTimer::singleShot(1000, &idle, &QEventLoop::quit);
            idle.exec();
            report("idle loop, 1 s", 0, peak, block, true, QString(), t.elapsed());
        }
        // Within their cap, the month's lists read whole as a tree: refused before the tree passes
        // the room an answer's models get.
        for (int mb : {4, 16, 60}) {
            const QByteArray name = "history answer as a tree, refused, " + QByteArray::number(mb) + " MB";
            if (!wanted(name))
                continue;
            const QString url = base + QStringLiteral("/a%1/api/ventas/historial").arg(mb);
            PeakProbe peak;
            BlockProbe block;
            QElapsedTimer t;
            t.start();
            ApiResponse r = orvia::test::waitFor(api.post(url, Json::object()));
            report(name.constData(), mb, peak, block, !r.success && r.error == ApiService::kAnswerTooLarge,
                   r.error.value_or(QString()), t.elapsed());
        }
        // The month's lists as the till reads them: each element built as the text is read, a large
        // answer on a worker.
        modelRows("history read into its sales", base, storage, wanted, [](ApiService& api) {
            PosRepository repo(&api);
            return !orvia::test::waitFor(
                        repo.getHistorialVentas(
                            {.sucursalId = 1, .dias = 30, .estado = std::nullopt, .search = std::nullopt}))
                        .isEmpty();
        });
        modelRows("accounts read into their models", base, storage, wanted, [](ApiService& api) {
            CuentaCorrienteService service(&api);
            return !orvia::test::waitFor(service.getCuentas(1)).isEmpty();
        });
        modelRows("floor plan read into its models", base, storage, wanted, [](ApiService& api) {
            MesaRepository repo(&api);
            MapaMesasResult plan = orvia::test::waitFor(repo.fetchMapa(1));
            const bool ok = plan.success && !plan.zonas.isEmpty();
            // As the tables' view model lets a plan go once a newer one replaced it.
            releaseOnWorker(std::move(plan.zonas));
            releaseOnWorker(std::move(plan.mesasSinZona));
            return ok;
        });
        // Lists of empty objects: past their bounds they are refused before a model is built; within
        // them (as many as the bounds admit, the rest of the bytes a text) they are read.
        // A refused history is thrown.
        auto history = [](ApiService& api) {
            try {
                PosRepository repo(&api);
                return !orvia::test::waitFor(repo.getHistorialVentas({.sucursalId = 1,
                                                                      .dias = 30,
                                                                      .estado = std::nullopt,
                                                                      .search = std::nullopt}))
                            .isEmpty();
            } catch (const std::exception&) {
                return false;
            }
        };
        auto accounts = [](ApiService& api) {
            CuentaCorrienteService service(&api);
            return !orvia::test::waitFor(service.getCuentas(1)).isEmpty();
        };
        modelRows(
            "history of empty sales, refused", base, storage, wanted,
            [&](ApiService& api) { return !history(api); }, 'z');
        modelRows("history of empty sales at its bounds", base, storage, wanted, history, 'w');
        modelRows(
            "accounts all empty, refused", base, storage, wanted,
            [&](ApiService& api) { return !accounts(api); }, 'z');
        modelRows("accounts all empty at their bounds", base, storage, wanted, accounts, 'w');
        auto catalogue = [](ApiService& api) {
            try {
                CatalogRepository repo(&api);
                return orvia::test::waitFor(repo.getCatalog(1)).success;
            } catch (const std::exception&) {
                return false;
            }
        };
        if (wanted("catalogue of 50,000 products read into its models")) {
            AppConfig generated(base + QStringLiteral("/g50"));
            ApiService api(&storage, &generated);
            api.timings.postTimeoutMs = api.timings.getTimeoutMs = 600000;
            // Its size first, outside the row.
            const double mb = double(catalog_gen::generateCatalogAnswer(50000).size()) / double(1 << 20);
            PeakProbe peak;
            BlockProbe block;
            QElapsedTimer t;
            t.start();
            const bool ok = catalogue(api);
            report("catalogue of 50,000 products read into its models", mb, peak, block, ok, QString(),
                   t.elapsed());
            QThreadPool::globalInstance()->waitForDone();
        }
        modelRows(
            "catalogue of empty products, refused", base, storage, wanted,
            [&](ApiService& api) { return !catalogue(api); }, 'z');
        modelRows("catalogue of empty products at its bounds", base, storage, wanted, catalogue, 'w');
        // A heartbeat answer far over its cap: refused before it is decoded.
        if (wanted("heartbeat answer of 64 MB (cap 4 MB)")) {
            const QString url = base + QStringLiteral("/a64/api/dispositivos/heartbeat");
            PeakProbe peak;
            BlockProbe block;
            QElapsedTimer t;
            t.start();
            const ApiResponse r = orvia::test::waitFor(api.post(url, Json::object(), false));
            report("heartbeat answer of 64 MB (cap 4 MB)", 64, peak, block,
                   !r.success && r.error == ApiService::kAnswerTooLarge, r.error.value_or(QString()),
                   t.elapsed());
        }
        // Endless answers: the cap stops the read.
        if (wanted("endless GET answer (cap 64 MB)")) {
            const QString url = base + QStringLiteral("/e/api/cuentas-corrientes");
            PeakProbe peak;
            BlockProbe block;
            QElapsedTimer t;
            t.start();
            const ApiResponse r = orvia::test::waitFor(api.get(url));
            report("endless GET answer (cap 64 MB)", 0, peak, block,
                   !r.success && r.error == ApiService::kAnswerTooLarge, r.error.value_or(QString()),
                   t.elapsed());
        }
        if (wanted("endless download (limit 16 MB)")) {
            QNetworkAccessManager nam;
            PeakProbe peak;
            BlockProbe block;
            QElapsedTimer t;
            t.start();
            const BoundedDownload::Result r = orvia::test::waitFor(
                BoundedDownload::get(&nam, QUrl(base + QStringLiteral("/e/logo.png")),
                                     {.timeoutMs = 600000, .maxBytes = 16 * 1024 * 1024}));
            report("endless download (limit 16 MB)", 0, peak, block, r.failed(), r.error, t.elapsed());
            status = r.failed() ? 0 : 1;
        }

        // The work an answer brings to the loop after it is read.
        AppConfig four(base + QStringLiteral("/a4"));
        ApiService api4(&storage, &four);
        api4.timings.postTimeoutMs = api4.timings.getTimeoutMs = 600000;
        KitchenPrinterService kitchen;
        kitchen.timings.settleMs = 0;
        {
            // The stations past the list's own fall to its first printer, which takes a ticket for each.
            const Json items = Json::parse(orderItems(2000, 2000));
            KitchenPrinterService::VentaMostradorArgs venta;
            venta.items.reserve(qsizetype(items.size()));
            for (const Json& item : items)
                venta.items.append(item);
            venta.cajero = QStringLiteral("Caja");
            venta.impresoras = KitchenPrinterList(Json::parse(printerList(1000)));
            dropRow("kitchen dispatch at its bounds (2,000 stations, 1,000 printers)", 0, wanted, [&] {
                const KitchenDispatchResult r =
                    orvia::test::waitFor(kitchen.despacharVentaMostrador(std::move(venta)));
                return r.printed.size() == 1032 && r.failed.size() == 968;
            });
        }
        {
            // Made before the row and gone after it, as the till's own live all along.
            DeviceService device(&storage, &api4);
            orvia::test::waitFor(device.getOrCreateUuid());
            HeartbeatPrintJobs::install(&device, &api4, &kitchen);
            dropRow("heartbeat answer at its bounds, 4 MB", 4, wanted, [&device] {
                orvia::test::waitFor(device._ejecutarCicloHeartbeat());
                return device.latestImpresoras().json().size() == 1000;
            });
        }
        // The same answer of empty objects in its lists, and one of a single order as long as the
        // cap lets it be.
        for (const auto& [form, name] : {std::pair{'y', "heartbeat answer of empty objects, 4 MB"},
                                         std::pair{'o', "heartbeat answer of one order of 4 MB"}}) {
            AppConfig sized(base + QStringLiteral("/%1%2").arg(QLatin1Char(form)).arg(4));
            ApiService sizedApi(&storage, &sized);
            sizedApi.timings.postTimeoutMs = sizedApi.timings.getTimeoutMs = 600000;
            DeviceService device(&storage, &sizedApi);
            orvia::test::waitFor(device.getOrCreateUuid());
            HeartbeatPrintJobs::install(&device, &sizedApi, &kitchen);
            dropRow(name, 4, wanted, [&device] {
                orvia::test::waitFor(device._ejecutarCicloHeartbeat());
                return device.latestImpresoras().json().size() == 1000;
            });
        }
        for (int mb : {4, 16}) {
            const QByteArray name =
                "catalogue with its printer list, " + QByteArray::number(mb) + " MB, twice";
            AppConfig sized(base + QStringLiteral("/a%1").arg(mb));
            ApiService sizedApi(&storage, &sized);
            sizedApi.timings.postTimeoutMs = sizedApi.timings.getTimeoutMs = 600000;
            CatalogRepository catalog(&sizedApi);
            PosRepository pos(&sizedApi);
            DeviceService device(&storage, &sizedApi);
            PosViewModel vm(&catalog, &pos, &storage, &device, &sized);
            dropRow(name.constData(), mb, wanted, [&] {
                // The second load lets the first catalogue and its list go.
                const bool ok =
                    orvia::test::waitFor(vm.loadCatalog(1)) && orvia::test::waitFor(vm.loadCatalog(1));
                return ok && vm.impresoras().sharesWith(device.latestImpresoras()) &&
                       vm.impresoras().json().size() == answer_bounds::kImpresorasCocina;
            });
        }
        dropRow("cloud charge status poll of 4 MB", 4, wanted, [&] {
            PaymentService payments(&api4, &storage);
            const PaymentStatusResult r =
                orvia::test::waitFor(payments.consultarEstado(QStringLiteral("t1")));
            return !r.success && r.error == ApiService::kAnswerTooLarge;
        });
        // The largest ordinary answer whose tree is admitted (it fills the 4 MB floor), let go on a
        // worker and freed on the loop; and one of 4 MB, refused before its tree passes its room.
        const QString kb = QString::number(kOrdinaryKb);
        const double ordinaryMb = double(kOrdinaryKb) / 1024.0;
        dropRow("ordinary answer at its room, let go on a worker", ordinaryMb, wanted, [&] {
            ApiResponse r = orvia::test::waitFor(api4.post(base + "/k" + kb + "/api/otra", Json::object()));
            const bool ok = r.success && r.dataIsObject();
            releaseOnWorker(std::move(r.data));
            return ok;
        });
        dropRow("ordinary answer at its room, freed on the loop", ordinaryMb, wanted, [&] {
            const ApiResponse r =
                orvia::test::waitFor(api4.post(base + "/k" + kb + "/api/otra", Json::object()));
            return r.success && r.dataIsObject();
        });
        dropRow("ordinary 4 MB answer, refused", 4, wanted, [&] {
            const ApiResponse r =
                orvia::test::waitFor(api4.post(base + QStringLiteral("/a4/api/otra"), Json::object()));
            return !r.success && r.error == ApiService::kAnswerTooLarge;
        });
    }
    // The figures the README's table quotes: the median of each row over the repetitions (a row
    // without a size gives its peak in MB).
    std::printf("\nMedians of %d repetition(s):\n%-64s %13s %17s %s\n", repetitions, "row", "peak / size",
                "loop late at most", "ok");
    for (const RowFigures& r : g_rows)
        std::printf("%-64s %13.2f %14.1f ms %d\n", r.name.c_str(), median(r.peakPerSize),
                    median(r.maxBlockMs), r.ok ? 1 : 0);
    bench::reportLoadAfter();
    for (const pid_t child : {peer, printers}) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    return status;
}
