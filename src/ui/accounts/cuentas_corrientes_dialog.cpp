/*
 * Builds the dialog that lists customer credit accounts and keeps it in step with its controller.
 * The constructor lays out heading, figures, filters and card list, then connects the controller's
 * changed signal to refresh(), which rewrites figures, chips and cards from the controller's
 * state. Taps and typed text go the other way, as calls on the controller. When an action needs a
 * further dialog, the controller can ask for it through the view interface, pedirAbono() and
 * pedirNuevaCuenta(). The first load waits until the dialog has been shown, and the destructor
 * takes the view away from the controller.
 */
#include "ui/accounts/cuentas_corrientes_dialog.h"

#include "core/utils/app_formatters.h"
#include "ui/accounts/abono_dialog.h"
#include "ui/accounts/cuentas_palette.h"
#include "ui/common/back_office_icons.h"
#include "ui/common/back_office_widgets.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/accounts/nuevo_cliente_rapido_controller.h"
#include "viewmodels/auth/auth_view_model.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// Background of the avatar and the kind badge on company cards; the other cards use Violet100 in
// both places.
const QColor kEmpresaBlueSoft = Theme::Blue100;

// A figure over all loaded accounts.
QWidget* figureBox(const QString& title, const QString& name, const QColor& valueColor, QLabel** value,
                   QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(name + QStringLiteral("Box"));
    // QLabel derives from QFrame, so a plain QFrame rule would also draw this border around the
    // two labels inside. The id selector limits it to the box, which is why the object name is set
    // first: "deudaTotalValue" gives QFrame#deudaTotalValueBox.
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
            .arg(box->objectName(), Theme::rgba(cuentas_palette::kFieldBg), Theme::rgba(Theme::Slate200)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(4);
    col->addWidget(backoffice::label(title, 12, QFont::Bold, Theme::Slate500, box));
    *value = backoffice::label(QString(), 24, QFont::Black, valueColor, box);
    (*value)->setObjectName(name);
    // The value label starts empty and goes back to the caller through the pointer, so refresh()
    // can fill it later. The box owns it, and the caller must not delete it.
    col->addWidget(*value);
    return box;
}

// Whole amounts typed with the numeric keyboard; the reader decides what they mean.
void selectAllOnTap(QObject* watched, QEvent* event, QLineEdit* field) {
    // The filter sees the release before the field does, and the field's own handling could still
    // change the selection. The zero timer puts selectAll() after it. Using the field as context
    // drops the call if the field is destroyed first.
    if (watched == field && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, field, [field] { field->selectAll(); });
}

// The account's name, kind, identity and workers, on a card.
QVBoxLayout* cuentaInfoColumn(QWidget* w, const CuentaCard& c, const QString& nombre, const QColor& accent) {
    // This layout has no parent until card() adds it to its row.
    auto* info = new QVBoxLayout;
    info->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto* name = backoffice::label(nombre, 16, QFont::Bold, Theme::Navy, w);
    name->setObjectName(QStringLiteral("cuentaNombre"));
    nameRow->addWidget(name);
    auto* badge = backoffice::label(c.tipoBadge, 11, QFont::Bold, accent, w);
    badge->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
            .arg(Theme::rgba(accent), Theme::rgba(c.empresa ? kEmpresaBlueSoft : Theme::Violet100)));
    nameRow->addWidget(badge);
    nameRow->addStretch(1);
    info->addLayout(nameRow);
    auto* identidad = backoffice::label(c.identidad, 13, QFont::Normal, Theme::Slate500, w);
    identidad->setObjectName(QStringLiteral("cuentaIdentidad"));
    info->addWidget(identidad);
    // With no workers the third line is left out, so the card has no blank row under the identity.
    if (!c.trabajadores.isEmpty()) {
        auto* t = backoffice::label(c.trabajadores, 12, QFont::DemiBold, Theme::Blue600, w);
        t->setObjectName(QStringLiteral("cuentaTrabajadores"));
        info->addWidget(t);
    }
    return info;
}

} // namespace

// --- Accounts dialog -------------------------------------------------------------------------

