#pragma once

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made with the openssl
// command into a folder: the HTTPS peers of the tests and of the demo (the cash machine stand-in)
// present the server certificate, and the terminal trusts the authority as an extra CA.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace orvia::pki {

struct LocalPki {
    QString caCertFile;
    QString caKeyFile;
    QString serverCertFile;
    QString serverKeyFile;

    // Makes a new authority and server certificate in dir (which must exist). With reuse, files
    // already there are kept while the server certificate is valid for another day. On failure
    // answers none and puts the reason into *error.
    static std::optional<LocalPki> ensure(const QString& dir, const QString& caName, bool reuse,
                                          QString* error = nullptr);

    QList<QSslCertificate> caCertificates() const;
    // The server side of TLS: the certificate (with the authority after it) and its key.
    std::optional<QSslConfiguration> serverConfiguration(QString* error = nullptr) const;
};

} // namespace orvia::pki
