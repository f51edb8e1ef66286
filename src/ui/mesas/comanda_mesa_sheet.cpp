/*
 * Builds a table's sheet, one column with a label for the table number, and opens it on the
 * shell's modal host.
 */
#include "ui/mesas/comanda_mesa_sheet.h"

#include "ui/common/navigator.h"
#include "ui/common/shell.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvia {

ComandaMesaSheet::ComandaMesaSheet(Shell& shell, MesaModel mesa, std::function<void()> onRefresh,
                                   QWidget* parent)
    : ModalDialog(parent), m_shell(shell), m_mesa(std::move(mesa)), m_onRefresh(std::move(onRefresh)) {
    setObjectName(kObjectName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Mesa ") + m_mesa.numero, this));
}

ComandaMesaSheet::~ComandaMesaSheet() = default;

// The table and the callback come by value and are moved on into the members, so the sheet does
// not depend on the caller's own.
ComandaMesaSheet* ComandaMesaSheet::open(Shell& shell, MesaModel mesa, std::function<void()> onRefresh) {
    auto* sheet = new ComandaMesaSheet(shell, std::move(mesa), std::move(onRefresh));
    shell.navigator().modalHost()->open(sheet, ModalOptions::bottomSheet(false));
    return sheet;
}

} // namespace orvia
