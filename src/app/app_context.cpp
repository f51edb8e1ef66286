#include "app/app_context.h"

#include "ui/auth/login_screen.h"
#include "ui/common/navigator.h"
#include "ui/counter/retail_pos_screen.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

namespace orvia {

AppContext::~AppContext() {
    disposeViewModels();
}

void AppContext::setNavigator(Navigator* navigator) {
    m_navigator = navigator;
}

AuthViewModel& AppContext::authViewModel() {
    return *auth.get();
}

TurnoViewModel& AppContext::turnoViewModel() {
    return *turno.get();
}

Navigator& AppContext::navigator() const {
    return *m_navigator;
}

// The one place that says which page follows a login and which a logout.
QWidget* AppContext::pageAfterLogin() {
    return new RetailPosScreen(*this);
}

QWidget* AppContext::pageAfterLogout() {
    return new LoginScreen(*this);
}

PosViewModel& AppContext::posViewModel() {
    return *pos.get();
}

MesasViewModel& AppContext::mesasViewModel() {
    return *mesas.get();
}

void AppContext::disposeViewModels() {
    pos.dispose();
    mesas.dispose();
    turno.dispose();
    auth.dispose();
}

} // namespace orvia