CuentasCorrientesDialog::CuentasCorrientesDialog(Shell& shell, QWidget* parent)
    : ModalDialog(parent), m_shell(shell),
      m_ctrl(new CuentasCorrientesController(CuentasContext{&shell.cuentas(), &shell.authViewModel(),
                                                            &shell.turnoViewModel(), &shell.printer(),
                                                            &shell.posViewModel()},
                                             this)) {
    // m_shell is a reference and the controller's context points at objects the shell hands out,
    // so the shell has to outlive this dialog.
    setObjectName(QStringLiteral("cuentasCorrientesDialog"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);

    QHBoxLayout* header = backoffice::heading(
        backOfficeIcon(BackOfficeIcon::Accounts, Theme::Violet600, 36).pixmap(36, 36),
        QStringLiteral("CUENTAS CORRIENTES & FIADOS"), QStringLiteral("cuentasTitle"),
        QStringLiteral("Control de clientes en crédito / fiado, empresas y registro de abonos"), this);
    auto* nuevo = new QPushButton(QStringLiteral("NUEVO CLIENTE / FIADO"), this);
    nuevo->setObjectName(QStringLiteral("nuevoClienteButton"));
    nuevo->setMinimumHeight(Theme::MinTouch);
    nuevo->setFont(Theme::textFont(14, QFont::Bold));
    // The padding rule comes after the shared style because, between style sheet rules of equal
    // weight, the later one wins.
    nuevo->setStyleSheet(Theme::filledButtonStyle(Theme::Violet600, Theme::White, 12) +
                         QStringLiteral("QPushButton { padding: 0 18px; }"));
    header->addWidget(nuevo, 0, Qt::AlignVCenter);
    auto* close = backoffice::iconButton(backOfficeIcon(BackOfficeIcon::Close, Theme::Slate500, 24),
                                         QStringLiteral("Cerrar"), QStringLiteral("cuentasCloseButton"),
                                         Theme::White, this, 44);
    header->addWidget(close, 0, Qt::AlignVCenter);
    col->addLayout(header);

    // These two calls create the value labels, the search field and the chips. They have to run
    // before the connections and the refresh() below, which use those pointers.
    buildFigures(col);
    buildFilters(col);

    // The placeholder is handed to the card list, and rebuildCards() tells that list through
    // reset() whether there are accounts to show.
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("cuentasEmpty"));
    auto* emptyCol = new QVBoxLayout(empty);
    auto* emptyIcon = new PlainLabel(empty);
    emptyIcon->setPixmap(backOfficeIcon(BackOfficeIcon::PersonOff, Theme::Slate400, 56).pixmap(56, 56));
    emptyCol->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyCol->addWidget(backoffice::label(QStringLiteral("No se encontraron cuentas"), 16, QFont::DemiBold,
                                          Theme::Slate500, empty),
                        0, Qt::AlignHCenter);
    m_cards = new backoffice::CardList(QStringLiteral("cuentas"), Theme::Violet600, 10, empty, this);
    col->addWidget(m_cards, 1);

    // From here the controller can ask this object for the payment and new account dialogs.
    m_ctrl->setView(this);
    connect(m_ctrl, &CuentasCorrientesController::changed, this, &CuentasCorrientesDialog::refresh);
    connect(m_ctrl, &CuentasCorrientesController::notified, this,
            [this](const Notice& n) { backoffice::showNotice(this, n); });
    connect(m_search, &QLineEdit::textChanged, m_ctrl, &CuentasCorrientesController::setSearch);
    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
    connect(nuevo, &QPushButton::clicked, this, [this] {
        // A QCoro task starts at once and runs on after its Task object is dropped, so the click
        // handler returns without waiting for the form.
        auto run = m_ctrl->crearNuevoCliente();
        Q_UNUSED(run);
    });
    tellWhenGone(m_ctrl);
    // Fills the labels and checks the active chip from the controller's starting state, before
    // anything has been loaded.
    refresh();
}

void CuentasCorrientesDialog::buildFigures(QVBoxLayout* col) {
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    // Each figureBox() call stores its label in the member passed by address, which refresh()
    // later writes to. The equal stretch factors share the spare width evenly among the three
    // boxes.
    figures->addWidget(figureBox(QStringLiteral("TOTAL CUENTAS"), QStringLiteral("totalCuentasValue"),
                                 Theme::Navy, &m_total, this),
                       1);
    figures->addWidget(figureBox(QStringLiteral("CLIENTES CON DEUDA"),
                                 QStringLiteral("clientesConDeudaValue"), Theme::Navy, &m_deudores, this),
                       1);
    figures->addWidget(figureBox(QStringLiteral("DEUDA TOTAL ACUMULADA"), QStringLiteral("deudaTotalValue"),
                                 cuentas_palette::kDebtRed, &m_deuda, this),
                       1);
    col->addLayout(figures);
}

