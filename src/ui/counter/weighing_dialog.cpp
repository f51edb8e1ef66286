/*
 * Takes the weight of a product sold by weight, shows what it costs and reports it through
 * confirmed(). Chip taps, keypad keys and scale readings all change m_state and then call
 * refresh(), which redraws the weight, the total and the buttons from it. A scale reading arrives
 * through a coroutine, so the dialog may be closed, or even deleted, before it resumes. Pressing
 * the add button reads the weight, closes the dialog and only then emits the signal.
 */
#include "ui/counter/weighing_dialog.h"

#include "ui/counter/item_dialog_head.h"

#include "core/utils/app_formatters.h"
#include "data/services/scale_reader.h"
#include "ui/common/form_widgets.h"
#include "ui/common/grid_icons.h"
#include "ui/common/keypad.h"
#include "ui/common/navigator.h"
#include "ui/common/number_text.h"
#include "ui/common/plain_label.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {
const QColor kDisplayFill = Theme::Slate100;
const QColor kCaptureOff = Theme::Slate500; // "Capturar" while it cannot be pressed

// One quick button: its caption, its object name and the amount passed to m_state.sumar() on each
// tap. The three are written out separately, so they have to be kept in step by hand: "+ 250 g"
// goes with 0.25.
struct QuickChip {
    const char* text;
    const char* name;
    double kilos;
};
const QuickChip kChips[] = {{"+ 100 g", "quickChip_100", 0.1},
                            {"+ 250 g", "quickChip_250", 0.25},
                            {"+ 500 g", "quickChip_500", 0.5},
                            {"+ 1.0 kg", "quickChip_1000", 1.0}};

// Small grey caption for the weight panel. Its background is transparent so that the panel's own
// fill shows behind the text.
QLabel* weightCaption(const QString& text, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(11, QFont::Bold));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Slate500)));
    return l;
}
} // namespace

// A null config gives manual mode and the "toledo" protocol text. The build order is the order on
// screen, as the strip, the display and the chips with the keypad are each appended to the body
// layout. All of it has to precede refresh(), which uses m_peso, m_total and m_add without a null
// test.
WeighingDialog::WeighingDialog(const ProductoModel& producto, const ConfigModel* config, ScaleReader* reader,
                               QWidget* parent)
    : ScrollingDialog(kWidth, parent), m_producto(producto),
      m_modo(config ? modoBalanzaDeTexto(config->balanzaModo) : ModoBalanza::Manual),
      m_protocolo(config ? config->balanzaProtocolo : QStringLiteral("toledo")), m_reader(reader) {
    setObjectName(QStringLiteral("weighingDialog"));
    buildHead();
    buildScaleStrip();
    buildDisplay();
    buildChips();
    buildButtons();

    // Needed in serial mode too: without a reader the capture returns before reaching its own
    // refresh(), and the labels would stay empty.
    refresh();
    // Only serial mode starts reading by itself; the hybrid mode shows the same strip but waits
    // for "Capturar".
    if (m_modo == ModoBalanza::Serial)
        _capturarPesoBalanzaSerial();
}

