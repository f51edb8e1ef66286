/*
 * Keeps named strings in one encrypted file whose plain content is a JSON object. Nothing is
 * cached: a read decrypts the whole file, and a change reads it, alters the object and writes all
 * of it back. Windows seals with the system's data protection, other platforms with libsodium and
 * a key file. Reading treats a missing or unreadable store as empty, while a failure to seal or
 * save throws std::runtime_error.
 */
#include "platform/secure_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <nlohmann/json.hpp>
#include <stdexcept>

#ifdef Q_OS_WIN
// windows.h first: the data protection header needs its types.
#include <windows.h>

#include <wincrypt.h>
#else
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvia {

namespace {

using Map = nlohmann::ordered_json;

// A damaged store is reported once per run, not at every request.
void logUnreadableOnce(const QString& why) {
    // One flag for the whole process, shared by all stores and reasons: only the first reason is
    // logged.
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qDebug().noquote() << "[SecureStore] Almacén seguro ilegible, se trata como vacío: " + why;
}

#ifdef Q_OS_WIN
// Without the machine-wide flag, Windows ties the data to the current user's account. The key path
// is ignored, as the system manages the keys, and UI_FORBIDDEN makes the call fail rather than
// show a prompt.
QByteArray seal(const QString&, const QByteArray& plain) {
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"orvia", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw std::runtime_error("No se pudo cifrar el almacén seguro.");
    QByteArray sealed(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    // The system allocated the output, so it is released here once the bytes have been copied.
    LocalFree(out.pbData);
    return sealed;
}

// Answers nothing when the data is damaged or was sealed under another user account.
std::optional<QByteArray> unseal(const QString&, const QByteArray& sealed) {
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray plain(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return plain;
}
#else
// sodium_init answers 0 the first time, 1 when already initialised and -1 on failure. The static
// keeps the first answer for the whole run.
bool sodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// The key lives in its own 0600 file, created once with random bytes.
std::optional<QByteArray> loadKey(const QString& path, bool create) {
    // With create false this only reads, and a missing or wrongly sized key gives nothing. With
    // create true it returns a full key or throws.
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray k = f.readAll();
        if (k.size() == crypto_secretbox_KEYBYTES)
            return k;
        if (!create)
            return std::nullopt;
        // A damaged key opens nothing it sealed: replace it, or no login could ever be kept again.
        f.close();
        // The old file has to go first, because O_EXCL below refuses a path that exists.
        if (!QFile::remove(path))
            throw std::runtime_error("No se pudo reemplazar la clave dañada del almacén seguro.");
    } else if (!create) {
        return std::nullopt;
    }
    QByteArray k(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(k.data(), size_t(k.size()));
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL lets only one of several instances create the key, so none overwrites a key another
    // has already used. Passing 0600 here means the file is never open to other users, not even
    // briefly.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // another instance created it first
        QFile again(path);
        if (again.open(QIODevice::ReadOnly)) {
            QByteArray other = again.readAll();
            if (other.size() == crypto_secretbox_KEYBYTES)
                return other;
        }
        throw std::runtime_error("No se pudo crear la clave del almacén seguro.");
    }
    // A short write counts as failure. The file it leaves has the wrong size, so the next call
    // with create true replaces it.
    const bool written = ::write(fd, k.constData(), size_t(k.size())) == k.size();
    ::close(fd);
    if (!written)
        throw std::runtime_error("No se pudo escribir la clave del almacén seguro.");
    return k;
}

QByteArray seal(const QString& keyPath, const QByteArray& plain) {
    if (!sodiumReady())
        throw std::runtime_error("No se pudo iniciar el cifrado del almacén seguro.");
    auto key = loadKey(keyPath, true);
    if (!key)
        throw std::runtime_error("La clave del almacén seguro está dañada.");
    // The layout is nonce, then authentication tag, then ciphertext: 100 plain bytes become 24 +
    // 16 + 100 = 140.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A nonce must not repeat under the same key, so each save draws a fresh one; it is not secret
    // and is stored in front.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), size_t(plain.size()),
                          nonce, reinterpret_cast<const unsigned char*>(key->constData()));
    return out;
}

std::optional<QByteArray> unseal(const QString& keyPath, const QByteArray& sealed) {
    if (!sodiumReady())
        return std::nullopt;
    auto key = loadKey(keyPath, false);
    if (!key)
        return std::nullopt;
    const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Too short to hold nonce and tag. Without this check the size of plain would come out
    // negative.
    if (sealed.size() < header)
        return std::nullopt;
    QByteArray plain(sealed.size() - header, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    // Takes tag and ciphertext together, 116 of the 140 bytes in the example above. A wrong key or
    // any changed byte fails the tag check and gives nothing.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char*>(key->constData())) != 0)
        return std::nullopt;
    return plain;
}
#endif

Map readAll(const QString& file, const QString& keyPath) {
    QFile f(file);
    // A store not yet written is a normal empty one, so it is not logged.
    if (!f.exists())
        return Map::object();
    if (!f.open(QIODevice::ReadOnly)) {
        logUnreadableOnce(QStringLiteral("no se pudo abrir el archivo"));
        return Map::object();
    }
    auto plain = unseal(keyPath, f.readAll());
    if (!plain) {
        logUnreadableOnce(QStringLiteral("no se pudo descifrar"));
        return Map::object();
    }
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // fails the next check.
    Map m = Map::parse(plain->constBegin(), plain->constEnd(), nullptr, false);
    if (!m.is_object()) {
        logUnreadableOnce(QStringLiteral("contenido dañado"));
        return Map::object();
    }
    return m;
}

void writeAll(const QString& dir, const QString& file, const QString& keyPath, const Map& m) {
    QDir().mkpath(dir);
    const std::string text = m.dump();
    // Sealing comes before the file is opened, so a failure here leaves the stored data as it was.
    const QByteArray sealed = seal(keyPath, QByteArray(text.data(), qsizetype(text.size())));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error("No se pudo escribir el almacén seguro.");
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no check: QSaveFile remembers a write error and commit then fails. Until
    // commit succeeds, the previous file stays in place.
    out.write(sealed);
    if (!out.commit())
        throw std::runtime_error("No se pudo escribir el almacén seguro.");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

SecureStore::SecureStore(const QString& directory) : m_dir(directory) {}

std::optional<QString> SecureStore::read(const QString& key) const {
    const Map m = readAll(filePath(), keyPath());
    auto it = m.find(key.toStdString());
    // A value that is not a string is treated as missing.
    if (it == m.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

void SecureStore::write(const QString& key, const QString& value) {
    // The whole object is read first so that the other keys survive the save. An unreadable store
    // starts as empty here, so the save replaces it.
    Map m = readAll(filePath(), keyPath());
    m[key.toStdString()] = value.toStdString();
    writeAll(m_dir, filePath(), keyPath(), m);
}

void SecureStore::remove(const QString& key) {
    Map m = readAll(filePath(), keyPath());
    // Saves only when the key was there; removing an unknown key, or from a store with no file,
    // changes nothing on disk.
    if (m.erase(key.toStdString()) == 0 && QFile::exists(filePath()))
        return;
    if (!QFile::exists(filePath()))
        return;
    writeAll(m_dir, filePath(), keyPath(), m);
}

} // namespace orvia
