#pragma once

// The printing side of the demo back office: the receipt logo, tax-document PDFs carrying a stamp
// picture, and the printer members of the heartbeat answer.

#include "demo_server.h"

#include <cstddef>

namespace orvia::demo {

// The remote printer test reports kept (the latest ones), and the length their texts are cut to.
inline constexpr std::size_t kKeptTestResults = 50;
inline constexpr qsizetype kMaxReportText = 100;
inline constexpr qsizetype kMaxReportMessage = 500;

// Kitchen printer ports on 127.0.0.1 (ORVIA_DEMO_KITCHEN_PORTS, default "9101,9102").
QList<quint16> demoKitchenPorts();

// Queues two remote printer tests and one web kitchen order for the branch's next heartbeat.
void queueDemoPrintJobs(DemoServer& s, qint64 sucursalId);

// A minimal one-page PDF that shows the given JPEG picture (kept as it is, DCT-encoded).
QByteArray buildPdfWithJpeg(const QByteArray& jpeg, int width, int height);
// The stamp picture the demo PDFs carry, as JPEG.
QByteArray demoStampJpeg(int width = 420, int height = 160);
// The receipt logo picture, as PNG.
QByteArray demoLogoPng();

} // namespace orvia::demo
