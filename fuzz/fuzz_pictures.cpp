// Picture bytes from the server (logos, tax stamps, product pictures): the bounded reader never
// crashes, never decodes a picture beyond its limits and gives the size it was asked for.

#include "data/services/bounded_picture.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <QBuffer>
#include <QImageReader>

namespace orvia::fuzz {

namespace {
// The tax stamp's own bound (DocumentPictures::kTimbreMaxPixels), the one picture decoded whole.
constexpr qint64 kStampPixels = 4'000'000;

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
    const QSize fitted = BoundedPicture::fitWithin(announced, QSize(220, 320));
    const bool sized = announced.isValid() && !announced.isEmpty();
    if (sized && (fitted.width() < 1 || fitted.height() < 1 || fitted.width() > 220 || fitted.height() > 320))
        fail("a picture fitted outside its box");
    // Decoded as the screens and the paper decode pictures: at the size they are shown. A picture at
    // the limits costs its whole size to decode whatever size is asked, so it is decoded once more
    // only as the tax stamp is, whole and up to the stamp's bound.
    const QImage shown = BoundedPicture::decode(bytes, fitted);
    if (!shown.isNull() && !BoundedPicture::withinLimits(announced))
        fail("a picture beyond the limits was decoded");
    if (!shown.isNull() && shown.size() != fitted)
        fail("a picture decoded at another size than asked");
    if (sized && fitted != announced && qint64(announced.width()) * announced.height() <= kStampPixels) {
        const QImage whole = BoundedPicture::decode(bytes);
        if (!whole.isNull() && !BoundedPicture::withinLimits(announced))
            fail("a picture beyond the limits was decoded");
    }
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readPictures)
