#pragma once

// The charge modal of a table: the summary, the payment means, the cheque and courtesy fields, the
// tax document, the tip and the total. It draws a CobroMesaModalState and answers its confirmation.

#include "ui/common/scrolling_dialog.h"
#include "viewmodels/tables/cobro_mesa_controller.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>
#include <type_traits>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

Q_DECLARE_METATYPE(orvia::cobro_mesa::Confirmacion)

namespace orvia {

class FlowLayout;

class CobroMesaModal : public ScrollingDialog {
    Q_OBJECT
public:
    explicit CobroMesaModal(CobroMesaModalState* state, QWidget* parent = nullptr);
    ~CobroMesaModal() override;

    // Opens over `context`'s window (a tap outside closes it) and answers the confirmation; none when
    // it was cancelled or closed.
    static QCoro::Task<std::optional<cobro_mesa::Confirmacion>> show(QWidget* context,
                                                                     CobroMesaModalState* state);

    static inline const QString kObjectName = QStringLiteral("cobroMesaModal");
    static constexpr int kWidth = 520;
    static constexpr qreal kMaxHeightFraction = 0.88;

private:
    QWidget* buildResumen();
    QWidget* buildChequePane();
    QWidget* buildCortesiaPane();
    QWidget* buildPropinaPane();
    QWidget* buildTotal();
    void buildFooter();
    void refresh();
    template <typename Valor>
    void fillChips(FlowLayout* layout, QWidget* owner, const QList<cobro_mesa::Chip<Valor>>& chips,
                   const QColor& on,
                   const std::type_identity_t<std::function<void(const cobro_mesa::Chip<Valor>&)>>& pick);
    void confirmar();

    QPointer<CobroMesaModalState> m_state;
    QLabel* m_consumo = nullptr;
    QLabel* m_neto = nullptr;
    QLabel* m_iva = nullptr;
    QWidget* m_medios = nullptr;
    FlowLayout* m_mediosLayout = nullptr;
    QFrame* m_cheque = nullptr;
    QLineEdit* m_chequeNumero = nullptr;
    QLineEdit* m_chequeBanco = nullptr;
    QFrame* m_cortesia = nullptr;
    QLineEdit* m_motivo = nullptr;
    QWidget* m_dte = nullptr;
    QWidget* m_dteChips = nullptr;
    FlowLayout* m_dteLayout = nullptr;
    QWidget* m_propina = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_propinaChips = nullptr;
    FlowLayout* m_propinaLayout = nullptr;
    QWidget* m_campo = nullptr;
    QLineEdit* m_propinaTexto = nullptr;
    QLabel* m_propinaError = nullptr;
    QWidget* m_sumas = nullptr;
    FlowLayout* m_sumasLayout = nullptr;
    QLabel* m_etiquetaTotal = nullptr;
    QLabel* m_detalleTotal = nullptr;
    QLabel* m_montoTotal = nullptr;
    QPushButton* m_cancelar = nullptr;
    QPushButton* m_confirmar = nullptr;
};

} // namespace orvia
