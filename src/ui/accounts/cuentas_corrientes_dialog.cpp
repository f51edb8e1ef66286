#include "ui/accounts/cuentas_corrientes_dialog.h"

#include "core/utils/app_formatters.h"
#include "ui/common/back_office_icons.h"
#include "ui/common/back_office_widgets.h"
#include "ui/common/form_widgets.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/checkout/nuevo_cliente_rapido_controller.h"
#include "viewmodels/common/shell.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

const QColor kEmpresaBlueSoft = Theme::Blue100;
const QColor kDebtRed = Theme::Red600;
const QColor kDebtBorder = Theme::Red300;
const QColor kOkGreen = Theme::BrightGreen;
const QColor kFieldBg = Theme::Slate50;
constexpr int kAbonoWidth = 480;

// A figure over all loaded accounts.
QWidget* figureBox(const QString& title, const QString& name, const QColor& valueColor, QLabel** value,
                   QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(name + QStringLiteral("Box"));
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
            .arg(box->objectName(), Theme::rgba(kFieldBg), Theme::rgba(Theme::Slate200)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(4);
    col->addWidget(backoffice::label(title, 12, QFont::Bold, Theme::Slate500, box));
    *value = backoffice::label(QString(), 24, QFont::Black, valueColor, box);
    (*value)->setObjectName(name);
    col->addWidget(*value);
    return box;
}

// Whole amounts typed with the numeric keyboard; the reader decides what they mean.
void selectAllOnTap(QObject* watched, QEvent* event, QLineEdit* field) {
    if (watched == field && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, field, [field] { field->selectAll(); });
}

// The account's name, kind, identity and workers, on a card.
QVBoxLayout* cuentaInfoColumn(QWidget* w, const CuentaCard& c, const QString& nombre, const QColor& accent) {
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
    nuevo->setStyleSheet(Theme::filledButtonStyle(Theme::Violet600, Theme::White, 12) +
                         QStringLiteral("QPushButton { padding: 0 18px; }"));
    header->addWidget(nuevo, 0, Qt::AlignVCenter);
    auto* close = backoffice::iconButton(backOfficeIcon(BackOfficeIcon::Close, Theme::Slate500, 24),
                                         QStringLiteral("Cerrar"), QStringLiteral("cuentasCloseButton"),
                                         Theme::White, this, 44);
    header->addWidget(close, 0, Qt::AlignVCenter);
    col->addLayout(header);

    buildFigures(col);
    buildFilters(col);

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

    m_ctrl->pedirAbono = [this](CuentaCorrienteModel cuenta,
                                std::function<void()> trasCerrar) -> QCoro::Task<bool> {
        co_return co_await AbonoDialog::show(this, m_ctrl->context(), std::move(cuenta),
                                             std::move(trasCerrar));
    };
    m_ctrl->pedirNuevaCuenta = [this]() -> QCoro::Task<std::optional<CuentaCorrienteModel>> {
        co_return co_await m_shell.newQuickAccount(this, m_ctrl->sucursalId(),
                                                   NuevoClienteRapidoOrigen::CuentasCorrientes);
    };
    connect(m_ctrl, &CuentasCorrientesController::changed, this, &CuentasCorrientesDialog::refresh);
    connect(m_ctrl, &CuentasCorrientesController::notified, this,
            [this](const Notice& n) { backoffice::showNotice(this, n); });
    connect(m_search, &QLineEdit::textChanged, m_ctrl, &CuentasCorrientesController::setSearch);
    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
    connect(nuevo, &QPushButton::clicked, this, [this] {
        auto run = m_ctrl->crearNuevoCliente();
        Q_UNUSED(run);
    });
    connect(this, &ModalDialog::finished, m_ctrl, &CuentasCorrientesController::close);
    refresh();
}

void CuentasCorrientesDialog::buildFigures(QVBoxLayout* col) {
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    figures->addWidget(figureBox(QStringLiteral("TOTAL CUENTAS"), QStringLiteral("totalCuentasValue"),
                                 Theme::Navy, &m_total, this),
                       1);
    figures->addWidget(figureBox(QStringLiteral("CLIENTES CON DEUDA"),
                                 QStringLiteral("clientesConDeudaValue"), Theme::Navy, &m_deudores, this),
                       1);
    figures->addWidget(figureBox(QStringLiteral("DEUDA TOTAL ACUMULADA"), QStringLiteral("deudaTotalValue"),
                                 kDebtRed, &m_deuda, this),
                       1);
    col->addLayout(figures);
}

void CuentasCorrientesDialog::buildFilters(QVBoxLayout* col) {
    auto* filters = new QHBoxLayout;
    filters->setSpacing(8);
    m_search = backoffice::searchField(QStringLiteral("Buscar por nombre, RUT o teléfono..."),
                                       QStringLiteral("cuentasSearchField"), this);
    m_search->setClearButtonEnabled(true);
    m_search->installEventFilter(this);
    filters->addWidget(m_search, 1);
    const QList<std::pair<QString, QString>> chips = {
        {QStringLiteral("Todos"), CuentasCorrientesController::kTodos},
        {QStringLiteral("Solo Deudores"), CuentasCorrientesController::kDeudores},
        {QStringLiteral("Particulares"), CuentasCorrientesController::kParticular},
        {QStringLiteral("Empresas"), CuentasCorrientesController::kEmpresa}};
    for (const auto& [text, value] : chips) {
        QPushButton* b = backoffice::chip(text, QStringLiteral("filtro_") + value, Theme::Violet600, this);
        b->setProperty("filtro", value);
        connect(b, &QPushButton::clicked, this, [this, value] { m_ctrl->setFiltro(value); });
        m_filtros.append(b);
        filters->addWidget(b);
    }
    col->addLayout(filters);
}

CuentasCorrientesDialog::~CuentasCorrientesDialog() {
    m_ctrl->close();
}

ModalOptions CuentasCorrientesDialog::modalOptions() {
    ModalOptions o = ModalOptions::dialog(true);
    o.maxHeightFraction = 0.9;
    return o;
}

void CuentasCorrientesDialog::open(Shell& shell) {
    shell.navigator().modalHost()->open(new CuentasCorrientesDialog(shell), modalOptions());
}

QSize CuentasCorrientesDialog::sizeHint() const {
    return {1040, 760};
}

void CuentasCorrientesDialog::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    // After the first frame: the dialog shows its progress ring while the list comes.
    QTimer::singleShot(0, this, [this] {
        auto run = m_ctrl->cargarCuentas();
        Q_UNUSED(run);
    });
}

