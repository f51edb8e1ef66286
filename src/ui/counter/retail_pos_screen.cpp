/*
 * Builds the sales counter and runs it from creation to checkout. The constructor assembles the
 * header, the body pages and the scanner, takes up a sale left frozen for the branch, and leaves
 * the first load to the event loop. That load is a chain of coroutines started by initData, which
 * reads the grid columns, the catalogue and the shift and ends with initDataFinished. Scans and
 * function keys come in through the listener while takesKeys allows it, and charging passes
 * through abrirCheckout, which opens either the checkout or the cash shift first. The view models
 * are shared with the header and the cart, so after each await the coroutines check that the
 * screen still exists.
 */
#include "ui/counter/retail_pos_screen.h"

#include "core/utils/app_formatters.h"
#include "data/services/device_service.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "data/services/storage_service.h"
#include "ui/common/counter_icons.h"
#include "ui/common/grid_icons.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "ui/counter/barcode_scanner_listener.h"
#include "ui/counter/cart_panel.h"
#include "ui/counter/categories_sidebar.h"
#include "ui/counter/pagos_pendientes_banner.h"
#include "ui/counter/product_grid.h"
#include "ui/counter/product_grid_view.h"
#include "ui/counter/top_header_bar.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvia {

namespace {

// The closed shift's mark: a padlock in an amber box.
QIcon closedShiftIcon() {
    // The 20 px padlock sits at offset 4 so that it is centred in the 28 px box: (28 - 20) / 2 =
    // 4.
    return QIcon(paintedPixmap(28, [](QPainter& p) {
        QColor box = Theme::Amber;
        box.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(box);
        p.drawRoundedRect(QRectF(0, 0, 28, 28), 7, 7);
        counterIcon(CounterIcon::Lock, Theme::Amber700, 20).paint(&p, QRect(4, 4, 20, 20));
    }));
}

const QColor kScreenNoConfigBackground = Theme::Slate100;
const QColor kScanOk = Theme::Navy;
const QColor kScanFailed = Theme::Red900;
const QColor kScanGreen = Theme::BrightGreen;
// Floating notices keep clear of the ticket on the right.
const QMargins kScanMargins(16, 0, 380, 16);
constexpr int kShadowHeight = 6;

// The soft edge under the header. It belongs to no layout; placeShadow lays it over whatever comes
// below the header, so it takes no room from the column.
class HeaderShadow : public QWidget {
public:
    explicit HeaderShadow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("headerShadow"));
        // The strip covers the top pixels of the widgets below the header; without this it would
        // swallow the clicks meant for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // Black fades from an alpha of 60 out of 255 at the top edge to nothing at the bottom.
        g.setColorAt(0, withAlpha(Theme::Black, 60 / 255.0));
        g.setColorAt(1, withAlpha(Theme::Black, 0));
        p.fillRect(rect(), g);
    }
};

