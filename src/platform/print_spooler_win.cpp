/*
 * Lists printers and sends RAW jobs through winspool. Both operations keep their handles and
 * buffers local, so nothing is carried from one call to the next. A job opens the printer, starts
 * a document, starts a page and writes, and the steps that succeeded are undone in reverse order
 * on the way out.
 */
#include "platform/print_spooler.h"

#ifdef Q_OS_WIN

#include <QDebug>
#include <vector>
#include <windows.h>
#include <winspool.h>

namespace orvia {

namespace {

// wchar_t is 16 bits on Windows, so this yields the UTF-16 text the W functions expect.
std::wstring wide(const QString& text) {
    return text.toStdWString();
}

class WinSpooler : public PrintSpooler {
public:
    QList<WindowsPrinterInfo> printers() override {
        QList<WindowsPrinterInfo> out;
        const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        DWORD needed = 0;
        DWORD count = 0;
        // The first call has no buffer and is expected to fail; it is made for the size it leaves
        // in needed. A size of 0 means there is nothing to list.
        EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
        if (needed == 0)
            return out;
        std::vector<BYTE> buffer(needed);
        // If the list has outgrown the buffer since the first call, this one fails and the answer
        // is empty.
        if (!EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &count))
            return out;
        // The buffer starts with count records, and their string pointers lead into the same
        // buffer. It must therefore stay alive until the texts have been copied into QStrings.
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const PRINTER_INFO_2W& p = info[i];
            // An incomplete record ends the listing, but the printers before it are kept: if
            // record 1 of 3 has no port, only record 0 is returned.
            if (!p.pPrinterName || !p.pPortName || !p.pDriverName) {
                qDebug().noquote()
                    << QStringLiteral("Error al enumerar impresoras de Windows: ") +
                           QStringLiteral("registro %1 sin nombre, puerto o controlador").arg(i);
                return out;
            }
            out << WindowsPrinterInfo{QString::fromWCharArray(p.pPrinterName),
                                      QString::fromWCharArray(p.pPortName),
                                      QString::fromWCharArray(p.pDriverName)};
        }
        return out;
    }

    bool sendRaw(const QString& printerName, const QByteArray& bytes) override {
        HANDLE printer = nullptr;
        bool docStarted = false;
        bool pageStarted = false;
        bool result = false;
        // Local copies, because the API takes pointers to non-const text and data.
        std::wstring name = wide(printerName);
        std::wstring docName = L"Ticket Orvia Pos";
        std::wstring dataType = L"RAW";
        std::vector<BYTE> data(bytes.begin(), bytes.end());
        // Each flag is set only after its step succeeded, so this ends just what was begun. The
        // order matters: page, then document, then the handle both depend on.
        auto cleanUp = [&] {
            if (pageStarted)
                EndPagePrinter(printer);
            if (docStarted)
                EndDocPrinter(printer);
            if (printer)
                ClosePrinter(printer);
        };
        try {
            if (!OpenPrinterW(name.data(), &printer, nullptr)) {
                // Keeps the handle null after a failed open, so there is nothing to close.
                printer = nullptr;
                qDebug().noquote() << QStringLiteral("OpenPrinter fallo para \"%1\", error: %2")
                                          .arg(printerName)
                                          .arg(GetLastError());
                return false;
            }
            DOC_INFO_1W doc{};
            doc.pDocName = docName.data();
            doc.pOutputFile = nullptr;
            // RAW makes the spooler pass the bytes on without rendering them through the driver.
            doc.pDatatype = dataType.data();
            if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
                qDebug().noquote() << QStringLiteral("StartDocPrinter fallo, error: %1").arg(GetLastError());
                cleanUp();
                return false;
            }
            docStarted = true;
            if (!StartPagePrinter(printer)) {
                qDebug().noquote() << QStringLiteral("StartPagePrinter fallo, error: %1").arg(GetLastError());
                cleanUp();
                return false;
            }
            pageStarted = true;
            DWORD written = 0;
            const BOOL ok = WritePrinter(printer, data.data(), DWORD(data.size()), &written);
            // Success of the call alone is not enough: 300 bytes written out of 512 also gives
            // false.
            result = ok && written == DWORD(data.size());
            qDebug().noquote() << QStringLiteral("WritePrinter: enviados %1/%2 bytes (exito=%3)")
                                      .arg(written)
                                      .arg(data.size())
                                      .arg(result ? QStringLiteral("true") : QStringLiteral("false"));
            cleanUp();
            return result;
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("Excepcion en WindowsPrinterService.sendRawBytes: ") +
                                      QString::fromLocal8Bit(e.what());
            cleanUp();
            return false;
        }
    }
};

} // namespace

std::shared_ptr<PrintSpooler> PrintSpooler::createSystem() {
    return std::make_shared<WinSpooler>();
}

} // namespace orvia

#endif
