#pragma once

// The off-catalogue item dialog: a free description, a whole unit price, a quantity (with "," as the
// decimal point) and a unit. A confirmed item closes the dialog and reaches the opener once.

#include "ui/common/scrolling_dialog.h"

#include <QList>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvia {

class Navigator;
class SnackBarHost;

struct GenericItem {
    QString descripcion;
    double precio = 0.0;
    double cantidad = 1.0;
    QString unidadMedida = QStringLiteral("un");
};

class GenericItemDialog : public ScrollingDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr qreal kMaxHeightFraction = 0.9;
    static constexpr int kErrorSnackMs = 4000;
    static inline const QStringList kUnidades = {QStringLiteral("un"), QStringLiteral("kg"),
                                                 QStringLiteral("gr"), QStringLiteral("lt")};

    // snacks shows the refusal of a price.
    explicit GenericItemDialog(SnackBarHost* snacks, QWidget* parent = nullptr);

    // Shows the dialog on the navigator's window; a tap outside closes it without effect.
    static GenericItemDialog* open(Navigator& navigator);

    QString unidad() const { return m_unidad; }

signals:
    // The item as typed, once the dialog has left.
    void confirmed(const orvia::GenericItem& item);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHead();
    void buildFields();
    void buildButtons();
    QLineEdit* field(const QString& name, const QString& hint);
    QPushButton* _buildUnitChoice(const QString& unidad);
    void refresh();
    void _submit();

    QPointer<SnackBarHost> m_snacks;
    QString m_unidad = QStringLiteral("un");
    QLineEdit* m_descripcion = nullptr;
    QLineEdit* m_precio = nullptr;
    QLabel* m_prefix = nullptr;
    QLineEdit* m_cantidad = nullptr;
    QList<std::pair<QString, QPushButton*>> m_units;
    QLabel* m_total = nullptr;
};

} // namespace orvia