// Lays out the notice of a successful scan: icon, name over detail, and the badge. The box and its
// labels belong to the parent passed in, so the caller has nothing to delete.
QWidget* scanNotice(QWidget* parent, const QString& name, const QString& detail) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* icon = new PlainLabel(box);
    icon->setPixmap(gridIcon(GridIcon::Scanner, kScanGreen, 24).pixmap(24, 24));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new PlainLabel(box);
    title->setObjectName(QStringLiteral("scanNoticeName"));
    title->setFont(Theme::textFont(14, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The cut is measured with the label's own font metrics, so the font has to be set before this
    // line. Names wider than 420 px end in an ellipsis.
    title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, 420));
    texts->addWidget(title);
    auto* sub = new PlainLabel(detail, box);
    sub->setObjectName(QStringLiteral("scanNoticeDetail"));
    sub->setFont(Theme::textFont(12));
    sub->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Slate400)));
    texts->addWidget(sub);
    // The stretch gives the texts the spare width and so pushes the badge to the right edge.
    row->addLayout(texts, 1);
    auto* added = new PlainLabel(QStringLiteral("+1 AGREGADO"), box);
    added->setObjectName(QStringLiteral("scanNoticeBadge"));
    added->setFont(Theme::textFont(12, QFont::Bold));
    added->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 6px; padding: 4px 8px;")
                             .arg(Theme::rgba(kScanGreen)));
    row->addWidget(added, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

// The order matters here: the widgets exist before the signals that touch them are connected, the
// frozen sale is taken up before the pending payments are resumed, and the first load is queued
// last.
RetailPosScreen::RetailPosScreen(Shell& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_pos(shell.posViewModel()) {
    setObjectName(QStringLiteral("counterScreen"));
    TurnoViewModel& turno = m_shell.turnoViewModel();
    AuthViewModel& auth = m_shell.authViewModel();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_header = new TopHeaderBar(m_shell, m_pos, this);
    connect(m_header, &TopHeaderBar::refreshRequested, this, [this] { initData(); });
    connect(m_header, &TopHeaderBar::modeChanged, this, &RetailPosScreen::onModeChanged);
    // The filter lets the screen move the shadow whenever the header is moved or resized, for
    // instance when it changes height with the window.
    m_header->installEventFilter(this);
    col->addWidget(m_header);
    // Payments a session left without a sale, in red until the cashier has read them; the cloud
    // charges among them still open are cancelled with this session.
    col->addWidget(new PagosPendientesBanner(
        m_shell.payments().pendientes(), [this] { m_shell.openSalesHistory(); }, this));

    // refreshBody picks the pages by index: the spinner must be added first (0) and the counter
    // second (1). The tables screen is appended after them and picked by pointer.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("counterBody"));
    auto* loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("counterLoading"));
    auto* l = new QVBoxLayout(loading);
    l->addStretch(1);
    l->addWidget(new Spinner(loading, 40, Theme::Amber, 4), 0, Qt::AlignHCenter);
    l->addStretch(1);
    m_body->addWidget(loading);

    auto* counter = new QWidget(m_body);
    counter->setObjectName(QStringLiteral("counterLayout"));
    auto* row = new QHBoxLayout(counter);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new CategoriesSidebar(&m_pos, counter);
    m_sidebar->setImageLoader(&m_shell.pictures());
    row->addWidget(m_sidebar);
    m_grid = new ProductGrid(&m_pos, m_shell.navigator(), counter);
    m_grid->view()->cardDelegate()->setImageLoader(&m_shell.pictures());
    // This is the default of 4 until initOnce has read the stored number of columns.
    m_grid->setGridColumns(m_gridColumns);
    // The listener is created further down; the lambda reads m_scanner when the signal fires, not
    // now, so the connection can be made before it exists.
    connect(m_grid, &ProductGrid::barcodeSubmitted, this,
            [this](const QString& code) { m_scanner->processCode(code); });
    row->addWidget(m_grid, 1);
    m_cart = new CartPanel(m_pos, turno, counter);
    connect(m_cart, &CartPanel::checkoutRequested, this, [this] { abrirCheckout(); });
    connect(m_cart, &CartPanel::apartarRequested, this, [this] {
        auto t = apartarVenta();
        Q_UNUSED(t);
    });
    m_cart->setCheckoutAvailable(true);
    row->addWidget(m_cart);
    m_body->addWidget(counter);
    col->addWidget(m_body, 1);

    m_shadow = new HeaderShadow(this);

    m_scanner = new BarcodeScannerListener(this);
    // The listener asks this before it takes keys, so the rule for who owns the keyboard stays in
    // takesKeys alone.
    m_scanner->isActive = [this] { return takesKeys(); };
    connect(m_scanner, &BarcodeScannerListener::f1Pressed, this, [this] { abrirCheckout(); });
    connect(m_scanner, &BarcodeScannerListener::f4Pressed, this, [this] { m_pos.clearCart(); });
    // The cart's sale holds money or doubt: a change refused says why.
    connect(&m_pos, &PosViewModel::cambioRechazado, this, [this](const QString& motivo) {
        if (SnackBarHost* host = SnackBarHost::of(this))
            host->show(motivo, Theme::DeepOrange, 4000);
    });
    connect(m_scanner, &BarcodeScannerListener::codeScanned, this, &RetailPosScreen::processScannedBarcode);
    m_scanner->install();

    connect(&m_pos, &PosViewModel::loadingChanged, this, &RetailPosScreen::refreshBody);
    connect(&m_pos, &PosViewModel::catalogChanged, this, [this] {
        // A branch without tables (another branch chosen, or its switch turned off) shows the counter.
        if (m_mode == ModoPantalla::Mesas && m_pos.config() && !m_pos.config()->moduloMesas) {
            // Going through onModeChanged keeps the header switch, the tables screen and the
            // visible page in step. It calls refreshBody itself, hence the early return.
            onModeChanged(ModoPantalla::Retail);
            update();
            return;
        }
        refreshBody();
        // The background colour comes from the branch's configuration, which may have arrived with
        // the catalogue, so the screen is repainted.
        update();
    });
    // A catalogue (and its ticket) left from another branch is never sold from here.
    if (const std::optional<qint64> shown = m_pos.catalogSucursalId();
        shown && (!auth.selectedSucursal() || *shown != auth.selectedSucursal()->id))
        m_pos.resetForSession();
    // The counter's sale a previous run or session left in the store comes back frozen with its cart,
    // before the login settles the records its owner no longer works on.
    if (auth.selectedSucursal()) {
        // Remembering the branch keeps the sessionReset handler below from taking up the same
        // branch's sale a second time.
        m_sucursalRetomada = auth.selectedSucursal()->id;
        m_pos.retomarVenta(&m_shell.payments(), *m_sucursalRetomada);
    }
    auto reanudar = m_shell.payments().pendientes().reanudar();
    Q_UNUSED(reanudar);
    // Another cashier or branch emptied the ticket and forgot the catalogue: the new branch is loaded
    // before anything is sold from it.
    connect(&m_pos, &PosViewModel::sessionReset, this, [this] {
        // Another branch chosen from the settings: a sale left frozen there comes back with its cart.
        const AuthViewModel& auth = m_shell.authViewModel();
        // Without a signed-in user nothing is taken up. An empty m_sucursalRetomada differs from
        // every id, so the first branch chosen counts as new. With 3 remembered and branch 5
        // selected, 5 is stored and its sale taken up; a further reset still on 5 skips this and
        // just reloads.
        if (auth.user() && auth.selectedSucursal() && auth.selectedSucursal()->id != m_sucursalRetomada) {
            m_sucursalRetomada = auth.selectedSucursal()->id;
            m_pos.retomarVenta(&m_shell.payments(), *m_sucursalRetomada);
        }
        initData();
    });
    // Chooses the page for the first frame, before the queued load has begun.
    refreshBody();

    // After the first frame.
    QTimer::singleShot(0, this, [this] { initData(); });
}

// The listener's isActive calls back into this object, so it is uninstalled while the screen is
// still whole, before the base class deletes it as a child.
RetailPosScreen::~RetailPosScreen() {
    m_scanner->uninstall();
}

// Open popups such as the header's tools menu are tested apart from the modal host's dialogs,
// because a popup menu is a Qt window of its own and not one of those dialogs.
bool RetailPosScreen::takesKeys() const {
    if (m_mode != ModoPantalla::Retail || !isVisible() || QApplication::activePopupWidget())
        return false;
    const Navigator& nav = m_shell.navigator();
    return nav.isCurrent(this) && !nav.modalHost()->hasOpenDialogs();
}

void RetailPosScreen::initData() {
    // Requests made during a run collapse into one flag: three calls while one runs cause a single
    // further pass, not three.
    if (m_initRunning) {
        m_initAgain = true;
        return;
    }
    auto run = runInitData();
    Q_UNUSED(run);
}

// Repeats initOnce until no new request came in while it ran. A QCoro task starts at the call, so
// m_initRunning is already set when initData returns. If the screen is destroyed during the await,
// the coroutine ends without touching a member.
QCoro::Task<> RetailPosScreen::runInitData() {
    QPointer self(this);
    m_initRunning = true;
    do {
        // Cleared before the pass, not after it, so that a request arriving during the await
        // survives until the loop condition reads it.
        m_initAgain = false;
        co_await initOnce();
        if (!self)
            co_return;
    } while (m_initAgain);
    // Lowered before the signal, so a slot that calls initData starts a new run instead of
    // flagging one that has already ended. The signal also follows passes that stopped early, so
    // its receivers must check the shift and the cart themselves.
    m_initRunning = false;
    emit initDataFinished();
}

// One pass of the load. Each step depends on the one before it, and an early return merely ends
// this pass; runInitData decides whether another follows.
QCoro::Task<> RetailPosScreen::initOnce() {
    QPointer self(this);
    AuthViewModel* auth = &m_shell.authViewModel();
    TurnoViewModel* turno = &m_shell.turnoViewModel();
    PosViewModel* pos = &m_pos;
    DeviceService* device = &m_shell.device();

    // The awaited value goes into a local first, because the members may be gone by the time it
    // arrives.
    const int columns = co_await m_shell.storage().getGridColumns();
    if (!self)
        co_return;
    m_gridColumns = columns;
    m_grid->setGridColumns(columns);

    // With no branch selected there is no catalogue or shift to ask for; the columns have been
    // applied by then.
    if (!auth->selectedSucursal())
        co_return;
    const qint64 sucursalId = auth->selectedSucursal()->id;
    // Not awaited: the catalogue does not wait for the terminal's registration.
    auto registration = device->registrarDispositivo(sucursalId);
    Q_UNUSED(registration);

    // A run whose branch was replaced meanwhile stops: the run for the new branch follows it.
    auto stillOurs = [&] {
        return self && auth->selectedSucursal() && auth->selectedSucursal()->id == sucursalId;
    };
    // The shift is checked next whether or not the catalogue load succeeded.
    co_await pos->loadCatalog(sucursalId);
    if (!stillOurs())
        co_return;
    co_await turno->verificarTurnoActivo(sucursalId);
    // An open shift leaves nothing to offer, so the pass ends here; what follows deals with a
    // failed check or a closed shift.
    if (!stillOurs() || turno->hasTurnoActivo())
        co_return;
    if (!turno->sinTurnoAbierto()) {
        // The check failed: a shift may be open on the server, so none is offered; a sync retries.
        SnackBarHost::of(this)->show(
            turno->error().value_or(QStringLiteral("Error al consultar turno activo")), Theme::RedDark, 4000);
        co_return;
    }
    // Nothing stacked over a dialog the cashier is in: a check begun before the shift was closed ends
    // under the Z report, whose own way out offers the opening. At most one opening dialog, too.
    if (ModalHost* host = ModalHost::of(this); host && !host->dialogs().isEmpty())
        co_return;
    // Once the shift is opened the whole sequence runs again, so its state is read afresh from the
    // service rather than assumed.
    m_shell.openShiftOpening(
        [self] {
            if (self)
                self->initData();
        },
        true);
}

QCoro::Task<> RetailPosScreen::apartarVenta() {
    QPointer self(this);
    const QList<AlertButton> buttons = AlertDialog::volverO(
        QStringLiteral("Apartar"), Theme::Amber700, QStringLiteral("apartar"), QStringLiteral("Confirmar"));
    const QVariant answer = co_await AlertDialog::ask(this, kApartarTitulo, kApartarTexto, buttons);
    // A dialog closed without an answer may yield an invalid QVariant, which toBool turns into
    // false, so only an explicit yes sets the sale aside.
    if (!self || !answer.toBool())
        co_return;
    m_pos.apartarVenta();
}

// The one gate before charging, used by F1, the cart's button and the return from opening the
// shift. It tests for an empty cart first, then for an open shift, and offers to open the shift
// otherwise.
void RetailPosScreen::abrirCheckout() {
    if (m_pos.cart().isEmpty()) {
        SnackBarHost::of(this)->show(QStringLiteral("Agregue productos al carrito antes de cobrar."),
                                     Theme::SnackBackground, 4000);
        return;
    }
    if (m_shell.turnoViewModel().hasTurnoActivo()) {
        // One checkout at a time: F1 while it is open does nothing.
        if (!m_shell.navigator().modalHost()->findDialog(QStringLiteral("checkoutDialog")))
            m_shell.openCheckout(m_pos, m_pos.config());
        return;
    }
    auto ask = ofrecerAperturaCaja();
    Q_UNUSED(ask);
}

QCoro::Task<> RetailPosScreen::ofrecerAperturaCaja() {
    QPointer self(this);
    // Named values: GCC 12 mishandles string literals in the arguments of an awaited call.
    const QString title = QStringLiteral("CAJA CERRADA");
    const QString text = QStringLiteral(
        "Para procesar ventas y emitir comprobantes es obligatorio realizar la Apertura de Caja.\n\n"
        "¿Desea abrir la caja en este momento para continuar con el cobro?");
    QList<AlertButton> buttons;
    buttons.append(AlertButton{QStringLiteral("Cancelar"), QVariant(false), QColor(), Theme::Slate500,
                               QStringLiteral("cajaCerradaCancelar")});
    buttons.append(AlertButton{QStringLiteral("ABRIR CAJA AHORA"), QVariant(true), Theme::Navy, Theme::White,
                               QStringLiteral("cajaCerradaAbrir"),
                               counterIcon(CounterIcon::LockOpen, Theme::White, 20)});
    // The host is looked up before the alert is created, so returning here leaves no dialog
    // without an owner.
    ModalHost* host = ModalHost::of(this);
    if (!host)
        co_return;
    auto* alert = new AlertDialog(title, text, buttons);
    alert->setTitleIcon(closedShiftIcon());
    const QVariant answer = co_await host->exec(alert, ModalOptions::dialog(false));
    if (!self || !answer.toBool())
        co_return;
    abrirAperturaParaCobrar();
}

// The shift-opening dialog of the gate (not dismissible from outside); its callback reruns the
// start-up sequence and then, with the cart still full, the gate, which now finds the shift open.
void RetailPosScreen::abrirAperturaParaCobrar() {
    QPointer self(this);
    m_shell.openShiftOpening(
        [self] {
            if (!self)
                return;
            // The shared connection lets the handler disconnect itself on its first call;
            // otherwise every later refresh would open the checkout again. It is connected before
            // initData is called so the end of the run cannot be missed. If a run is already under
            // way, the signal waits for the extra pass, which has read the new shift.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(self, &RetailPosScreen::initDataFinished, self, [self, once] {
                QObject::disconnect(*once);
                // The cart may have been emptied or the page left while the sequence ran; then the
                // checkout is not reopened.
                if (self && self->isVisible() && !self->m_pos.cart().isEmpty())
                    self->abrirCheckout();
            });
            self->initData();
        },
        false);
}

