#pragma once

#include "data/models/mozo_model.h"
#include "ui/common/modal_host.h"
#include "ui/common/pin_pad.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvia {

class AuthViewModel;
class Keypad;
class ScrollingContent;
class MesasViewModel;
class Spinner;

// Identifies a staff member by the 4-digit PIN the server checks for the selected branch: the
// branch's staff as chips, a keypad and the PIN as four dots. Answers the server's staff member, or
// nothing when cancelled or dismissed.
class PinAuthDialog : public ModalDialog {
    Q_OBJECT
public:
    PinAuthDialog(MesasViewModel* mesas, AuthViewModel* auth, const QString& titulo, const QString& subtitulo,
                  std::optional<MozoModel> mozoPreseleccionado = std::nullopt, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<MozoModel>>
    show(QWidget* context, MesasViewModel* mesas, AuthViewModel* auth, QString titulo, QString subtitulo,
         std::optional<MozoModel> mozoPreseleccionado = std::nullopt);
    // A tap outside closes it; it never grows past 90 % of the window's height.
    static ModalOptions modalOptions();

    QSize sizeHint() const override;

    static constexpr int kWidth = 440;
    static inline const QString kPinIncorrecto = QStringLiteral("PIN incorrecto o no autorizado.");

protected:
    // A physical keyboard types as the keypad does: digits (the number pad's too) and Backspace;
    // Enter checks a whole PIN that is not being checked yet.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildTitles(QVBoxLayout* col, const QString& titulo, const QString& subtitulo);
    void buildMozoChips(QVBoxLayout* col);
    void _onKey(const QString& key);
    QCoro::Task<> _validarPin();
    void rebuildChips();
    void refresh();

    QPointer<MesasViewModel> m_mesas;
    QPointer<AuthViewModel> m_auth;
    PinPad m_pad;
    ScrollingContent* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_chipsScroll = nullptr;
    QHBoxLayout* m_chipsRow = nullptr;
    QList<QPushButton*> m_chips;
    QWidget* m_dots = nullptr;
    QLabel* m_error = nullptr;
    Spinner* m_spinner = nullptr;
    Keypad* m_keypad = nullptr;
};

} // namespace orvia