bool CuentasCorrientesDialog::eventFilter(QObject* watched, QEvent* event) {
    selectAllOnTap(watched, event, m_search);
    return ModalDialog::eventFilter(watched, event);
}

void CuentasCorrientesDialog::refresh() {
    m_total->setText(QString::number(m_ctrl->cuentas().size()));
    m_deudores->setText(QString::number(m_ctrl->cantidadDeudores()));
    m_deuda->setText(AppFormatters::formatCurrency(m_ctrl->totalDeudaAcumulada()));
    for (QPushButton* b : m_filtros)
        b->setChecked(b->property("filtro").toString() == m_ctrl->filtro());
    m_cards->rebuildSoon([this] { rebuildCards(); });
}

void CuentasCorrientesDialog::rebuildCards() {
    const bool loading = m_ctrl->isLoading();
    const QList<CuentaCorrienteModel> cuentas =
        loading ? QList<CuentaCorrienteModel>() : m_ctrl->cuentasFiltradas();
    m_cards->reset(loading, cuentas.isEmpty());
    for (const CuentaCorrienteModel& c : cuentas)
        m_cards->add(card(c));
}

QWidget* CuentasCorrientesDialog::card(const CuentaCorrienteModel& cuenta) {
    const CuentaCard c = CuentasCorrientesController::cardOf(cuenta);
    auto* w = new QFrame(m_cards->content());
    w->setObjectName(QStringLiteral("cuentaCard_%1").arg(cuenta.id));
    w->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: white; border: %2px solid %3; border-radius: 14px; }")
            .arg(w->objectName())
            .arg(c.conDeuda ? 2 : 1)
            .arg(Theme::rgba(c.conDeuda ? kDebtBorder : Theme::Slate200)));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);

    const QColor accent = c.empresa ? Theme::Blue600 : Theme::Violet600;
    auto* avatar = new PlainLabel(w);
    avatar->setFixedSize(48, 48);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;")
                              .arg(Theme::rgba(c.empresa ? kEmpresaBlueSoft : Theme::Violet100)));
    avatar->setPixmap(
        backOfficeIcon(c.empresa ? BackOfficeIcon::Building : BackOfficeIcon::Person, accent, 26)
            .pixmap(26, 26));
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    row->addLayout(cuentaInfoColumn(w, c, cuenta.nombre, accent), 1);

    auto* limite = new QVBoxLayout;
    limite->setSpacing(2);
    limite->addWidget(
        backoffice::label(QStringLiteral("LÍMITE / CUPO"), 11, QFont::Bold, Theme::Slate400, w));
    auto* lim = backoffice::label(c.limite, 15, QFont::Bold, Theme::Navy, w);
    lim->setObjectName(QStringLiteral("cuentaLimite"));
    limite->addWidget(lim);
    auto* disp = backoffice::label(c.disponible, 12, QFont::DemiBold, kOkGreen, w);
    disp->setObjectName(QStringLiteral("cuentaDisponible"));
    limite->addWidget(disp);
    row->addLayout(limite);
    row->addSpacing(10);

    auto* deuda = new QVBoxLayout;
    deuda->setSpacing(2);
    deuda->addWidget(backoffice::label(QStringLiteral("DEUDA ACTUAL"), 11, QFont::Bold, Theme::Slate400, w));
    auto* monto = backoffice::label(c.deuda, 18, QFont::Black, c.conDeuda ? kDebtRed : kOkGreen, w);
    monto->setObjectName(QStringLiteral("cuentaDeuda"));
    deuda->addWidget(monto);
    row->addLayout(deuda);
    row->addSpacing(10);

    auto* abonar = new QPushButton(QStringLiteral("ABONAR"), w);
    abonar->setObjectName(QStringLiteral("abonarButton_%1").arg(cuenta.id));
    abonar->setMinimumSize(120, Theme::MinTouch);
    abonar->setFont(Theme::textFont(14, QFont::Bold));
    abonar->setIcon(backOfficeIcon(BackOfficeIcon::Payment, Theme::White, 20));
    abonar->setStyleSheet(Theme::filledButtonStyle(kOkGreen, Theme::White, 12));
    abonar->setEnabled(c.conDeuda);
    connect(abonar, &QPushButton::clicked, this, [this, cuenta] {
        auto run = m_ctrl->registrarAbono(cuenta);
        Q_UNUSED(run);
    });
    row->addWidget(abonar, 0, Qt::AlignVCenter);
    return w;
}

