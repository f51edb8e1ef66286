/*
 * Makes and loads a small certificate authority and a server certificate for the loopback address,
 * using the openssl program. ensure() keeps the files already in the directory if they pass
 * usable(), otherwise it creates the authority, a signing request and the signed certificate, in
 * that order since each step reads files from the ones before. The returned LocalPki holds file
 * paths, and its other methods read those files again when called. Failures leave a message in the
 * caller's error string, if one was given.
 */
#include "local_pki.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslKey>
#include <QStandardPaths>

namespace orvia::pki {

namespace {

// Returns false so that a caller can report and leave in one statement. A null error means the
// caller doesn't want the text.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Blocks until openssl ends, for at most 10 seconds to start and 60 to finish. Success needs both
// a normal exit and exit code 0.
bool run(const QString& dir, const QStringList& args, QString* error) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return fail(error, QStringLiteral("no se encontró el programa openssl"));
    QProcess p;
    p.setWorkingDirectory(dir);
    // openssl writes its complaints to standard error; merging the channels lets readAll() put
    // them in the message below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(openssl, args);
    if (!p.waitForStarted(10000))
        return fail(error, QStringLiteral("openssl no pudo iniciar"));
    if (!p.waitForFinished(60000)) {
        p.kill();
        // kill() doesn't wait, so this gives the process a moment to go before the QProcess object
        // is destroyed.
        p.waitForFinished(1000);
        return fail(error, QStringLiteral("openssl no terminó"));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return fail(error,
                    QStringLiteral("openssl %1: %2").arg(args.value(0), QString::fromLocal8Bit(p.readAll())));
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A missing, unreadable or empty file gives the same empty array, which callers see as no
// certificates or a null key.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The server certificate is still good for a day and was signed by the authority next to it.
bool usable(const LocalPki& p) {
    const QList<QSslCertificate> ca = QSslCertificate::fromData(readFile(p.caCertFile), QSsl::Pem);
    const QList<QSslCertificate> server = QSslCertificate::fromData(readFile(p.serverCertFile), QSsl::Pem);
    if (ca.isEmpty() || server.isEmpty() || readFile(p.serverKeyFile).isEmpty())
        return false;
    // The one-day margin keeps a certificate from running out during a session that starts now.
    if (server.first().expiryDate() < QDateTime::currentDateTimeUtc().addDays(1))
        return false;
    // The match is made by common name: the server certificate's issuer against the authority's
    // subject.
    return server.first().issuerInfo(QSslCertificate::CommonName) ==
           ca.first().subjectInfo(QSslCertificate::CommonName);
}

} // namespace

// With reuse off, or when the files don't pass, the authority is replaced too, so clients must
// load the new ca.pem. caName matters only then; a reused set keeps the name it was made with. The
// directory must already exist, since opening a file doesn't create it.
std::optional<LocalPki> LocalPki::ensure(const QString& dir, const QString& caName, bool reuse,
                                         QString* error) {
    const QDir d(dir);
    LocalPki p{d.filePath(QStringLiteral("ca.pem")), d.filePath(QStringLiteral("ca.key")),
               d.filePath(QStringLiteral("server.pem")), d.filePath(QStringLiteral("server.key"))};
    if (reuse && usable(p))
        return p;

    const QString csr = d.filePath(QStringLiteral("server.csr"));
    const QString ext = d.filePath(QStringLiteral("server.ext"));
    // Signing with x509 -req takes the extensions from this file. The subjectAltName is needed
    // because clients check an IP address there and not in the common name.
    if (!writeFile(ext, "basicConstraints=critical,CA:FALSE\n"
                        "keyUsage=critical,digitalSignature,keyEncipherment\n"
                        "extendedKeyUsage=serverAuth\n"
                        "subjectAltName=IP:127.0.0.1\n"
                        "subjectKeyIdentifier=hash\n"
                        "authorityKeyIdentifier=keyid,issuer\n")) {
        fail(error, QStringLiteral("no se pudo escribir ") + ext);
        return std::nullopt;
    }
    // Shared by both key-making calls. -nodes writes the keys without a passphrase, so openssl
    // doesn't stop to ask for one and serverConfiguration() can load the key without it.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The mask clears the top bit, leaving a positive 63-bit number, padded to 16 hex digits.
    // Being random, it keeps new certificates under the same authority name from sharing a serial.
    const QString serial = QStringLiteral("0x%1").arg(
        QRandomGenerator::global()->generate64() & 0x7fffffffffffffffULL, 16, 16, QChar(u'0'));
    // The && chain stops at the first failure, so the error text is that of the failing step. The
    // server certificate gets 825 days and the authority 3650, so the authority outlasts it.
    const bool ok =
        run(dir,
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), p.caKeyFile, QStringLiteral("-out"), p.caCertFile,
                            QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=") + caName, QStringLiteral("-addext"),
                            QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
            error) &&
        run(dir,
            QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ec +
                QStringList{QStringLiteral("-keyout"), p.serverKeyFile, QStringLiteral("-out"), csr,
                            QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
            error) &&
        run(dir,
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
             QStringLiteral("-CA"), p.caCertFile, QStringLiteral("-CAkey"), p.caKeyFile,
             QStringLiteral("-set_serial"), serial, QStringLiteral("-days"), QStringLiteral("825"),
             QStringLiteral("-extfile"), ext, QStringLiteral("-out"), p.serverCertFile},
            error);
    // Removed before ok is tested, so the working files go after a failure as well.
    QFile::remove(csr);
    QFile::remove(ext);
    if (!ok)
        return std::nullopt;
    // The keys are for this user only.
    for (const QString& key : {p.caKeyFile, p.serverKeyFile})
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return p;
}

// The list a client adds to its trusted authorities. It is empty if the file can't be read.
QList<QSslCertificate> LocalPki::caCertificates() const {
    return QSslCertificate::fromData(readFile(caCertFile), QSsl::Pem);
}

std::optional<QSslConfiguration> LocalPki::serverConfiguration(QString* error) const {
    const QList<QSslCertificate> certs = QSslCertificate::fromData(readFile(serverCertFile), QSsl::Pem);
    // The key type is fixed to match the elliptic-curve keys made by ensure(); a key of another
    // type would load as null and end in the error below.
    const QSslKey key(readFile(serverKeyFile), QSsl::Ec, QSsl::Pem);
    if (certs.isEmpty() || key.isNull()) {
        fail(error, QStringLiteral("no se pudo leer el certificado o la clave de ") + serverCertFile);
        return std::nullopt;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // The server's own certificate has to come first in the chain, followed by its authority.
    conf.setLocalCertificateChain(certs + caCertificates());
    conf.setPrivateKey(key);
    // On the server side this means no certificate is asked of the client.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    return conf;
}

} // namespace orvia::pki