// Hands the code to the view model, then drops the grid's search text whether the product was
// found or not, and reports the outcome in one notice.
void RetailPosScreen::processScannedBarcode(const QString& code) {
    const BarcodeScanResult result = m_pos.onBarcodeScanned(code);
    m_grid->clearSearch();
    m_pos.search(QString());

    SnackBarHost* snacks = SnackBarHost::of(this);
    // The previous notice goes first, so a quick series of scans shows the latest result.
    snacks->hideCurrent();
    SnackBar snack;
    snack.margins = kScanMargins;
    // Both are tested because the success branch reads the product's name and price.
    if (result.ok && result.producto) {
        m_cart->showLine(result.linea);
        QApplication::beep();
        const QString name = result.producto->nombre;
        const QString detail =
            AppFormatters::formatCurrency(result.producto->precio) + QStringLiteral(" · Código: ") + code;
        snack.text = name;
        snack.background = kScanOk;
        snack.durationMs = 2000;
        // The builder holds copies of both texts, since the scan result is local and may be gone
        // when the host calls it.
        snack.content = [name, detail](QWidget* parent) { return scanNotice(parent, name, detail); };
    } else {
        snack.text = result.mensaje;
        snack.background = kScanFailed;
        snack.durationMs = 3000;
        snack.icon = counterIcon(CounterIcon::Warning, Theme::Amber, 22);
    }
    snacks->show(snack);
}