void WeighingDialog::buildHead() {
    const QString unidad = m_producto.unidadMedida.toUpper();

    // Header: the product and its price per unit, and the close button.
    auto* name = new PlainLabel(m_producto.nombre, this);
    name->setObjectName(QStringLiteral("weighingName"));
    name->setWordWrap(true);
    name->setFont(Theme::textFont(18, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    auto* unitPrice = new PlainLabel(
        AppFormatters::formatCurrency(m_producto.precio) + QStringLiteral(" por ") + unidad, this);
    unitPrice->setObjectName(QStringLiteral("weighingUnitPrice"));
    unitPrice->setFont(Theme::textFont(13));
    unitPrice->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    addItemDialogHead(this, gridIcon(GridIcon::Scale, Theme::Sky600, 30), 30, Theme::Sky100, name, unitPrice,
                      QStringLiteral("weighingClose"));
}

// Outside the serial and hybrid modes no strip is built and m_capture is not assigned here, which
// is why refresh() tests it before touching the button or its spinner.
void WeighingDialog::buildScaleStrip() {
    // The scale strip of a branch with a scale on a serial line.
    if (m_modo == ModoBalanza::Serial || m_modo == ModoBalanza::Hibrido) {
        auto* strip = new QFrame(body());
        strip->setObjectName(QStringLiteral("scaleStrip"));
        strip->setStyleSheet(QStringLiteral("QFrame#scaleStrip { background: %1; border-radius: 10px; }")
                                 .arg(Theme::rgba(Theme::Slate800)));
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(14, 6, 8, 6);
        auto* label = new PlainLabel(QStringLiteral("BALANZA ") + m_protocolo.toUpper(), strip);
        label->setObjectName(QStringLiteral("scaleLabel"));
        label->setFont(Theme::monoFont(16));
        label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Green400)));
        row->addWidget(label, 1);
        m_capture = new QPushButton(QStringLiteral("Capturar"), strip);
        m_capture->setObjectName(QStringLiteral("captureButton"));
        m_capture->setFocusPolicy(Qt::NoFocus);
        m_capture->setIconSize(QSize(18, 18));
        // The 34 px left padding keeps the text clear of the spinner, which is placed by hand: it
        // starts at x = 10 and, 16 px wide, ends at 26. The height works out the same way: 32 plus
        // 4 px of padding above and below is 40, so a 16 px spinner at y = 12 leaves 12 below it.
        m_capture->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                           " border-radius: 8px; padding: 4px 12px 4px 34px; min-height: 32px;"
                           " text-align: right; }"
                           "QPushButton:disabled { background: transparent; color: %3;"
                           " border: 1px solid %2; }")
                .arg(Theme::rgba(Theme::Sky600), Theme::rgba(Theme::Slate600), Theme::rgba(kCaptureOff)));
        m_captureSpinner = new Spinner(m_capture, 16, Qt::white, 2);
        m_captureSpinner->move(10, 12);
        m_captureSpinner->hide();
        // The returned task is dropped on purpose of the call: a QCoro task starts at once and
        // runs on without being awaited.
        connect(m_capture, &QPushButton::clicked, this, [this] { _capturarPesoBalanzaSerial(); });
        row->addWidget(m_capture);
        bodyLayout()->addWidget(strip);
        m_strip = strip;
    }
}

void WeighingDialog::buildDisplay() {
    // Display: the weight and what it costs.
    auto* display = new QFrame(body());
    display->setObjectName(QStringLiteral("weightDisplay"));
    display->setStyleSheet(QStringLiteral("QFrame#weightDisplay { background: %1; border: 1px solid %2;"
                                          " border-radius: 14px; }")
                               .arg(Theme::rgba(kDisplayFill), Theme::rgba(Theme::Slate200)));
    auto* dRow = new QHBoxLayout(display);
    dRow->setContentsMargins(16, 10, 16, 10);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(weightCaption(QStringLiteral("PESO REGISTRADO"), display));
    m_peso = new NumberLabel(display);
    m_peso->setObjectName(QStringLiteral("pesoLabel"));
    m_peso->setFont(Theme::displayFont(40));
    m_peso->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Navy)));
    left->addWidget(m_peso);
    dRow->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    QLabel* totalCaption = weightCaption(QStringLiteral("TOTAL A PAGAR"), display);
    totalCaption->setAlignment(Qt::AlignRight);
    right->addWidget(totalCaption);
    m_total = new NumberLabel(display);
    m_total->setObjectName(QStringLiteral("weighingTotal"));
    m_total->setFont(Theme::displayFont(30));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(Theme::Sky600)));
    right->addWidget(m_total);
    dRow->addLayout(right);
    bodyLayout()->addWidget(display);
}

void WeighingDialog::buildChips() {
    // Quick chips.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // A tap goes through m_state like a key does, so chips and keypad can be mixed; two taps on "+
    // 250 g" call sumar(0.25) twice. The buttons take no keyboard focus when tapped.
    for (const QuickChip& c : kChips) {
        auto* chip = new QPushButton(QString::fromUtf8(c.text), body());
        chip->setObjectName(QString::fromLatin1(c.name));
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setMinimumHeight(Theme::MinTouch - 4);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 12px; font-weight: bold; padding: 4px 6px; }")
                .arg(Theme::rgba(Theme::Sky100), Theme::rgba(Theme::Sky700), Theme::rgba(Theme::Sky200)));
        const double kilos = c.kilos;
        connect(chip, &QPushButton::clicked, this, [this, kilos] {
            m_state.sumar(kilos);
            refresh();
        });
        chips->addWidget(chip);
    }
    bodyLayout()->addLayout(chips);

    m_keypad = Keypad::decimal(body());
    m_keypad->setMinimumHeight(4 * (Theme::MinTouch + 4) + 24);
    connect(m_keypad, &Keypad::keyPressed, this, &WeighingDialog::onKey);
    bodyLayout()->addWidget(m_keypad);
}

