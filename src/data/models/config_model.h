/*
 * Holds the branch settings as plain values that are usable before anything is read, since each
 * field starts empty or with a default. fromJson() builds a filled copy, toJson() writes it back,
 * and the colour getters parse the stored texts on each call.
 */
#pragma once

#include "core/utils/json_reader.h"
#include "data/models/modo_balanza.h"

#include <QColor>
#include <QString>
#include <optional>

namespace orvia {

// The branch configuration sent with the catalogue: pictures, colours, module switches,
// kitchen display and scale settings.
struct ConfigModel {
    std::optional<QString> logo;
    std::optional<QString> banner;
    std::optional<QString> cardColorHex;
    std::optional<QString> leftBarBackgroundImage;
    // fromJson() repeats these default texts as its fallbacks, so a change here must be made there
    // too.
    QString leftBarBackgroundColorHex = QStringLiteral("#E0E0E0");
    QString backGroundColorHex = QStringLiteral("#FFFFFF");
    QString mainTextColorHex = QStringLiteral("#000000");
    QString emphasisColorHex = QStringLiteral("#FFA500");
    bool moduloMesas = true;
    bool moduloDte = false;
    bool moduloTurnos = true;
    bool moduloCredito = true;
    bool kdsHabilitado = false;
    QString kdsModo = QStringLiteral("solo_impresora");
    QString balanzaModo = textoDe(ModoBalanza::Manual); // as it came: modo_balanza.h reads it
    QString balanzaProtocolo = QStringLiteral("toledo");
    // Kept as text, so a leading zero, as in "02", is not lost.
    QString eanPrefijoPesable = QStringLiteral("20");
    QString eanTipoFormato = QStringLiteral("peso_gramos");

    static ConfigModel fromJson(const Json& json);
    Json toJson() const;

    QColor emphasisColor() const;
    QColor bgColor() const;
    QColor mainTextColor() const;
    QColor leftBarColor() const;
    QColor cardColor() const;
};

} // namespace orvia
