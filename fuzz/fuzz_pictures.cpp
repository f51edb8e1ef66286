// Picture bytes from the server (logos, tax stamps, product pictures): the bounded reader never
// crashes, never decodes a picture beyond its limits and gives the size it was asked for.
//
// Read here under limits of the box a picture is shown in, not the till's 16 million pixels: a
// picture at those costs its whole size to decode (a 25-byte GIF, some 45 ms), so the few inputs that
// reach them would take most of the run. The rules are the same at any limits; the tests hold the
// till's own.

#include "data/services/bounded_picture.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <QBuffer>
#include <QImageReader>

namespace orvia::fuzz {

namespace {
constexpr QSize kBox(220, 320);
constexpr PictureLimits kLimits{.pixels = qint64(kBox.width()) * kBox.height()};

// Every image plugin loaded before the first input, as when each read probed them all. A plugin first
// loaded in the middle of a run left an entry in the main thread's dynamic thread-local storage that
// the leak checker misread at exit (its tracer crashed), so the order of the inputs decided whether a
// run passed.
void loadImagePlugins() {
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer none;
        none.open(QIODevice::ReadOnly);
        QImageReader reader(&none, format);
        (void)reader.canRead();
    }
}
} // namespace

void readPictures(const QByteArray& bytes) {
    static const bool pluginsLoaded = (loadImagePlugins(), true);
    (void)pluginsLoaded;
    const QSize announced = BoundedPicture::announcedSize(bytes);
    const QSize fitted = BoundedPicture::fitWithin(announced, kBox);
    const bool sized = announced.isValid() && !announced.isEmpty();
    if (sized && (fitted.width() < 1 || fitted.height() < 1 || fitted.width() > 220 || fitted.height() > 320))
        fail("a picture fitted outside its box");
    // Decoded as the screens and the paper decode pictures, at the size they are shown; then, where
    // that is another size, whole, as the tax stamp is.
    const QImage shown = BoundedPicture::decode(bytes, fitted, nullptr, nullptr, kLimits);
    if (!shown.isNull() && !BoundedPicture::withinLimits(announced, kLimits))
        fail("a picture beyond the limits was decoded");
    if (!shown.isNull() && shown.size() != fitted)
        fail("a picture decoded at another size than asked");
    if (sized && fitted != announced) {
        const QImage whole = BoundedPicture::decode(bytes, {}, nullptr, nullptr, kLimits);
        if (!whole.isNull() && (!BoundedPicture::withinLimits(announced, kLimits) ||
                                !BoundedPicture::withinLimits(whole.size(), kLimits)))
            fail("a picture beyond the limits was decoded");
    }
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readPictures)