// The row goes into the footer layout, apart from the body that holds the display and the keypad.
// With stretches 1 and 2, a row 312 px wide loses 12 to the spacing and splits into 100 and 200,
// minimum widths permitting.
void WeighingDialog::buildButtons() {
    // Buttons: cancel, and the add button twice as wide.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton* cancel = itemDialogCancelButton(this, QStringLiteral("weighingCancel"));
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("weighingAdd"));
    m_add->setIcon(gridIcon(GridIcon::Cart, Qt::white, 22));
    m_add->setIconSize(QSize(22, 22));
    m_add->setFont(Theme::textFont(16, QFont::Bold));
    m_add->setFocusPolicy(Qt::NoFocus);
    m_add->setMinimumHeight(Theme::ButtonHeight);
    m_add->setStyleSheet(Theme::filledButtonStyle(Theme::Sky600, Qt::white, 12, Theme::Slate300));
    connect(m_add, &QPushButton::clicked, this, &WeighingDialog::agregar);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_add, 2);
    footerLayout()->addLayout(buttons);
}

// Returns null when the navigator has no modal host, so callers must test the result before
// connecting to it. Connecting to confirmed() after the return is early enough, since it is
// emitted from the add button's click. In serial mode the constructor has already begun a capture
// before the host receives the dialog.
WeighingDialog* WeighingDialog::open(Navigator& navigator, const ProductoModel& producto,
                                     const ConfigModel* config, ScaleReader* reader) {
    ModalHost* host = navigator.modalHost();
    if (!host)
        return nullptr;
    auto* dialog = new WeighingDialog(producto, config, reader);
    ModalOptions options = ModalOptions::dialog(true);
    options.maxHeightFraction = kMaxHeightFraction;
    host->open(dialog, options);
    return dialog;
}

QCoro::Task<> WeighingDialog::_capturarPesoBalanzaSerial() {
    // One capture at a time; without a reader there is nothing to capture from.
    if (m_capturando || !m_reader || isDone())
        co_return;
    // Set before the wait, so that a second press meanwhile stops at the test above; the refresh()
    // then disables the button and shows the spinner.
    m_capturando = true;
    refresh();
    // The coroutine can outlive the dialog. After the wait no member may be touched until this
    // pointer has been tested, hence !self comes before isDone().
    QPointer<WeighingDialog> self(this);
    const std::optional<double> lectura = co_await m_reader->leerPeso();
    // A dialog that was closed meanwhile drops the reading.
    if (!self || isDone())
        co_return;
    // Cleared whether or not a weight came back, so the button can be pressed again after a failed
    // reading. An empty result leaves the weight as it was.
    m_capturando = false;
    if (lectura)
        m_state.aplicarLectura(*lectura);
    refresh();
}

void WeighingDialog::onKey(const QString& key) {
    m_state.pulsar(key);
    refresh();
}

// Has to run after each change to m_state or m_capturando, as nothing else updates these widgets.
// The total is formatted once and used for both the label and the add button, so the two agree.
void WeighingDialog::refresh() {
    m_peso->setText(m_state.peso() + QStringLiteral(" ") + m_producto.unidadMedida.toUpper());
    const QString total = AppFormatters::formatCurrency(totalCalculado());
    m_total->setText(total);
    m_add->setText(QStringLiteral(" Agregar (") + total + QStringLiteral(")"));
    m_add->setEnabled(m_state.puedeAgregar());
    if (m_capture) {
        // Without a reader the strip still shows, with the button disabled, its icon grey and no
        // spinner. During a capture the button is disabled too, but the spinner takes the icon's
        // place.
        const bool enabled = m_reader && !m_capturando;
        m_capture->setEnabled(enabled);
        // The icon is drawn as given, enabled or not: it takes the text's colour.
        m_capture->setIcon(m_capturando
                               ? QIcon()
                               : gridIcon(GridIcon::Refresh, enabled ? QColor(Qt::white) : kCaptureOff, 18));
        m_captureSpinner->setVisible(m_capturando);
    }
}

// Tests the state itself besides relying on the disabled button, and isDone() keeps a second click
// from confirming twice.
void WeighingDialog::agregar() {
    if (isDone() || !m_state.puedeAgregar())
        return;
    // Read before done(), because closing may delete the dialog and m_state with it; the pointer
    // below guards the emit for the same reason. Slots connected to confirmed() therefore run when
    // the dialog is already done.
    const double peso = m_state.pesoNumerico();
    QPointer self(this);
    done();
    if (self)
        emit confirmed(peso);
}

} // namespace orvia