void CuentasCorrientesDialog::buildFilters(QVBoxLayout* col) {
    auto* filters = new QHBoxLayout;
    filters->setSpacing(8);
    m_search = backoffice::searchField(QStringLiteral("Buscar por nombre, RUT o teléfono..."),
                                       QStringLiteral("cuentasSearchField"), this);
    m_search->setClearButtonEnabled(true);
    // Lets eventFilter() see taps on the field, so that a tap selects the old search text and
    // typing replaces it.
    m_search->installEventFilter(this);
    filters->addWidget(m_search, 1);
    // Each pair holds the text on the chip and the value the controller filters by. The value also
    // ends the chip's object name.
    const QList<std::pair<QString, QString>> chips = {
        {QStringLiteral("Todos"), CuentasCorrientesController::kTodos},
        {QStringLiteral("Solo Deudores"), CuentasCorrientesController::kDeudores},
        {QStringLiteral("Particulares"), CuentasCorrientesController::kParticular},
        {QStringLiteral("Empresas"), CuentasCorrientesController::kEmpresa}};
    for (const auto& [text, value] : chips) {
        QPushButton* b = backoffice::chip(text, QStringLiteral("filtro_") + value, Theme::Violet600, this);
        // refresh() compares this property with the controller's filtro() to find the chip to
        // check, so it must hold the same value that the click handler sends.
        b->setProperty("filtro", value);
        // The value is captured by copy, since the chips list is local and gone by the time of a
        // tap.
        connect(b, &QPushButton::clicked, this, [this, value] { m_ctrl->setFiltro(value); });
        m_filtros.append(b);
        filters->addWidget(b);
    }
    col->addLayout(filters);
}

CuentasCorrientesDialog::~CuentasCorrientesDialog() {
    // The controller is told that the screen is gone and then loses its view pointer, so work
    // still under way can't ask a half-destroyed dialog for another form.
    m_ctrl->screenGone();
    m_ctrl->setView(nullptr);
}

QCoro::Task<bool> CuentasCorrientesDialog::pedirAbono(CuentaCorrienteModel cuenta,
                                                      std::function<void()> trasCerrar) {
    // Both arguments are moved on, so the payment dialog's coroutine has its own account and
    // callback while this one is suspended.
    co_return co_await AbonoDialog::show(this, m_ctrl->context(), std::move(cuenta), std::move(trasCerrar));
}

QCoro::Task<std::optional<CuentaCorrienteModel>> CuentasCorrientesDialog::pedirNuevaCuenta() {
    // The new account is created for the controller's branch, and the origin value tells the quick
    // form which screen asked. An empty optional is passed on as it comes.
    co_return co_await m_shell.newQuickAccount(this, m_ctrl->sucursalId(),
                                               NuevoClienteRapidoOrigen::CuentasCorrientes);
}

ModalOptions CuentasCorrientesDialog::modalOptions() {
    ModalOptions o = ModalOptions::dialog(true);
    // Caps the height at nine tenths of what is available: with 800 px, the 760 px from sizeHint()
    // come down to 720.
    o.maxHeightFraction = 0.9;
    return o;
}

void CuentasCorrientesDialog::open(Shell& shell) {
    // No pointer is kept here; the dialog is created without a parent and handed over to the modal
    // host.
    shell.navigator().modalHost()->open(new CuentasCorrientesDialog(shell), modalOptions());
}

QSize CuentasCorrientesDialog::sizeHint() const {
    return {1040, 760};
}

void CuentasCorrientesDialog::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // A widget gets a show event each time it appears again, and the automatic load belongs to the
    // first one.
    if (m_loadedOnce)
        return;
    // Set before the timer is queued, so a second show event that comes before the load has
    // started doesn't queue another.
    m_loadedOnce = true;
    // After the first frame: the dialog shows its progress ring while the list comes.
    QTimer::singleShot(0, this, [this] {
        // The timer has the dialog as its context, so nothing is loaded if the dialog is destroyed
        // before it fires.
        auto run = m_ctrl->cargarCuentas();
        Q_UNUSED(run);
    });
}

bool CuentasCorrientesDialog::eventFilter(QObject* watched, QEvent* event) {
    selectAllOnTap(watched, event, m_search);
    return ModalDialog::eventFilter(watched, event);
}

void CuentasCorrientesDialog::refresh() {
    // The count uses the full list, while the cards use cuentasFiltradas(): with 40 accounts and a
    // search that matches 3, this shows 40 above three cards.
    m_total->setText(QString::number(m_ctrl->cuentas().size()));
    m_deudores->setText(QString::number(m_ctrl->cantidadDeudores()));
    m_deuda->setText(AppFormatters::formatCurrency(m_ctrl->totalDeudaAcumulada()));
    // The checked state follows the controller's filter and not the tap itself. setChecked()
    // doesn't emit clicked(), so this can't lead back into setFiltro().
    for (QPushButton* b : m_filtros)
        b->setChecked(b->property("filtro").toString() == m_ctrl->filtro());
    // The callback carries no data: rebuildCards() reads the controller when it runs, so it shows
    // the state of that moment.
    m_cards->rebuildSoon([this] { rebuildCards(); });
}