// --- Payment dialog --------------------------------------------------------------------------

AbonoDialog::AbonoDialog(CuentasContext context, CuentaCorrienteModel cuenta, QWidget* parent)
    : ModalDialog(parent), m_ctrl(new AbonoController(context, std::move(cuenta), this)) {
    setObjectName(QStringLiteral("abonoDialog"));
    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(12);

    buildHead(col);
    buildMonto(col);
    buildMedios(col);
    buildFooter(col);

    m_scroll = new ScrollingContent(this, m_content);
    setFixedWidth(kAbonoWidth);

    connect(m_monto, &QLineEdit::textChanged, this, [this](const QString& s) {
        m_ctrl->monto = s;
        refresh();
    });
    connect(m_nota, &QLineEdit::textChanged, this, [this](const QString& s) { m_ctrl->nota = s; });
    connect(m_imprimir, &QCheckBox::toggled, this, [this](bool on) { m_ctrl->imprimir = on; });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_ctrl->isSubmitting())
            dismiss();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        auto run = _confirmar();
        Q_UNUSED(run);
    });
    connect(m_ctrl, &AbonoController::changed, this, &AbonoDialog::refresh);
    connect(this, &ModalDialog::finished, m_ctrl, &AbonoController::close);
    refresh();
}

void AbonoDialog::buildHead(QVBoxLayout* col) {
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new PlainLabel(m_content);
    icon->setPixmap(backOfficeIcon(BackOfficeIcon::Payment, kOkGreen, 30).pixmap(30, 30));
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(backoffice::label(QStringLiteral("Registrar Abono a Cuenta"), 19, QFont::Bold,
                                        Theme::Navy, m_content));
    auto* nombre =
        backoffice::label(m_ctrl->cuenta().nombre, 14, QFont::DemiBold, Theme::Slate500, m_content);
    nombre->setObjectName(QStringLiteral("abonoCuentaNombre"));
    titles->addWidget(nombre);
    titleRow->addLayout(titles, 1);
    col->addLayout(titleRow);

    auto* deuda = new QFrame(m_content);
    deuda->setObjectName(QStringLiteral("abonoDeudaBox"));
    deuda->setStyleSheet(QStringLiteral("QFrame#abonoDeudaBox { background: %1; border: 1px solid %2;"
                                        " border-radius: 12px; }")
                             .arg(Theme::rgba(Theme::Red50), Theme::rgba(kDebtBorder)));
    auto* deudaRow = new QHBoxLayout(deuda);
    deudaRow->setContentsMargins(14, 10, 14, 10);
    deudaRow->addWidget(
        backoffice::label(QStringLiteral("Deuda Actual:"), 14, QFont::DemiBold, kDebtRed, deuda));
    deudaRow->addStretch(1);
    auto* deudaValue =
        backoffice::label(AppFormatters::formatCurrency(m_ctrl->deuda()), 18, QFont::Black, kDebtRed, deuda);
    deudaValue->setObjectName(QStringLiteral("abonoDeudaValue"));
    deudaRow->addWidget(deudaValue);
    col->addWidget(deuda);
}

