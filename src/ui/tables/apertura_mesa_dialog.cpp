/*
 * Builds the dialog that opens an order on a table and runs the steps behind its two coroutines,
 * one for identifying the waiter and one for sending the order. The build functions create the
 * widgets once; refresh() then redraws them from m_mozo, m_comensales, m_busy and the view model's
 * staff state, so code that changes one of those fields while the dialog stays open calls
 * refresh() next. Opening waits for the staff list, asks for a PIN unless the loaded list is empty
 * or a waiter is already set, and sends the order. The dialog or a view model can go away during a
 * co_await, so both are held in QPointers and tested again afterwards.
 */
#include "ui/tables/apertura_mesa_dialog.h"

#include "core/utils/signal_wait.h"
#include "ui/common/form_widgets.h"
#include "ui/common/mesas_icons.h"
#include "ui/common/pin_auth_dialog.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvia {

namespace {

constexpr int kAperturaMesaWidth = 480;
const QColor kOpenTableGreen = Theme::Emerald500;
// Shared by both PIN prompts, the one behind the button in the waiter box and the one asked for
// while opening.
const QString kTituloPin = QStringLiteral("Identificar Mozo / Garzón");

// The caller's layout places the field; the parent given here owns it. The icon's object name is
// derived from the field's: "notasField" gives "notasFieldIcon".
QLineEdit* mesaIconField(const QString& name, const QString& hint, MesasIcon icon, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    fieldIcon(e, mesasIcon(icon, Theme::Slate500, 18), false, name + QStringLiteral("Icon"), 18, 14);
    e->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                                    " padding: 0 10px; color: %3; font-size: 15px; min-height: 46px; }"
                                    "QLineEdit:focus { border: 2px solid %4; }")
                         .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200),
                              Theme::rgba(Theme::Navy), Theme::rgba(kOpenTableGreen)));
    return e;
}

} // namespace

AperturaMesaDialog::AperturaMesaDialog(MesaModel mesa, MesasViewModel* mesas, AuthViewModel* auth,
                                       SnackBarHost* snacks, QWidget* parent)
    : ModalDialog(parent), m_mesa(std::move(mesa)), m_mesas(mesas), m_auth(auth), m_snacks(snacks) {
    setObjectName(QStringLiteral("aperturaMesaDialog"));
    // The table's capacity is the first guess, and 2 stands in when it is zero or negative. A
    // capacity of 4 starts with chip 4 checked. A capacity of 7 has no chip, so none is checked,
    // and 7 is what gets sent unless the user taps one.
    m_comensales = m_mesa.capacidad > 0 ? m_mesa.capacidad : 2;

    // Must exist before the build functions run, because they use it as the parent of their
    // widgets.
    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(0);

    // The order of these calls is the order on screen, from top to bottom. All of them must run
    // before refresh(), which uses the labels, buttons and spinner they create without testing for
    // null.
    buildHead(col);
    buildMozoBox(col);
    buildComensales(col);
    buildFields(col);
    buildButtons(col);

    m_scroll = new ScrollingContent(this, m_content);
    setFixedWidth(kAperturaMesaWidth);
    // The staff list loads in the background, so its result reaches the notice and the reload
    // button through this signal. The first drawing is the direct refresh() call below.
    if (m_mesas)
        connect(m_mesas, &MesasViewModel::mozosEstadoChanged, this, &AperturaMesaDialog::refresh);
    refresh();
}

void AperturaMesaDialog::buildHead(QVBoxLayout* col) {
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* icon = new PlainLabel(m_content);
    icon->setPixmap(mesasIcon(MesasIcon::Restaurant, kOpenTableGreen, 34).pixmap(34, 34));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    auto* title = new PlainLabel(QStringLiteral("ABRIR ") + m_mesa.numero.toUpper(), m_content);
    title->setObjectName(QStringLiteral("aperturaTitle"));
    title->setFont(Theme::textFont(20, QFont::Black));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    titles->addWidget(title);
    auto* cap = new PlainLabel(QStringLiteral("Capacidad estándar: ") + QString::number(m_mesa.capacidad) +
                                   QStringLiteral(" comensales"),
                               m_content);
    cap->setObjectName(QStringLiteral("aperturaCapacidad"));
    cap->setFont(Theme::textFont(13));
    cap->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    titles->addWidget(cap);
    head->addLayout(titles, 1);
    col->addLayout(head);
    col->addSpacing(18);
}

