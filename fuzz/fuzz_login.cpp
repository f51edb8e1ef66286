// The login and branch-list answers: the user and the branches, which the terminal keeps in its
// store and reads back at the next start.

#include "data/models/sucursal_model.h"
#include "data/models/user_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

void readLogin(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc || !doc->is_object())
        return;
    (void)json::text(*doc, {"access_token"});
    if (const Json* user = json::object(*doc, "user")) {
        const UserModel model = UserModel::fromJson(*user);
        (void)model.isAdmin();
        (void)model.tienePermiso(QStringLiteral("mesas.crear"));
        expectKeptAsRead(model, "a user kept does not read back the same");
    }
    if (const Json* sucursales = json::find(*doc, "sucursales"); sucursales && sucursales->is_array())
        for (const Json& s : *sucursales)
            if (s.is_object())
                expectKeptAsRead(SucursalModel::fromJson(s), "a branch kept does not read back the same");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readLogin)
