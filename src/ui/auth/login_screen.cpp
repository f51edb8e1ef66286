/*
 * Shows the login page and takes the user from credentials to the first working page. The
 * constructor builds the card and ties the view model's changed signal to refresh(), which locks
 * the login button while a request runs. _handleLogin() sends the credentials, then either opens
 * the next page or shows the branch dialog, whose rows lead to onSucursalChosen(). The server
 * address has its own dialog, apart from that path. After each wait the coroutines check that the
 * page still exists before they touch its members.
 */
#include "ui/auth/login_screen.h"

#include "core/config/app_config.h"
#include "ui/auth/auth_icons.h"
#include "ui/common/form_widgets.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/auth/auth_view_model.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace orvia {

namespace {

// A field in a rounded frame with an icon in front; the frame shows the focus.
QFrame* iconField(QLineEdit* edit, AuthIcon icon, QWidget* parent) {
    auto* frame = new QFrame(parent);
    // The frame's name is built from the field's, so the field must be named before this call:
    // emailField gives emailFieldFrame.
    frame->setObjectName(edit->objectName() + QStringLiteral("Frame"));
    frame->setMinimumHeight(Theme::FieldHeight);
    // The second rule applies while the frame's "focused" property is true, which
    // LoginScreen::eventFilter() sets. The id selectors keep the border off the icon label, which
    // is a QFrame as well.
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"
                       "QFrame#%1[focused=\"true\"] { border: 2px solid %4; }"
                       "QLineEdit { background: transparent; border: none; padding: 0;"
                       " min-height: 40px; color: %5; font-size: 15px;"
                       " lineedit-password-character: 8226; }")
            .arg(frame->objectName(), Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200),
                 Theme::rgba(Theme::Amber), Theme::rgba(Theme::Navy)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 4, 6, 4);
    row->setSpacing(10);
    auto* label = new PlainLabel(frame);
    label->setPixmap(authIcon(icon, Theme::Slate500, 20).pixmap(20, 20));
    row->addWidget(label);
    // The field arrives as a child of the card and moves into the frame. eventFilter() depends on
    // this, since it takes the field's parent as the frame to restyle.
    edit->setParent(frame);
    row->addWidget(edit, 1);
    return frame;
}

// A row of the branch dialog: the whole row is the tap target.
class SucursalRow : public QFrame {
public:
    SucursalRow(const SucursalModel& s, int index, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("sucursalRow%1").arg(index));
        setMinimumHeight(64);
        setCursor(Qt::PointingHandCursor);
        // The name goes into the selectors, so it has to be set before. The second rule colours
        // the row while setPressed() holds "pressed" at true.
        setStyleSheet(QStringLiteral("QFrame#%1 { background: transparent; border-radius: 8px; }"
                                     "QFrame#%1[pressed=\"true\"] { background: %2; }")
                          .arg(objectName(), Theme::rgba(Theme::Slate200)));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(14);
        auto* icon = new PlainLabel(this);
        icon->setPixmap(authIcon(AuthIcon::Storefront, Theme::Amber, 28).pixmap(28, 28));
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new PlainLabel(s.nombre, this);
        name->setObjectName(QStringLiteral("sucursalName"));
        name->setFont(Theme::textFont(16, QFont::Bold));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
        // A missing address and an empty one both show the fallback text, so the row keeps its two
        // lines.
        auto* address = new PlainLabel(
            s.direccion && !s.direccion->isEmpty() ? *s.direccion : QStringLiteral("Sin dirección"), this);
        address->setObjectName(QStringLiteral("sucursalAddress"));
        address->setFont(Theme::textFont(13));
        address->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
        texts->addWidget(name);
        texts->addWidget(address);
        h->addLayout(texts, 1);
        // Mouse events pass through the labels to the row, which handles press and release itself
        // wherever the finger lands.
        for (QLabel* l : {icon, name, address})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        setPressed(true);
        // Accepting the press makes the row receive the matching release too, even if the finger
        // has moved outside it.
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The pressed look is cleared before the callback, because the callback can lead to the
        // closing of the dialog that holds this row.
        setPressed(false);
        // Sliding off the row before lifting the finger cancels the tap: in a row 64 px high, a
        // release at y = 70 doesn't call m_onTap.
        if (rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
        e->accept();
    }

private:
    void setPressed(bool on) {
        setProperty("pressed", on);
        // A changed dynamic property doesn't make Qt match the style sheet again by itself;
        // unpolish and polish force that.
        style()->unpolish(this);
        style()->polish(this);
    }
    std::function<void()> m_onTap;
};

} // namespace

