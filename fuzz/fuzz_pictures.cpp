// Picture bytes from the server (logos, tax stamps, product pictures): the bounded reader never
// crashes, never decodes a picture beyond its limits and gives the size it was asked for.

#include "data/services/bounded_picture.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

void readPictures(const QByteArray& bytes) {
    const QSize announced = BoundedPicture::announcedSize(bytes);
    const QImage whole = BoundedPicture::decode(bytes);
    if (!whole.isNull() && !BoundedPicture::withinLimits(announced))
        fail("a picture beyond the limits was decoded");
    const QImage small = BoundedPicture::decode(bytes, QSize(48, 32));
    if (!small.isNull() && small.size() != QSize(48, 32))
        fail("a picture decoded at another size than asked");
    const QSize fitted = BoundedPicture::fitWithin(announced, QSize(220, 320));
    if (announced.isValid() && !announced.isEmpty() &&
        (fitted.width() < 1 || fitted.height() < 1 || fitted.width() > 220 || fitted.height() > 320))
        fail("a picture fitted outside its box");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readPictures)
