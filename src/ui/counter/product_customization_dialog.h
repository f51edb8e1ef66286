#pragma once

// The product options dialog: a variant (required when the product has any), one option per
// single-choice group, any options of the multiple-choice groups, kitchen notes and a quantity,
// with the unit price following every choice. A confirmed choice closes the dialog first and then
// hands its values to the opener.

#include "data/models/config_model.h"
#include "ui/common/scrolling_dialog.h"
#include "viewmodels/counter/product_customization_state.h"

#include <QList>
#include <QPointer>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvia {

class Navigator;
class SnackBarHost;

class ProductCustomizationDialog : public ScrollingDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr qreal kMaxHeightFraction = 0.88;
    static constexpr int kErrorSnackMs = 3000;

    // snacks shows the refusal of a missing variant.
    ProductCustomizationDialog(const ProductoModel& producto, const ConfigModel* config, SnackBarHost* snacks,
                               QWidget* parent = nullptr);

    // Shows the dialog on the navigator's window; a tap outside closes it without effect.
    static ProductCustomizationDialog* open(Navigator& navigator, const ProductoModel& producto,
                                            const ConfigModel* config);

    const ProductCustomizationState& state() const { return m_state; }
    QColor accent() const { return m_accent; }

signals:
    // What the cashier chose, once the dialog has left.
    void confirmed(const orvia::CustomizationResult& result);

private:
    struct OptionWidget {
        int group;
        CambioOption option;
        QPushButton* chip = nullptr; // single choice
        QCheckBox* check = nullptr;  // multiple choice
    };

    void buildHeader();
    void buildVariants();
    void buildGroups();
    void buildNotes();
    void buildFooter();
    void refresh();
    void styleChip(QPushButton* chip, bool chosen, bool radio) const;
    void _confirmar();

    ProductCustomizationState m_state;
    QColor m_accent;
    QPointer<SnackBarHost> m_snacks;

    QLabel* m_price = nullptr;
    QLabel* m_variantHint = nullptr;
    QList<std::pair<QString, QPushButton*>> m_variantChips;
    QList<OptionWidget> m_options;
    QLineEdit* m_notas = nullptr;
    QPushButton* m_minus = nullptr;
    QPushButton* m_plus = nullptr;
    QLabel* m_cantidad = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace orvia