// m_serverAddress starts as a copy of the shell's current address. Edits in the server dialog
// change this copy, and the shell gets it when "Guardar" is chosen.
LoginScreen::LoginScreen(Shell& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_auth(&shell.authViewModel()),
      m_serverAddress(shell.serverAddress().baseUrl()) {
    setObjectName(QStringLiteral("loginScreen"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 16, 16, 0);
    top->addStretch(1);
    m_gear = new QToolButton(this);
    m_gear->setObjectName(QStringLiteral("serverConfigButton"));
    m_gear->setToolTip(QStringLiteral("Configurar Servidor"));
    m_gear->setIcon(authIcon(AuthIcon::Gear, Theme::Slate400, 28));
    m_gear->setIconSize(QSize(28, 28));
    m_gear->setMinimumSize(Theme::MinTouch, Theme::MinTouch);
    top->addWidget(m_gear);
    root->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    // A resizable holder fills the viewport, so the stretches above and below can centre the card.
    // In a window too low for the card, the page scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The transparent backgrounds let the navy that paintEvent() fills show around the card.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* holder = new QWidget;
    auto* centre = new QVBoxLayout(holder);
    centre->setContentsMargins(24, 8, 24, 32);
    centre->addStretch(1);

    auto* card = new QFrame(holder);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setFixedWidth(460);
    card->setStyleSheet(QStringLiteral("QFrame#loginCard { background: white; border-radius: 24px; }"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(36, 36, 36, 28);
    col->setSpacing(0);

    // The calls add to the column from top to bottom, so their order is the order on screen. They
    // also create the fields and buttons used by the code below and by refresh().
    buildBrand(col, card);
    buildFields(col, card);
    buildLoginButton(col, card);

    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    scroll->setWidget(holder);
    root->addWidget(scroll, 1);

    // A QLineEdit starts by showing plain text, so this call is what hides the password at first.
    // It also gives the eye button its first icon and tooltip.
    setPasswordHidden(true);
    m_email->installEventFilter(this);
    m_password->installEventFilter(this);

    connect(m_eye, &QToolButton::clicked, this, [this] { setPasswordHidden(!m_passwordHidden); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        // The task runs on after t is dropped and may outlast this page, which is why
        // _handleLogin() holds guarded pointers across its wait.
        auto t = _handleLogin();
        Q_UNUSED(t);
    });
    connect(m_login, &QPushButton::clicked, this, [this] {
        auto t = _handleLogin();
        Q_UNUSED(t);
    });
    connect(m_gear, &QToolButton::clicked, this, [this] {
        auto t = _showServerConfigDialog();
        Q_UNUSED(t);
    });
    // The view model drives the busy state: each change it reports goes to refresh().
    if (m_auth)
        connect(m_auth, &AuthViewModel::changed, this, &LoginScreen::refresh);
    refresh();
}

void LoginScreen::buildBrand(QVBoxLayout* col, QWidget* card) {
    auto* logo = new PlainLabel(card);
    logo->setObjectName(QStringLiteral("loginLogo"));
    const QPixmap pm(QStringLiteral(":/logo.png"));
    // Without the image the label stays empty but keeps its 85 px, so the title doesn't move. The
    // width follows the height: an image of 400 by 170 becomes 200 by 85.
    if (!pm.isNull())
        logo->setPixmap(pm.scaledToHeight(85, Qt::SmoothTransformation));
    logo->setFixedHeight(85);
    logo->setAlignment(Qt::AlignCenter);
    col->addWidget(logo);
    col->addSpacing(16);

    auto* title = new PlainLabel(QStringLiteral("ORVIA POS"), card);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setFont(Theme::displayFont(28, 1.5));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(4);

    auto* subtitle = new PlainLabel(QStringLiteral("Punto de Venta & Facturación SII"), card);
    subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    subtitle->setFont(Theme::textFont(12));
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    subtitle->setAlignment(Qt::AlignCenter);
    col->addWidget(subtitle);
    col->addSpacing(28);
}

void LoginScreen::buildFields(QVBoxLayout* col, QWidget* card) {
    col->addWidget(formLabel(QStringLiteral("Correo Electrónico"), card));
    col->addSpacing(8);
    m_email = new QLineEdit(card);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(QStringLiteral("cajero@tuempresa.cl"));
    // These are hints for an input method such as an on-screen keyboard; the line edit itself
    // doesn't check that the text is an address.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    col->addWidget(iconField(m_email, AuthIcon::Envelope, card));
    col->addSpacing(18);

    col->addWidget(formLabel(QStringLiteral("Contraseña"), card));
    col->addSpacing(8);
    m_password = new QLineEdit(card);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("••••••••"));
    QFrame* passwordFrame = iconField(m_password, AuthIcon::Lock, card);
    m_eye = new QToolButton(passwordFrame);
    m_eye->setObjectName(QStringLiteral("togglePasswordButton"));
    m_eye->setIconSize(QSize(22, 22));
    // Without focus of its own, the button leaves the cursor in the password field, so the user
    // can switch visibility and go on typing.
    m_eye->setFocusPolicy(Qt::NoFocus);
    m_eye->setMinimumSize(44, 44);
    // iconField() gave the frame a horizontal layout, so the button lands at its right end, after
    // the field.
    passwordFrame->layout()->addWidget(m_eye);
    col->addWidget(passwordFrame);
    col->addSpacing(28);
}

void LoginScreen::buildLoginButton(QVBoxLayout* col, QWidget* card) {
    m_login = new QPushButton(QStringLiteral("INGRESAR A CAJA"), card);
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_login->setMinimumHeight(56);
    m_login->setFont(Theme::displayFont(19, 1.2));
    m_login->setStyleSheet(Theme::filledButtonStyle(Theme::Amber, Theme::White, 14, Theme::Amber));
    // The spinner is a child of the button but in no layout, so refresh() has to place it each
    // time it becomes visible.
    m_spinner = new Spinner(m_login, 20, Theme::White, 2.5);
    m_spinner->setObjectName(QStringLiteral("loginSpinner"));
    m_spinner->hide();
    col->addWidget(m_login);
    col->addSpacing(24);

    auto* version = new PlainLabel(QStringLiteral("Versión 1.0.11 • Nexvarra"), card);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setFont(Theme::textFont(11));
    version->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate400)));
    version->setAlignment(Qt::AlignCenter);
    col->addWidget(version);
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(rect(), Theme::Navy);
    QWidget::paintEvent(e);
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        (watched == m_email || watched == m_password)) {
        // The cast holds because both watched objects are line edits, and the parent is the frame
        // made by iconField().
        QWidget* frame = static_cast<QWidget*>(watched)->parentWidget();
        frame->setProperty("focused", event->type() == QEvent::FocusIn);
        // The border rule depends on the property just set, so the frame is polished again to make
        // it take effect.
        frame->style()->unpolish(frame);
        frame->style()->polish(frame);
    }
    // A tap on a filled field selects its whole content.
    if (event->type() == QEvent::MouseButtonRelease && (watched == m_email || watched == m_password)) {
        // The selection waits for the next turn of the event loop, after the field has handled the
        // release, which could otherwise undo it.
        auto* field = static_cast<QLineEdit*>(watched);
        if (!field->text().isEmpty())
            QTimer::singleShot(0, field, [field] { field->selectAll(); });
    }
    return QWidget::eventFilter(watched, event);
}