QWidget* RetailPosScreen::mesasScreen() const {
    return m_mesas.data();
}

// Applies a mode wherever it comes from, a click in the header or a catalogue without tables. The
// header is told as well, because its buttons do not change their own highlight.
void RetailPosScreen::onModeChanged(ModoPantalla mode) {
    m_mode = mode;
    m_header->setCurrentMode(mode);
    const bool mesas = mode == ModoPantalla::Mesas;
    if (mesas && !m_mesas) {
        m_mesas = m_shell.newTablesScreen(m_pos.config(), m_body);
        m_body->addWidget(m_mesas);
    } else if (!mesas && m_mesas) {
        // Leaving the tables ends their screen: its timer, zoom, view and local positions go with it.
        m_body->removeWidget(m_mesas);
        m_mesas->deleteLater();
    }
    refreshBody();
}

void RetailPosScreen::refreshBody() {
    // The mode is tested beside the pointer: a screen released with deleteLater leaves m_mesas set
    // until the event loop destroys it.
    if (m_mesas && m_mode == ModoPantalla::Mesas) {
        m_body->setCurrentWidget(m_mesas);
        return;
    }
    // The spinner page is for a load with nothing to show yet. A refresh with categories already
    // present keeps the counter visible.
    const bool firstLoad = m_pos.isLoading() && m_pos.categorias().isEmpty();
    m_body->setCurrentIndex(firstLoad ? 0 : 1);
}

void RetailPosScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_pos.config() ? m_pos.config()->bgColor() : kScreenNoConfigBackground);
}

bool RetailPosScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeShadow();
    // The event is passed on, not consumed, so the header still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void RetailPosScreen::placeShadow() {
    // QRect::bottom is the last row inside the rectangle, hence the + 1: a header at y 0 with
    // height 64 has its bottom at 63, and the shadow covers rows 64 to 69.
    m_shadow->setGeometry(0, m_header->geometry().bottom() + 1, width(), kShadowHeight);
    m_shadow->raise();
}

} // namespace orvia
