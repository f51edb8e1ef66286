/*
 * Looks for Edge at two fixed paths, the x86 folder first, and answers the first one that is an
 * existing file; a directory there does not count.
 */
#include "platform/official_pdf_printer.h"

#include <QFileInfo>
#include <QStringList>

namespace orvia {

std::optional<QString> OfficialPdfPrinter::findEdgeExecutable() {
    const QStringList places = {
        QStringLiteral("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe"),
        QStringLiteral("C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"),
    };
    for (const QString& place : places)
        if (QFileInfo(place).isFile())
            return place;
    return std::nullopt;
}

} // namespace orvia