void LoginScreen::setPasswordHidden(bool hidden) {
    // The flag, the echo mode and the button change together here. The tooltip names what the next
    // tap does, so it is the opposite of the present state.
    m_passwordHidden = hidden;
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // The crossed-out eye while hidden, the open eye while visible.
    m_eye->setIcon(authIcon(hidden ? AuthIcon::EyeOff : AuthIcon::Eye, Theme::Slate500, 20));
    m_eye->setToolTip(hidden ? QStringLiteral("Mostrar contraseña") : QStringLiteral("Ocultar contraseña"));
}

void LoginScreen::refresh() {
    // With no view model the page counts as idle.
    const bool busy = m_auth && m_auth->isLoading();
    m_login->setEnabled(!busy);
    // The text makes room for the spinner in the middle of the button and comes back when the
    // request ends, whether it succeeded or failed.
    m_login->setText(busy ? QString() : QStringLiteral("INGRESAR A CAJA"));
    m_spinner->setVisible(busy);
    // Centres the spinner: in a button of 388 by 56, a spinner of 20 by 20 goes to x = (388 - 20)
    // / 2 = 184 and y = (56 - 20) / 2 = 18.
    if (busy)
        m_spinner->move((m_login->width() - m_spinner->width()) / 2,
                        (m_login->height() - m_spinner->height()) / 2);
}

