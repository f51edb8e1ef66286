#pragma once

// The printing side of the demo back office: the receipt logo, tax-document PDFs carrying a stamp
// picture, and the printer members of the heartbeat answer.

#include "demo_server.h"

namespace orvia::demo {

// Kitchen printer ports on 127.0.0.1 (ORVIA_DEMO_KITCHEN_PORTS, default "9101,9102").
QList<quint16> demoKitchenPorts();

// Fills "impresoras", "printer_tests" and "kitchen_prints" of a heartbeat answer. Pending remote
// printer tests repeat until their result is posted; kitchen print orders go out once.
void fillHeartbeatPrinting(DemoServer& s, Json& answer);

// Address of the official PDF of a tax document served by the demo.
QString demoDtePdfUrl(const DemoServer& s, const QString& folio);

// A minimal one-page PDF that shows the given JPEG picture (kept as it is, DCT-encoded).
QByteArray buildPdfWithJpeg(const QByteArray& jpeg, int width, int height);
// The stamp picture the demo PDFs carry, as JPEG.
QByteArray demoStampJpeg(int width = 420, int height = 160);
// The receipt logo picture, as PNG.
QByteArray demoLogoPng();

} // namespace orvia::demo
