#pragma once

// The dish picker over an order sheet: the counter catalogue with a search, a quantity per product and
// "Agregar", one server request per dish. A dish is announced as added only once the server took it.

#include "data/models/categoria_model.h"
#include "ui/common/modal_host.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace orvia {

class Shell;
class PosViewModel;

// What the picker remembers while it is open; no widgets.
class CatalogoPickerState {
public:
    // Every product of the counter catalogue in order (a product in two categories twice) whose name
    // holds the search text, letter case and accents aside.
    static QList<ProductoModel> visibles(const PosViewModel& pos, const QString& busqueda);
    // The line shown in place of an empty list.
    static QString vacioTexto(const QString& busqueda);

    int cantidad(qint64 productoId) const { return m_cantidades.value(productoId, 1); }
    void incrementar(qint64 productoId) { m_cantidades[productoId] = cantidad(productoId) + 1; }
    void decrementar(qint64 productoId);
    void reiniciar(qint64 productoId) { m_cantidades[productoId] = 1; }
    static QString agregarTexto(int q);

private:
    QHash<qint64, int> m_cantidades;
};

class CatalogoPickerModal : public ModalDialog {
    Q_OBJECT
public:
    struct Outcome {
        bool ok = false;
        QString error;
    };
    // product, quantity, notes, changes, additions, unit price; answers the server's verdict.
    using OnAgregarPlato =
        std::function<QCoro::Task<Outcome>(ProductoModel, int, std::optional<QString>, std::optional<Json>,
                                           std::optional<Json>, std::optional<double>)>;

    // The products are those of the shell's counter catalogue.
    CatalogoPickerModal(Shell& shell, OnAgregarPlato onAgregarPlato, QWidget* parent = nullptr);

    static ModalOptions modalOptions();
    QSize sizeHint() const override { return {kWidth, kHeight}; }

    const CatalogoPickerState& state() const { return m_state; }

    static constexpr int kWidth = 720;
    static constexpr int kHeight = 620;

private:
    void rebuildList();
    void showCantidad(qint64 productoId);
    void agregar(const ProductoModel& p);
    QCoro::Task<> enviar(ProductoModel p, int cantidad, std::optional<QString> indicaciones,
                         std::optional<Json> cambios, std::optional<Json> adicionales,
                         std::optional<double> precio);
    void setBanner(const QString& text, bool ok);

    Shell& m_shell;
    QPointer<PosViewModel> m_pos;
    OnAgregarPlato m_onAgregar;
    CatalogoPickerState m_state;
    QString m_busqueda;
    QLabel* m_banner = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_listHolder = nullptr;
    QVBoxLayout* m_list = nullptr;
    QMultiHash<qint64, std::pair<QLabel*, QPushButton*>> m_steppers; // quantity and "Agregar" per product
};

} // namespace orvia