bool LoginScreen::isShown() const {
    // The coroutines ask this after a wait, so a page the user has left neither navigates nor
    // shows messages.
    return m_shell.navigator().isCurrent(this);
}

QCoro::Task<> LoginScreen::_handleLogin() {
    // Return in the password field and the button both lead here, and this check lets one login
    // run at a time.
    if (!m_auth || m_auth->isLoading())
        co_return;
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    // Both texts are trimmed first, so a field holding spaces alone counts as empty. The user gets
    // a notice and no request is sent.
    if (email.isEmpty() || password.isEmpty()) {
        m_shell.navigator().snackBars()->show(kFaltanDatos, Theme::SnackBackground, 4000);
        co_return;
    }
    // Page and view model can both be destroyed while the login is awaited. These locals live in
    // the coroutine and turn null when that happens.
    QPointer<LoginScreen> self(this);
    QPointer<AuthViewModel> auth = m_auth;
    const bool ok = co_await auth->login(email, password);
    // self is tested first because isShown() reads a member of this page.
    if (!self || !auth || !isShown())
        co_return;
    if (!ok) {
        const QString text = auth->errorMessage() ? *auth->errorMessage() : kErrorLogin;
        m_shell.navigator().snackBars()->show(text, Theme::RedDark, 4000);
        co_return;
    }
    // With no branch or one there is nothing to choose, so the next page opens at once; from two
    // on, the dialog asks.
    if (auth->sucursales().size() < 2) {
        m_shell.navigator().replace(m_shell.pageAfterLogin());
        co_return;
    }
    _showSucursalSelectionDialog();
}

void LoginScreen::_showSucursalSelectionDialog() {
    if (!m_auth)
        return;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("sucursalList"));
    list->setFixedWidth(400);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The rows are built from a copy and each keeps its own branch, so a later change in the view
    // model doesn't alter the open dialog.
    const QList<SucursalModel> sucursales = m_auth->sucursales();
    auto* dialog = new AlertDialog(QStringLiteral("Seleccione Sucursal de Trabajo"), QString(), {});
    dialog->setObjectName(QStringLiteral("sucursalDialog"));
    dialog->setTitleIcon(authIcon(AuthIcon::Store, Theme::Amber, 28));
    // The row callbacks hold these guarded pointers instead of plain ones, since the dialog or the
    // page may be gone when a tap arrives.
    QPointer<AlertDialog> guard(dialog);
    QPointer<LoginScreen> self(this);
    for (int i = 0; i < sucursales.size(); ++i) {
        // Lines go between rows and not before the first, so three branches get two dividers.
        if (i > 0) {
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::NoFrame);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(Theme::Slate200)));
            rows->addWidget(divider);
        }
        const SucursalModel s = sucursales[i];
        rows->addWidget(new SucursalRow(
            s, i,
            [self, guard, s] {
                if (!self)
                    return;
                auto t = self->onSucursalChosen(guard, s);
                Q_UNUSED(t);
            },
            list));
    }
    QWidget* content = list;
    // At the minimum row height, six rows and five dividers take 6 * 64 + 5 = 389 px and fit in
    // 420; seven take 454 and need to scroll. The width of 416 leaves 16 px beside the list's 400
    // for the vertical bar.
    if (sucursales.size() > 6) {
        auto* scroll = new QScrollArea;
        scroll->setWidget(list);
        scroll->setWidgetResizable(false);
        scroll->setFixedSize(416, 420);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        content = scroll;
    }
    dialog->setContent(content);
    // Passing false keeps the dialog open on a tap outside. It has no buttons either, so tapping a
    // branch is the way on.
    m_shell.navigator().modalHost()->open(dialog, ModalOptions::dialog(false));
}