void AperturaMesaDialog::buildMozoBox(QVBoxLayout* col) {
    auto* box = new QFrame(m_content);
    box->setObjectName(QStringLiteral("mozoBox"));
    // The selector names the box because QLabel is itself a QFrame: a plain QFrame rule would draw
    // the same border and background around the labels inside.
    box->setStyleSheet(
        QStringLiteral("QFrame#mozoBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200)));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(14, 10, 10, 10);
    auto* boxText = new QVBoxLayout;
    auto* mozoCap = new PlainLabel(QStringLiteral("Mozo / Garzón Asignado:"), box);
    mozoCap->setFont(Theme::textFont(12, QFont::DemiBold));
    mozoCap->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::rgba(Theme::Slate500)));
    boxText->addWidget(mozoCap);
    m_mozoName = new PlainLabel(box);
    m_mozoName->setObjectName(QStringLiteral("mozoAsignado"));
    boxText->addWidget(m_mozoName);
    // The text never changes; refresh() only shows or hides it, depending on the staff state and
    // on whether a waiter is already set.
    m_mozosAviso = new PlainLabel(
        QStringLiteral("No se pudo cargar la lista de mozos: se pedirá el PIN al abrir."), box);
    m_mozosAviso->setObjectName(QStringLiteral("mozosAviso"));
    m_mozosAviso->setWordWrap(true);
    m_mozosAviso->setFont(Theme::textFont(11, QFont::DemiBold));
    m_mozosAviso->setStyleSheet(
        QStringLiteral("color: %1; border: none;").arg(Theme::rgba(Theme::DeepOrange)));
    boxText->addWidget(m_mozosAviso);
    boxRow->addLayout(boxText, 1);
    m_recargar = new QPushButton(QStringLiteral("Recargar"), box);
    m_recargar->setObjectName(QStringLiteral("recargarMozosButton"));
    m_recargar->setIcon(mesasIcon(MesasIcon::Refresh, Theme::DeepOrange, 16));
    Theme::styleTextButton(m_recargar, Theme::DeepOrange);
    connect(m_recargar, &QPushButton::clicked, this, &AperturaMesaDialog::recargarMozos);
    boxRow->addWidget(m_recargar, 0, Qt::AlignVCenter);
    m_pinButton = new QPushButton(box);
    m_pinButton->setObjectName(QStringLiteral("pinMozoButton"));
    m_pinButton->setMinimumHeight(42);
    m_pinButton->setFont(Theme::textFont(13, QFont::Bold));
    m_pinButton->setStyleSheet(Theme::filledButtonStyle(Theme::Navy, Theme::White, 10) +
                               QStringLiteral("QPushButton { padding: 0 14px; }"));
    // The click handler cannot await, so the task is dropped. A QCoro task starts at once and
    // keeps running without its Task object, which is why the coroutine guards itself against the
    // dialog being destroyed.
    connect(m_pinButton, &QPushButton::clicked, this, [this] {
        auto t = _pedirPinMozo();
        Q_UNUSED(t);
    });
    boxRow->addWidget(m_pinButton, 0, Qt::AlignVCenter);
    col->addWidget(box);
    col->addSpacing(16);
}