void CuentasCorrientesDialog::rebuildCards() {
    // While loading, the list is taken as empty even if the controller still holds accounts, so a
    // reload adds no old cards. reset() gets (true, true) then and (false, true) for a search
    // without matches, which keeps the two cases apart.
    const bool loading = m_ctrl->isLoading();
    const QList<CuentaCorrienteModel> cuentas =
        loading ? QList<CuentaCorrienteModel>() : m_ctrl->cuentasFiltradas();
    m_cards->reset(loading, cuentas.isEmpty());
    for (const CuentaCorrienteModel& c : cuentas)
        m_cards->add(card(c));
}

QWidget* CuentasCorrientesDialog::card(const CuentaCorrienteModel& cuenta) {
    // The controller prepares the texts and the two flags, empresa and conDeuda; the colours,
    // icons and button state below follow from those flags.
    const CuentaCard c = CuentasCorrientesController::cardOf(cuenta);
    auto* w = new QFrame(m_cards->content());
    w->setObjectName(QStringLiteral("cuentaCard_%1").arg(cuenta.id));
    // An account with id 7 that has debt gets the rule QFrame#cuentaCard_7 with a 2px border in
    // kDebtBorder; without debt it is 1px in Slate200. The id keeps the border off the labels
    // inside.
    w->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: white; border: %2px solid %3; border-radius: 14px; }")
            .arg(w->objectName())
            .arg(c.conDeuda ? 2 : 1)
            .arg(Theme::rgba(c.conDeuda ? cuentas_palette::kDebtBorder : Theme::Slate200)));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);

    const QColor accent = c.empresa ? Theme::Blue600 : Theme::Violet600;
    auto* avatar = new PlainLabel(w);
    avatar->setFixedSize(48, 48);
    avatar->setAlignment(Qt::AlignCenter);
    // A radius of 24 is half the fixed side of 48, which makes the background a circle.
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;")
                              .arg(Theme::rgba(c.empresa ? kEmpresaBlueSoft : Theme::Violet100)));
    avatar->setPixmap(
        backOfficeIcon(c.empresa ? BackOfficeIcon::Building : BackOfficeIcon::Person, accent, 26)
            .pixmap(26, 26));
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    // The stretch of 1 gives this column the spare width and pushes limit, debt and button to the
    // right edge.
    row->addLayout(cuentaInfoColumn(w, c, cuenta.nombre, accent), 1);

    auto* limite = new QVBoxLayout;
    limite->setSpacing(2);
    limite->addWidget(
        backoffice::label(QStringLiteral("LÍMITE / CUPO"), 11, QFont::Bold, Theme::Slate400, w));
    auto* lim = backoffice::label(c.limite, 15, QFont::Bold, Theme::Navy, w);
    lim->setObjectName(QStringLiteral("cuentaLimite"));
    limite->addWidget(lim);
    auto* disp = backoffice::label(c.disponible, 12, QFont::DemiBold, cuentas_palette::kOkGreen, w);
    disp->setObjectName(QStringLiteral("cuentaDisponible"));
    limite->addWidget(disp);
    row->addLayout(limite);
    row->addSpacing(10);

    auto* deuda = new QVBoxLayout;
    deuda->setSpacing(2);
    deuda->addWidget(backoffice::label(QStringLiteral("DEUDA ACTUAL"), 11, QFont::Bold, Theme::Slate400, w));
    auto* monto = backoffice::label(c.deuda, 18, QFont::Black,
                                    c.conDeuda ? cuentas_palette::kDebtRed : cuentas_palette::kOkGreen, w);
    monto->setObjectName(QStringLiteral("cuentaDeuda"));
    deuda->addWidget(monto);
    row->addLayout(deuda);
    row->addSpacing(10);

    auto* abonar = new QPushButton(QStringLiteral("ABONAR"), w);
    abonar->setObjectName(QStringLiteral("abonarButton_%1").arg(cuenta.id));
    abonar->setMinimumSize(120, Theme::MinTouch);
    abonar->setFont(Theme::textFont(14, QFont::Bold));
    abonar->setIcon(backOfficeIcon(BackOfficeIcon::Payment, Theme::White, 20));
    abonar->setStyleSheet(Theme::filledButtonStyle(cuentas_palette::kOkGreen, Theme::White, 12));
    // Without debt the button stays in place but disabled, so the columns line up from card to
    // card.
    abonar->setEnabled(c.conDeuda);
    // The account is captured by copy because the reference points into a list local to
    // rebuildCards(). The payment therefore starts from the account as it was when the card was
    // built.
    connect(abonar, &QPushButton::clicked, this, [this, cuenta] {
        auto run = m_ctrl->registrarAbono(cuenta);
        Q_UNUSED(run);
    });
    row->addWidget(abonar, 0, Qt::AlignVCenter);
    return w;
}

} // namespace orvia
