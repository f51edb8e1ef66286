/*
 * Converts the branch configuration between JSON and typed settings, and turns its colour texts
 * into QColor. fromJson() fills absent texts with defaults, so a partial answer still gives a
 * usable configuration, and toJson() writes under the keys that fromJson() reads. Colours are held
 * as text and parsed only when a getter is called.
 */
#include "data/models/config_model.h"

#include "core/utils/app_formatters.h"

namespace orvia {

namespace {
// Switches that are on unless the server sends them with another value.
bool switchOnByDefault(const Json& j, std::string_view key) {
    // Only a key that is not found gives true; a value that is found is judged by
    // json::flagValue().
    const Json* v = json::firstPresent(j, {key});
    return v ? json::flagValue(*v) : true;
}
} // namespace

ConfigModel ConfigModel::fromJson(const Json& j) {
    ConfigModel c;
    c.logo = json::optText(j, {"Logo"});
    c.banner = json::optText(j, {"Banner"});
    c.cardColorHex = json::optText(j, {"cardColor"});
    c.leftBarBackgroundImage = json::optText(j, {"LeftBarBackgroundImage"});
    c.leftBarBackgroundColorHex = json::text(j, {"LeftBarBackgroundColor"}, QStringLiteral("#E0E0E0"));
    c.backGroundColorHex = json::text(j, {"BackGroundColor"}, QStringLiteral("#FFFFFF"));
    c.mainTextColorHex = json::text(j, {"MainTextColor"}, QStringLiteral("#000000"));
    c.emphasisColorHex = json::text(j, {"EmphasisColor"}, QStringLiteral("#FFA500"));
    // Tables, shifts and credit stay on for a server that does not send their switches. Reading
    // them with json::flag(), as the two other switches are, would lose that default.
    c.moduloMesas = switchOnByDefault(j, "modulo_mesas");
    c.moduloDte = json::flag(j, {"modulo_dte"});
    c.moduloTurnos = switchOnByDefault(j, "modulo_turnos");
    c.moduloCredito = switchOnByDefault(j, "modulo_credito");
    c.kdsHabilitado = json::flag(j, {"kds_habilitado"});
    c.kdsModo = json::text(j, {"kds_modo"}, QStringLiteral("solo_impresora"));
    // The default is taken from the enum's own text, so it cannot drift from the one in the
    // header.
    c.balanzaModo = json::text(j, {"balanza_modo"}, textoDe(ModoBalanza::Manual));
    c.balanzaProtocolo = json::text(j, {"balanza_protocolo"}, QStringLiteral("toledo"));
    c.eanPrefijoPesable = json::text(j, {"ean_prefijo_pesable"}, QStringLiteral("20"));
    c.eanTipoFormato = json::text(j, {"ean_tipo_formato"}, QStringLiteral("peso_gramos"));
    return c;
}

Json ConfigModel::toJson() const {
    Json j = Json::object();
    j["Logo"] = json::fromOpt(logo);
    j["Banner"] = json::fromOpt(banner);
    j["cardColor"] = json::fromOpt(cardColorHex);
    j["LeftBarBackgroundImage"] = json::fromOpt(leftBarBackgroundImage);
    j["LeftBarBackgroundColor"] = json::fromQString(leftBarBackgroundColorHex);
    j["BackGroundColor"] = json::fromQString(backGroundColorHex);
    j["MainTextColor"] = json::fromQString(mainTextColorHex);
    j["EmphasisColor"] = json::fromQString(emphasisColorHex);
    j["modulo_mesas"] = moduloMesas;
    j["modulo_dte"] = moduloDte;
    j["modulo_turnos"] = moduloTurnos;
    j["modulo_credito"] = moduloCredito;
    j["kds_habilitado"] = kdsHabilitado;
    j["kds_modo"] = json::fromQString(kdsModo);
    j["balanza_modo"] = json::fromQString(balanzaModo);
    j["balanza_protocolo"] = json::fromQString(balanzaProtocolo);
    j["ean_prefijo_pesable"] = json::fromQString(eanPrefijoPesable);
    j["ean_tipo_formato"] = json::fromQString(eanTipoFormato);
    return j;
}

// The second argument differs from the field's default on purpose of use: an absent EmphasisColor
// is already #FFA500 after fromJson(), so this value serves a text that yields no colour. It is
// written as 0xAARRGGBB, and the leading FF makes it opaque.
QColor ConfigModel::emphasisColor() const {
    return AppFormatters::hexToColor(emphasisColorHex, QColor::fromRgba(0xFFFF8C00));
}
QColor ConfigModel::bgColor() const {
    return AppFormatters::hexToColor(backGroundColorHex, QColor::fromRgba(0xFFF4F6F9));
}
QColor ConfigModel::mainTextColor() const {
    return AppFormatters::hexToColor(mainTextColorHex, QColor::fromRgba(0xFF1E293B));
}
QColor ConfigModel::leftBarColor() const {
    return AppFormatters::hexToColor(leftBarBackgroundColorHex, QColor::fromRgba(0xFFE5E7EB));
}
// cardColorHex has no default text, so an unset card colour also depends on the opaque white given
// here, unlike the other four colours.
QColor ConfigModel::cardColor() const {
    return AppFormatters::hexToColor(cardColorHex, QColor::fromRgba(0xFFFFFFFF));
}

} // namespace orvia
