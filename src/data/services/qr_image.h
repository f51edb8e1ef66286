#pragma once

#include <QImage>
#include <QString>

namespace orvia {

// QR symbols as black-on-white pictures: byte mode over the UTF-8 text, level M, smallest version,
// with a quiet zone of two modules on every side.
class QrImage {
public:
    QrImage() = delete;

    enum class Failure {
        None,
        Empty,
        TooLong, // more than a QR symbol can hold
        TooWide, // not even the smallest module size fits the width
        Encoder, // the encoder failed for another reason
    };

    struct Fitted {
        QImage image; // null on failure
        int moduleSize = 0;
        Failure failure = Failure::None;
        QString error; // Spanish reason on failure
    };

    // A square picture of moduleSize * (modules + 4) pixels; a null picture when the text cannot be
    // encoded, with the reason in *error.
    static QImage render(const QString& text, int moduleSize, QString* error = nullptr);

    // The picture with the largest module size up to maxModule (and at least minModule) whose side
    // fits maxWidth.
    static Fitted fit(const QString& text, int maxModule, int maxWidth, int minModule = 2);
};

} // namespace orvia
