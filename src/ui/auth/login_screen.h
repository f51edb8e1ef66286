/*
 * Declares the login page, a widget that holds the e-mail and password fields and starts three
 * coroutines: the login itself, the choice of a branch, and the change of server address. The
 * widget keeps plain pointers to its child controls and a guarded pointer to the view model.
 * Painting and event filtering are overridden from QWidget.
 */
#pragma once

#include "data/models/sucursal_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvia {

class AlertDialog;
class AuthViewModel;
class Shell;
class Spinner;

// E-mail and password, the branch choice for users with several branches, and a dialog that points
// the terminal at another server for the rest of the run.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(Shell& shell, QWidget* parent = nullptr);
    ~LoginScreen() override;

    static inline const QString kFaltanDatos = QStringLiteral("Por favor ingrese correo y contraseña.");
    static inline const QString kErrorLogin = QStringLiteral("Error al iniciar sesión");
    static inline const QString kErrorSucursal = QStringLiteral("Error al vincular con sucursal");

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBrand(QVBoxLayout* col, QWidget* card);
    void buildFields(QVBoxLayout* col, QWidget* card);
    void buildLoginButton(QVBoxLayout* col, QWidget* card);
    QCoro::Task<> _handleLogin();
    void _showSucursalSelectionDialog();
    QCoro::Task<> _showServerConfigDialog();
    void refresh();
    void setPasswordHidden(bool hidden);
    // Both arguments are passed by value, so the coroutine frame holds its own copies and they
    // stay valid after a suspension; the guarded dialog pointer reads null once that dialog is
    // destroyed.
    QCoro::Task<> onSucursalChosen(QPointer<AlertDialog> dialog, SucursalModel sucursal);
    bool isShown() const;

    Shell& m_shell;
    // Becomes null when the view model is destroyed, so code resuming after an await has to test
    // it first.
    QPointer<AuthViewModel> m_auth;
    QToolButton* m_gear = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_login = nullptr;
    Spinner* m_spinner = nullptr;
    bool m_passwordHidden = true;
    bool m_choosingSucursal = false;
    QString m_serverAddress;
};

} // namespace orvia