void AperturaMesaDialog::buildComensales(QVBoxLayout* col) {
    col->addWidget(formLabel(QStringLiteral("Cantidad de Comensales:"), m_content));
    col->addSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (qint64 n : kComensales) {
        auto* b = new QPushButton(QString::number(n), m_content);
        // The button's text doubles as its value: refresh() converts it back to a number to find
        // the chip to check, so the text must stay a bare number.
        b->setObjectName(QStringLiteral("comensales") + QString::number(n));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(42, 42);
        b->setFont(Theme::textFont(15, QFont::Bold));
        b->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                " padding: 0; min-height: 42px; }"
                "QPushButton:checked { background: %4; color: white; border-color: %4; }")
                .arg(Theme::rgba(Theme::Slate100), Theme::rgba(Theme::Slate800), Theme::rgba(Theme::Slate200),
                     Theme::rgba(Theme::Navy)));
        // Qt toggles a checkable button by itself, so tapping the chosen chip would uncheck it.
        // The refresh() that follows sets every chip from m_comensales and checks it again.
        connect(b, &QPushButton::clicked, this, [this, n] {
            m_comensales = n;
            refresh();
        });
        m_chips.append(b);
        chips->addWidget(b);
    }
    chips->addStretch(1);
    col->addLayout(chips);
    col->addSpacing(16);
}

void AperturaMesaDialog::buildFields(QVBoxLayout* col) {
    col->addWidget(formLabel(QStringLiteral("Nombre del Cliente / Reserva (Opcional)"), m_content));
    col->addSpacing(6);
    m_cliente = mesaIconField(QStringLiteral("clienteField"), QStringLiteral("Ej: Familia Pérez / Juan Soto"),
                              MesasIcon::People, m_content);
    col->addWidget(m_cliente);
    col->addSpacing(12);
    col->addWidget(formLabel(QStringLiteral("Notas Especiales (Opcional)"), m_content));
    col->addSpacing(6);
    m_notas = mesaIconField(QStringLiteral("notasField"),
                            QStringLiteral("Ej: Cumpleaños, mesa junto a la ventana..."), MesasIcon::Note,
                            m_content);
    col->addWidget(m_notas);
    col->addSpacing(20);
}

void AperturaMesaDialog::buildButtons(QVBoxLayout* col) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), m_content);
    cancel->setObjectName(QStringLiteral("aperturaCancel"));
    Theme::styleTextButton(cancel, Theme::Slate500);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    buttons->addWidget(cancel);
    m_abrir = new QPushButton(QStringLiteral("ABRIR MESA"), m_content);
    m_abrir->setObjectName(QStringLiteral("abrirMesaButton"));
    m_abrir->setMinimumHeight(Theme::ButtonHeight);
    m_abrir->setFont(Theme::textFont(15, QFont::Black));
    m_abrir->setStyleSheet(Theme::filledButtonStyle(kOpenTableGreen, Theme::White, 12) +
                           QStringLiteral("QPushButton { padding: 0 22px; }"));
    // The spinner is a child placed by hand on the button, outside any layout: 14 px from the left
    // and centred in Theme::ButtonHeight. Changing the button's minimum height means changing this
    // position too.
    m_spinner = new Spinner(m_abrir, 18, Theme::White, 2.5);
    m_spinner->setObjectName(QStringLiteral("abrirMesaSpinner"));
    m_spinner->move(14, (Theme::ButtonHeight - 18) / 2);
    connect(m_abrir, &QPushButton::clicked, this, [this] {
        auto t = _abrirMesa();
        Q_UNUSED(t);
    });
    buttons->addWidget(m_abrir);
    col->addLayout(buttons);
}

ModalOptions AperturaMesaDialog::modalOptions() {
    ModalOptions o = ModalOptions::dialog(false);
    o.maxHeightFraction = 0.88;
    return o;
}

// The width is fixed, so only the height has to be worked out. It is measured at that width
// because the wrapping notice takes more lines in a narrower dialog.
QSize AperturaMesaDialog::sizeHint() const {
    return {kAperturaMesaWidth, m_scroll->contentHeight(kAperturaMesaWidth)};
}

