#pragma once

// The order sheet of an occupied table: its lines, the kitchen, the pre-bill, the moves and the charge.

#include "data/models/mesa_model.h"
#include "ui/common/modal_host.h"

#include <functional>

namespace orvia {

class Shell;

class ComandaMesaSheet : public ModalDialog {
    Q_OBJECT
public:
    // `onRefresh` runs whenever the sheet wants the floor plan reloaded.
    ComandaMesaSheet(Shell& shell, MesaModel mesa, std::function<void()> onRefresh,
                     QWidget* parent = nullptr);
    ~ComandaMesaSheet() override;

    // Shows the sheet (a tap outside does not close it) and answers it.
    static ComandaMesaSheet* open(Shell& shell, MesaModel mesa, std::function<void()> onRefresh);
    static inline const QString kObjectName = QStringLiteral("comandaMesaSheet");

    const MesaModel& mesa() const { return m_mesa; }

private:
    Shell& m_shell;
    MesaModel m_mesa;
    std::function<void()> m_onRefresh;
};

} // namespace orvia
