// A cash shift as the open-shift check, the opening and the closing answer it.

#include "data/models/turno_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

void readTurno(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc)
        return;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000);
    const Json* turno = json::object(*doc, "turno");
    const TurnoModel model = TurnoModel::fromJson(turno ? *turno : *doc, now);
    (void)model.isAbierto();
    (void)(model == TurnoModel::fromJson(turno ? *turno : *doc, now));
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readTurno)