void AperturaMesaDialog::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // A widget can be shown more than once; the flag keeps the automatic fetch to the first time.
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the staff list, unless it is already known.
    QTimer::singleShot(0, this, [this] {
        // An empty list is requested again here even if an earlier load failed or came back empty.
        // A load already under way is left alone, so that two do not run at once.
        if (m_mesas && m_auth && m_auth->selectedSucursal() && m_mesas->mozos().isEmpty() &&
            m_mesas->mozosEstado() != MesasViewModel::MozosEstado::Cargando)
            recargarMozos();
    });
}

// Does nothing without a selected branch, since the list is fetched by branch id. The task is
// dropped; the dialog learns the outcome from mozosEstadoChanged.
void AperturaMesaDialog::recargarMozos() {
    if (!m_mesas || !m_auth || !m_auth->selectedSucursal())
        return;
    auto t = m_mesas->fetchMozos(m_auth->selectedSucursal()->id);
    Q_UNUSED(t);
}

// Safe to repeat at any time: it reads the state and writes only to widgets, changing none of the
// fields it draws from.
void AperturaMesaDialog::refresh() {
    if (m_mozo) {
        m_mozoName->setText(m_mozo->name);
        m_mozoName->setFont(Theme::textFont(15, QFont::Bold));
        m_mozoName->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::rgba(Theme::Navy)));
        m_pinButton->setText(QStringLiteral("Cambiar"));
        m_pinButton->setIcon(mesasIcon(MesasIcon::Swap, Theme::White, 16));
    } else {
        m_mozoName->setText(QStringLiteral("Identificar con PIN al abrir"));
        m_mozoName->setFont(Theme::textFont(14));
        m_mozoName->setStyleSheet(
            QStringLiteral("color: %1; border: none;").arg(Theme::rgba(Theme::Slate400)));
        m_pinButton->setText(QStringLiteral("PIN Mozo"));
        m_pinButton->setIcon(mesasIcon(MesasIcon::Key, Theme::White, 16));
    }
    // The warning says a PIN will be asked for, which no longer holds once a waiter is set, so it
    // hides then. The reload button depends on the failure alone and stays.
    const bool failed = m_mesas && m_mesas->mozosEstado() == MesasViewModel::MozosEstado::Fallido;
    m_mozosAviso->setVisible(failed && !m_mozo);
    m_recargar->setVisible(failed);
    for (QPushButton* b : m_chips)
        b->setChecked(b->text().toLongLong() == m_comensales);
    // While busy the button is disabled and its icon gives way to the spinner, which sits in the
    // same left part of the button.
    m_abrir->setEnabled(!m_busy);
    m_abrir->setIcon(m_busy ? QIcon() : mesasIcon(MesasIcon::Check, Theme::White, 18));
    m_spinner->setVisible(m_busy);
    // Showing or hiding the notice and swapping texts can change the content's height, so the
    // scrolling wrapper is told each time.
    if (m_scroll)
        m_scroll->contentChanged();
}

// Passes the current waiter to the prompt as the preselected one. If the prompt ends without a
// waiter, m_mozo is left as it was, so cancelling "Cambiar" keeps the earlier choice.
QCoro::Task<> AperturaMesaDialog::_pedirPinMozo() {
    QPointer self(this);
    const std::optional<MozoModel> pre = m_mozo;
    const QString subtitulo = QStringLiteral("Ingrese el PIN de 4 dígitos para asignar la mesa");
    const std::optional<MozoModel> mozo =
        co_await PinAuthDialog::show(this, m_mesas, m_auth, kTituloPin, subtitulo, pre);
    // The order matters: self is tested first because isDone() may not be called on a destroyed
    // dialog.
    if (!self || isDone() || !mozo)
        co_return;
    m_mozo = mozo;
    refresh();
}

QCoro::Task<> AperturaMesaDialog::esperarMozos() {
    QPointer self(this);
    if (!m_mesas)
        co_return;
    // Only a list that was never requested is fetched here. A failed load is not retried: the loop
    // below is skipped and the caller goes on to the PIN prompt.
    if (m_mesas->mozos().isEmpty() && m_mesas->mozosEstado() == MesasViewModel::MozosEstado::NoCargado)
        recargarMozos();
    // The signal reports any change of state, not just the end of loading, so the state is read
    // again after each one. self comes first because m_mesas is a member and cannot be read once
    // the dialog is gone.
    while (self && m_mesas && m_mesas->mozosEstado() == MesasViewModel::MozosEstado::Cargando) {
        MesasViewModel* vm = m_mesas;
        co_await waitForSignal(vm, &MesasViewModel::mozosEstadoChanged);
    }
}

