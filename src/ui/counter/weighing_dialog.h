#pragma once

// The weighing dialog: the weight of a weighed product typed on a keypad, added with quick chips or,
// where a scale reader is at hand, captured from the scale. The add button closes the dialog and
// hands the weight to its opener.

#include "data/models/config_model.h"
#include "data/models/modo_balanza.h"
#include "data/models/producto_model.h"
#include "ui/common/scrolling_dialog.h"
#include "viewmodels/counter/weighing_state.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace orvia {

class Keypad;
class Navigator;
class ScaleReader;
class Spinner;

class WeighingDialog : public ScrollingDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr qreal kMaxHeightFraction = 0.9;

    // reader: the scale to capture from; none means the weight is typed. It must outlive the dialog.
    WeighingDialog(const ProductoModel& producto, const ConfigModel* config, ScaleReader* reader = nullptr,
                   QWidget* parent = nullptr);

    // Shows the dialog on the navigator's window; a tap outside closes it without effect.
    static WeighingDialog* open(Navigator& navigator, const ProductoModel& producto,
                                const ConfigModel* config, ScaleReader* reader = nullptr);

    const WeighingState& state() const { return m_state; }
    bool capturando() const { return m_capturando; }
    // Modes "serial" and "hibrido" show the scale strip.
    bool muestraBalanza() const { return m_strip != nullptr; }
    double totalCalculado() const { return m_state.pesoNumerico() * m_producto.precio; }

signals:
    // "Agregar", once the dialog has left.
    void confirmed(double peso);

private:
    void buildHead();
    void buildScaleStrip();
    void buildDisplay();
    void buildChips();
    void buildButtons();
    QCoro::Task<> _capturarPesoBalanzaSerial();
    void onKey(const QString& key);
    void refresh();
    void agregar();

    ProductoModel m_producto;
    std::optional<ModoBalanza> m_modo;
    QString m_protocolo;
    ScaleReader* m_reader;
    WeighingState m_state;
    bool m_capturando = false;

    QWidget* m_strip = nullptr;
    QPushButton* m_capture = nullptr;
    Spinner* m_captureSpinner = nullptr;
    QLabel* m_peso = nullptr;
    QLabel* m_total = nullptr;
    Keypad* m_keypad = nullptr;
    QPushButton* m_add = nullptr;
};

} // namespace orvia
