#pragma once

// The readers each fuzz target drives, one per fuzz_<name>.cpp. Each takes an input as it would
// arrive from outside (an answer body, printer bytes) and must never crash on it.

#include <QByteArray>

namespace orvia::fuzz {

void readJsonValues(const QByteArray& bytes);      // fuzz_json_reader.cpp
void readJsonScanner(const QByteArray& bytes);     // fuzz_json_scanner.cpp
void readJsonLists(const QByteArray& bytes);       // fuzz_json_lists.cpp
void readCatalog(const QByteArray& bytes);         // fuzz_catalog.cpp
void readVentaResult(const QByteArray& bytes);     // fuzz_venta_result.cpp
void readHistorial(const QByteArray& bytes);       // fuzz_historial.cpp
void readTurno(const QByteArray& bytes);           // fuzz_turno.cpp
void readCuentas(const QByteArray& bytes);         // fuzz_cuentas.cpp
void readMesas(const QByteArray& bytes);           // fuzz_mesas.cpp
void readLogin(const QByteArray& bytes);           // fuzz_login.cpp
void readEscPos(const QByteArray& bytes);          // fuzz_escpos_reader.cpp
void readTypedAmounts(const QByteArray& bytes);    // fuzz_typed_amount.cpp
void readSerialFrames(const QByteArray& bytes);    // fuzz_bancoestado_frames.cpp
void readLogMask(const QByteArray& bytes);         // fuzz_log_mask.cpp
void readPictures(const QByteArray& bytes);        // fuzz_pictures.cpp
void readPagosPendientes(const QByteArray& bytes); // fuzz_pagos_pendientes.cpp
void readKitchenPrinters(const QByteArray& bytes); // fuzz_kitchen_printers.cpp

} // namespace orvia::fuzz