QCoro::Task<> AperturaMesaDialog::_abrirMesa() {
    // m_busy stops a second call from sending the same order while one is waiting for the staff
    // list or for the answer.
    if (m_busy || !m_auth || !m_auth->selectedSucursal() || !m_mesas)
        co_return;
    QPointer self(this);
    // Read once, before the first co_await, so the order goes to the branch that was selected when
    // the user pressed the button.
    const qint64 sucursalId = m_auth->selectedSucursal()->id;
    if (!m_mozo) {
        // Only a loaded, empty staff list means the branch has no waiters.
        m_busy = true;
        refresh();
        co_await esperarMozos();
        if (!self || isDone())
            co_return;
        // Lifted before the PIN prompt, so that cancelling it returns to a dialog that can be used
        // again.
        m_busy = false;
        refresh();
        // Loaded with 0 waiters: no PIN, and the order goes out without a user id. Failed with 0
        // waiters: the state is not Cargado, so the PIN is still asked for. Loaded with 3: the PIN
        // is asked for as well.
        const bool sinMozos = m_mesas && m_mesas->mozos().isEmpty() &&
                              m_mesas->mozosEstado() == MesasViewModel::MozosEstado::Cargado;
        if (!sinMozos) {
            const QString subtitulo = QStringLiteral("Ingrese su PIN para abrir ") + m_mesa.numero;
            // Without a waiter the opening stops here and nothing has been sent. With one, m_mozo
            // is kept, so a retry after a failed request does not ask for the PIN again.
            const std::optional<MozoModel> mozo =
                co_await PinAuthDialog::show(this, m_mesas, m_auth, kTituloPin, subtitulo, std::nullopt);
            if (!self || isDone() || !mozo)
                co_return;
            m_mozo = mozo;
            refresh();
        }
    }
    // Tested again because the view model may have been destroyed during the waits above.
    if (!m_mesas)
        co_return;
    m_busy = true;
    refresh();
    // Blank entries count as not given: "   " trims to an empty string and is sent as nullopt,
    // while " Ana " is sent as "Ana".
    const QString cliente = m_cliente->text().trimmed();
    const QString notas = m_notas->text().trimmed();
    std::optional<QString> nombreCliente;
    if (!cliente.isEmpty())
        nombreCliente = cliente;
    std::optional<QString> notasOpt;
    if (!notas.isEmpty())
        notasOpt = notas;
    std::optional<qint64> userId;
    if (m_mozo)
        userId = m_mozo->id;
    const qint64 comensales = m_comensales;
    const qint64 mesaId = m_mesa.id;
    MesasViewModel* vm = m_mesas;
    const bool ok =
        co_await vm->abrirComanda(comensales, mesaId, nombreCliente, notasOpt, sucursalId, userId);
    if (!self || isDone())
        co_return;
    // Cleared on success and failure alike, before the result is looked at, so a failed attempt
    // leaves the button ready for another.
    m_busy = false;
    refresh();
    if (ok) {
        // Closing may destroy the dialog, so self is tested once more before the signal is emitted
        // from it.
        done(true);
        if (self)
            emit mesaAbierta();
        co_return;
    }
    // Falls back to a general message when the view model holds no error or an empty one. The
    // dialog stays open with everything the user entered.
    const QString error = m_mesas && m_mesas->error() && !m_mesas->error()->isEmpty()
                              ? *m_mesas->error()
                              : QStringLiteral("Error al abrir mesa");
    if (m_snacks) {
        SnackBar snack;
        snack.text = error;
        snack.background = Theme::RedDark;
        m_snacks->show(snack);
    }
}

} // namespace orvia