QCoro::Task<> LoginScreen::onSucursalChosen(QPointer<AlertDialog> dialog, SucursalModel sucursal) {
    // One branch change at a time: further taps wait for this one.
    if (m_choosingSucursal || !m_auth)
        co_return;
    // Set before the wait, so a second tap that arrives during it returns at the check above.
    m_choosingSucursal = true;
    QPointer<LoginScreen> self(this);
    QPointer<AuthViewModel> auth = m_auth;
    if (dialog)
        dialog->setEnabled(false);
    const bool ok = co_await auth->selectSucursal(sucursal);
    // The flag below belongs to the page, so the page must be known to exist before it is cleared.
    if (!self)
        co_return;
    // Cleared ahead of the remaining exits, so a failed change doesn't block the next choice.
    m_choosingSucursal = false;
    if (!auth || !isShown())
        co_return;
    // The dialog closes on failure too. The error then appears over the login page, and the user
    // can log in again to get the list back.
    if (dialog)
        dialog->done();
    if (ok) {
        m_shell.navigator().replace(m_shell.pageAfterLogin());
        co_return;
    }
    const QString text = auth->errorMessage() ? *auth->errorMessage() : kErrorSucursal;
    m_shell.navigator().snackBars()->show(text, Theme::RedDark, 5000);
}

QCoro::Task<> LoginScreen::_showServerConfigDialog() {
    ModalHost* host = m_shell.navigator().modalHost();
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* text = new PlainLabel(QStringLiteral("URL base del backend Laravel:"), content);
    text->setFont(Theme::textFont(15));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::OnSurfaceVariant)));
    col->addWidget(text);
    // The field opens with the last text typed on this page, which can differ from the address in
    // use.
    auto* field = new QLineEdit(m_serverAddress, content);
    field->setObjectName(QStringLiteral("serverUrlField"));
    field->setPlaceholderText(QStringLiteral("http://192.168.1.50:8000"));
    field->setMinimumHeight(Theme::FieldHeight);
    field->setMinimumWidth(380);
    field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    col->addWidget(field);
    // What the cashier types stays for this login screen, also after "Cancelar".
    QPointer<LoginScreen> self(this);
    // The connection has the page as its context, so it ends with the page even if the field lives
    // longer.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { m_serverAddress = t; });

    auto* dialog =
        new AlertDialog(QStringLiteral("Configurar Servidor"), QString(),
                        {AlertButton{QStringLiteral("Cancelar"), QStringLiteral("cancelar"), QColor(),
                                     Theme::Slate500, QStringLiteral("serverCancelButton")},
                         AlertButton{QStringLiteral("Guardar"), QStringLiteral("guardar"), Theme::Amber,
                                     Theme::White, QStringLiteral("serverSaveButton")}});
    dialog->setObjectName(QStringLiteral("serverDialog"));
    dialog->setTitleIcon(authIcon(AuthIcon::NetworkSettings, Theme::Amber, 28));
    dialog->setContent(content);

    // The coroutine is suspended here until the dialog closes. The result is the value of the
    // chosen button, so anything other than "guardar" leaves the shell's address unchanged.
    const QVariant result = co_await host->exec(dialog, ModalOptions::dialog(true));
    if (!self || result.toString() != QLatin1String("guardar"))
        co_return;
    // The text is read from the member that followed the typing, because the field may be gone
    // along with its dialog.
    const QString address = m_serverAddress.trimmed();
    if (!address.isEmpty())
        m_shell.serverAddress().setBaseUrl(address);
    // The address is read back from the shell, so the message shows the one in force: after saving
    // an empty field, that is the previous address.
    m_shell.navigator().snackBars()->show(QStringLiteral("Servidor actualizado: ") +
                                              m_shell.serverAddress().baseUrl(),
                                          Theme::SnackBackground, 4000);
}

} // namespace orvia