void AbonoDialog::buildMonto(QVBoxLayout* col) {
    col->addWidget(backoffice::label(QStringLiteral("Monto a Abonar ($)"), 13, QFont::DemiBold,
                                     Theme::Slate800, m_content));
    auto* montoFrame = new QFrame(m_content);
    montoFrame->setObjectName(QStringLiteral("abonoMontoFrame"));
    montoFrame->setFixedHeight(52);
    montoFrame->setStyleSheet(
        QStringLiteral("QFrame#abonoMontoFrame { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }"
                       "QLineEdit { background: transparent; border: none; padding: 0;"
                       " color: %3; }")
            .arg(Theme::rgba(kFieldBg), Theme::rgba(Theme::Slate200), Theme::rgba(Theme::Navy)));
    auto* montoRow = new QHBoxLayout(montoFrame);
    montoRow->setContentsMargins(14, 0, 14, 0);
    montoRow->setSpacing(0);
    auto* prefix = backoffice::label(QStringLiteral("$ "), 17, QFont::DemiBold, Theme::Slate500, montoFrame);
    montoRow->addWidget(prefix);
    m_monto = new QLineEdit(montoFrame);
    m_monto->setObjectName(QStringLiteral("abonoMontoField"));
    m_monto->setPlaceholderText(m_ctrl->deudaEntera());
    m_monto->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_monto->setFont(Theme::textFont(17, QFont::Bold));
    m_monto->installEventFilter(this);
    montoRow->addWidget(m_monto, 1);
    col->addWidget(montoFrame);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    int i = 0;
    for (const AbonoController::Chip& c : m_ctrl->chips()) {
        QPushButton* b =
            backoffice::chip(c.label, QStringLiteral("abonoChip_%1").arg(i++), kOkGreen, m_content);
        b->setCheckable(false);
        const QString value = c.value;
        connect(b, &QPushButton::clicked, this, [this, value] { m_monto->setText(value); });
        chips->addWidget(b);
    }
    chips->addStretch(1);
    col->addLayout(chips);
}

void AbonoDialog::buildMedios(QVBoxLayout* col) {
    col->addWidget(backoffice::label(QStringLiteral("Medio de Pago del Abono:"), 13, QFont::DemiBold,
                                     Theme::Slate800, m_content));
    auto* medios = new QHBoxLayout;
    medios->setSpacing(8);
    const QList<std::pair<QString, MedioPago>> opciones = {
        {QStringLiteral("Efectivo"), MedioPago::Efectivo},
        {QStringLiteral("Tarjeta"), MedioPago::Tarjeta},
        {QStringLiteral("Transf."), MedioPago::Transferencia}};
    for (const auto& [text, medio] : opciones) {
        QPushButton* b = backoffice::chip(text, QStringLiteral("abonoMedio%1").arg(codigoDe(medio)),
                                          Theme::Navy, m_content);
        b->setProperty("medio", codigoDe(medio));
        connect(b, &QPushButton::clicked, this, [this, medio] {
            m_ctrl->medio = medio;
            refresh();
        });
        m_medios.append(b);
        medios->addWidget(b);
    }
    medios->addStretch(1);
    col->addLayout(medios);
}

