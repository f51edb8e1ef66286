#include "app/app_context.h"

#include "ui/auth/auth_view_model.h"
#include "ui/mesas/mesas_view_model.h"
#include "ui/turnos/turno_view_model.h"

namespace orvia {

namespace {
AppContext*& current() {
    static AppContext* ctx = nullptr;
    return ctx;
}
} // namespace

AppContext::AppContext() : m_previous(current()) {
    current() = this;
}

AppContext::~AppContext() {
    disposeViewModels();
    if (current() == this)
        current() = m_previous;
}

AppContext* AppContext::instance() {
    return current();
}

AuthViewModel* AppContext::authViewModel() {
    return auth.get();
}

TurnoViewModel* AppContext::turnoViewModel() {
    return turno.get();
}

MesasViewModel* AppContext::mesasViewModel() {
    return mesas.get();
}

void AppContext::disposeViewModels() {
    mesas.dispose();
    turno.dispose();
    auth.dispose();
}

} // namespace orvia
