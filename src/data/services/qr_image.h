#pragma once

#include <QImage>
#include <QString>

namespace orvia {

// QR symbols as black-on-white pictures: byte mode over the UTF-8 text, level M, smallest version.
class QrImage {
public:
    QrImage() = delete;

    // A square picture of moduleSize * (modules + 4) pixels (a quiet zone of two modules on every
    // side); a null picture when the text cannot be encoded, with the reason in *error.
    static QImage render(const QString& text, int moduleSize, QString* error = nullptr);
};

} // namespace orvia
