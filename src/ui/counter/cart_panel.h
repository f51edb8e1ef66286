#pragma once

// The ticket column of the counter: the lines of the open sale with their steppers and details,
// the document type, the totals and the pay button. Everything it shows and changes goes through
// PosViewModel; it keeps no state of its own.

#include "viewmodels/counter/pos_view_model.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orvia {

class TurnoViewModel;

class CartPanel : public QWidget {
    Q_OBJECT
public:
    CartPanel(PosViewModel& pos, TurnoViewModel& turno, QWidget* parent = nullptr);

    // The pay button is there only once the counter has a checkout to open with it.
    void setCheckoutAvailable(bool available);
    // Scrolls the list to the line, once it is laid out (a scanned product lands out of sight).
    void showLine(quint64 lineId);

    // The panel's width in a window this wide.
    static int widthFor(int windowWidth);

    // The note dialog of a line; the note changes only on "Guardar" or "Quitar nota".
    static QCoro::Task<> mostrarDialogoComentario(QWidget* context, PosViewModel* pos,
                                                  PosViewModel::LineId id);

signals:
    // The pay button was pressed.
    void checkoutRequested();
    // "Apartar venta" on a frozen cart whose sale may be recorded.
    void apartarRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    QColor emphasis() const;
    bool shiftModuleOn() const;
    bool shiftReady() const;
    void rebuildLines();
    void refresh();
    void refreshChips();
    void refreshTotals();
    void refreshPayButton();
    void followWindow();
    QWidget* buildHeader();
    QWidget* buildChips();
    QWidget* buildTotals();

    PosViewModel& m_pos;
    TurnoViewModel& m_turno;
    bool m_checkoutAvailable = false;
    QPointer<QWidget> m_window;

    QLabel* m_countBadge = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_banner = nullptr;
    QWidget* m_congelado = nullptr; // why the cart cannot change, and the way to set its sale aside
    QLabel* m_congeladoMotivo = nullptr;
    QPushButton* m_apartar = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_lines = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
    QWidget* m_chips = nullptr;
    QList<QPushButton*> m_chipButtons;
    QWidget* m_savingsRow = nullptr;
    QLabel* m_savings = nullptr;
    QLabel* m_netoIva = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_pay = nullptr;
};

} // namespace orvia