void AbonoDialog::buildFooter(QVBoxLayout* col) {
    col->addWidget(backoffice::label(QStringLiteral("Observación / Nota (Opcional)"), 13, QFont::DemiBold,
                                     Theme::Slate800, m_content));
    m_nota = new QLineEdit(m_content);
    m_nota->setObjectName(QStringLiteral("abonoNotaField"));
    m_nota->setStyleSheet(formFieldStyle());
    m_nota->setFixedHeight(48);
    col->addWidget(m_nota);

    m_imprimir = new QCheckBox(QStringLiteral("Imprimir Comprobante de Abono en ticket térmico"), m_content);
    m_imprimir->setObjectName(QStringLiteral("abonoImprimirSwitch"));
    m_imprimir->setFont(Theme::textFont(14, QFont::Medium));
    m_imprimir->setChecked(true);
    m_imprimir->setMinimumHeight(Theme::MinTouch - 8);
    col->addWidget(m_imprimir);

    auto* saldoRow = new QHBoxLayout;
    saldoRow->addWidget(backoffice::label(QStringLiteral("Nuevo Saldo Deudor:"), 15, QFont::DemiBold,
                                          Theme::Slate800, m_content));
    saldoRow->addStretch(1);
    m_nuevoSaldo = backoffice::label(QString(), 20, QFont::Black, kOkGreen, m_content);
    m_nuevoSaldo->setObjectName(QStringLiteral("abonoNuevoSaldo"));
    m_nuevoSaldo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_nuevoSaldo->setMinimumWidth(180);
    saldoRow->addWidget(m_nuevoSaldo);
    col->addLayout(saldoRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), m_content);
    m_cancel->setObjectName(QStringLiteral("abonoCancel"));
    Theme::styleTextButton(m_cancel, Theme::Slate500);
    buttons->addWidget(m_cancel);
    m_confirm = new QPushButton(QStringLiteral("CONFIRMAR ABONO"), m_content);
    m_confirm->setObjectName(QStringLiteral("abonoConfirm"));
    m_confirm->setMinimumHeight(Theme::MinTouch);
    m_confirm->setFont(Theme::textFont(15, QFont::Bold));
    m_confirm->setStyleSheet(Theme::filledButtonStyle(kOkGreen, Theme::White, 12) +
                             QStringLiteral("QPushButton { padding: 0 20px; }"));
    buttons->addWidget(m_confirm);
    col->addLayout(buttons);
}

AbonoDialog::~AbonoDialog() {
    m_ctrl->close();
}

QSize AbonoDialog::sizeHint() const {
    return {kAbonoWidth, m_scroll->contentHeight(kAbonoWidth)};
}

QCoro::Task<bool> AbonoDialog::show(QWidget* context, CuentasContext ctx, CuentaCorrienteModel cuenta,
                                    std::function<void()> trasCerrar) {
    ModalHost* host = ModalHost::of(context);
    if (!host)
        co_return false;
    auto* dialog = new AbonoDialog(ctx, std::move(cuenta));
    dialog->m_ctrl->alRegistrarTrasCerrar = std::move(trasCerrar);
    const std::optional<bool> r = co_await host->execFor<bool>(dialog, ModalOptions::dialog(true));
    co_return r.value_or(false);
}

bool AbonoDialog::eventFilter(QObject* watched, QEvent* event) {
    selectAllOnTap(watched, event, m_monto);
    return ModalDialog::eventFilter(watched, event);
}

QCoro::Task<> AbonoDialog::_confirmar() {
    QPointer self(this);
    const AbonoController::Outcome outcome = co_await m_ctrl->confirmar();
    if (!self || isDone())
        co_return;
    if (outcome.notice)
        backoffice::showNotice(this, *outcome.notice);
    if (outcome.kind == AbonoController::Outcome::Kind::Close)
        done(true);
}

void AbonoDialog::refresh() {
    m_nuevoSaldo->setText(AppFormatters::formatCurrency(m_ctrl->nuevoSaldo()));
    m_nuevoSaldo->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(m_ctrl->nuevoSaldoColor())));
    for (QPushButton* b : m_medios)
        b->setChecked(medioPagoDeCodigo(b->property("medio").toLongLong()) == m_ctrl->medio);
    // While the payment is on its way the dialog stays: closing it would hide whether it was taken.
    const bool enviando = m_ctrl->isSubmitting();
    m_confirm->setEnabled(!enviando);
    m_cancel->setEnabled(!enviando);
    setDismissBlocked(enviando);
}

} // namespace orvia
