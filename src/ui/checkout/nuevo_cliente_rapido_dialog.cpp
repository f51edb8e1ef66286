/*
 * Builds and runs a modal form that registers a customer account on the spot and hands the created
 * account back to whoever awaits it. show() puts the dialog on a modal host; the constructor lays
 * out the widgets with the wording and width supplied by the controller. Typed text flows one way,
 * from the fields into the controller, while the chips, the error line and the submit button are
 * redrawn from controller state in refresh(). Submitting awaits the controller, and a created
 * account closes the dialog as its result; otherwise the form stays open.
 */
#include "ui/checkout/nuevo_cliente_rapido_dialog.h"

#include "ui/common/form_widgets.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvia {

namespace {

// A person with a plus sign, for the form's title.
QPixmap personAddIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        // The shapes below use a 24-unit grid whatever the pixel size: at size 28 the factor is
        // about 1.17, so the plus sign's right end at x = 22 lands near pixel 25.7.
        p.scale(size / 24.0, size / 24.0);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(9, 8), 4, 4);
        p.drawRoundedRect(QRectF(2, 14, 14, 7), 3.5, 3.5);
        // Lines are drawn by the pen alone, which was off for the filled head and body. Its width
        // of 2 with round caps adds 1 unit at each end, so the plus reaches x = 23 and stays
        // inside the grid.
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
    });
}

// A labelled field: the label above, the field below.
QLineEdit* addField(QVBoxLayout* col, const QString& label, const QString& name, QWidget* parent) {
    col->addWidget(formLabel(label, parent));
    col->addSpacing(6);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumHeight(Theme::FieldHeight - 8);
    edit->setStyleSheet(formFieldStyle());
    col->addWidget(edit);
    return edit;
}

// A bare column without margins or spacing, so addField() alone sets the gaps. It has no parent:
// the caller must add it to another layout, which then owns it.
QVBoxLayout* column() {
    auto* c = new QVBoxLayout;
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    return c;
}

} // namespace

// The controller comes first because its texts feed every builder, and m_content must exist before
// them as the parent of their widgets. The closing refresh() touches the chips, the error line,
// the button and m_scroll, so it can run only once all of them are created.
NuevoClienteRapidoDialog::NuevoClienteRapidoDialog(CuentaCorrienteService* service,
                                                   std::optional<qint64> sucursalId,
                                                   NuevoClienteRapidoOrigen origen, QWidget* parent)
    : ModalDialog(parent), m_form(new NuevoClienteRapidoController(service, sucursalId, origen, this)) {
    setObjectName(QStringLiteral("nuevoClienteRapidoDialog"));
    const NuevoClienteRapidoTexts& t = m_form->texts();

    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(0);

    buildHead(col, t);
    buildTipoChips(col, t);
    buildIdentidad(col, t);
    buildLimite(col, t);

    m_error = new PlainLabel(m_content);
    m_error->setObjectName(QStringLiteral("clienteRapidoError"));
    m_error->setWordWrap(true);
    m_error->setFont(Theme::textFont(13, QFont::DemiBold));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::RedDark)));
    col->addWidget(m_error);
    col->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.cancelar, m_content);
    cancel->setObjectName(QStringLiteral("clienteRapidoCancel"));
    Theme::styleTextButton(cancel, Theme::Slate500);
    buttons->addWidget(cancel);
    m_submit = new QPushButton(t.guardar, m_content);
    m_submit->setObjectName(QStringLiteral("clienteRapidoSubmit"));
    m_submit->setMinimumHeight(Theme::MinTouch);
    m_submit->setFont(Theme::textFont(15, QFont::DemiBold));
    Theme::styleFilledButton(m_submit, Theme::Amber, Theme::White);
    buttons->addWidget(m_submit);
    col->addLayout(buttons);

    m_scroll = new ScrollingContent(this, m_content);
    setFixedWidth(t.ancho);

    // Exactly one chip stays selected, also when the selected one is tapped again.
    connect(m_particular, &QPushButton::clicked, this, [this] {
        // Qt has already flipped a checkable button when clicked arrives, so tapping the selected
        // chip leaves it unchecked. Calling refresh() directly checks it again from tipo(),
        // whether or not setTipo() signals a change.
        m_form->setTipo(NuevoClienteRapidoController::kParticular);
        refresh();
    });
    connect(m_empresa, &QPushButton::clicked, this, [this] {
        m_form->setTipo(NuevoClienteRapidoController::kEmpresa);
        refresh();
    });
    // These connections only write to the controller, and refresh() never writes the fields back.
    // A value set on the controller from elsewhere would not show here.
    connect(m_nombre, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->nombre = s; });
    connect(m_rut, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->rut = s; });
    connect(m_telefono, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->telefono = s; });
    connect(m_limite, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->limite = s; });
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        // The task object goes away when this lambda returns, but the coroutine carries on by
        // itself, which is why _submit() must watch for the dialog's end.
        auto t = _submit();
        Q_UNUSED(t);
    });
    connect(m_form, &NuevoClienteRapidoController::changed, this, &NuevoClienteRapidoDialog::refresh);
    m_limite->installEventFilter(this);
    refresh();
}

void NuevoClienteRapidoDialog::buildHead(QVBoxLayout* col, const NuevoClienteRapidoTexts& t) {
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new PlainLabel(m_content);
    icon->setPixmap(personAddIcon(28, Theme::Amber));
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto* title = new PlainLabel(t.titulo, m_content);
    title->setObjectName(QStringLiteral("clienteRapidoTitle"));
    title->setWordWrap(true);
    title->setFont(Theme::textFont(20, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    titleRow->addWidget(title, 1);
    col->addLayout(titleRow);
    col->addSpacing(18);
}

void NuevoClienteRapidoDialog::buildTipoChips(QVBoxLayout* col, const NuevoClienteRapidoTexts& t) {
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto chip = [this](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, m_content);
        b->setObjectName(name);
        b->setCheckable(true);
        // Without focus on the chips, switching the type leaves the keyboard in the field being
        // typed in.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(Theme::MinTouch);
        b->setFont(Theme::textFont(13, QFont::DemiBold));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // %4 colours both the fill and the border of the checked chip, so five arguments fill six
        // places.
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 12px; padding: 4px 10px; }"
                           "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Slate800), Theme::rgba(Theme::Slate200),
                     Theme::rgba(Theme::Amber), Theme::rgba(Theme::White)));
        return b;
    };
    m_particular = chip(t.chipParticular, QStringLiteral("tipoParticularChip"));
    m_empresa = chip(t.chipEmpresa, QStringLiteral("tipoEmpresaChip"));
    chips->addWidget(m_particular);
    chips->addWidget(m_empresa);
    col->addLayout(chips);
    col->addSpacing(16);
}

void NuevoClienteRapidoDialog::buildIdentidad(QVBoxLayout* col, const NuevoClienteRapidoTexts& t) {
    m_nombre = addField(col, t.campoNombre, QStringLiteral("nombreField"), m_content);
    col->addSpacing(14);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    auto* left = column();
    auto* right = column();
    m_rut = addField(left, t.campoRut, QStringLiteral("rutField"), m_content);
    m_telefono = addField(right, t.campoTelefono, QStringLiteral("telefonoField"), m_content);
    // An input hint only picks the on-screen keyboard; it rejects nothing, so other characters can
    // still reach the controller.
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    pair->addLayout(left, 1);
    pair->addLayout(right, 1);
    col->addLayout(pair);
    col->addSpacing(14);
}

void NuevoClienteRapidoDialog::buildLimite(QVBoxLayout* col, const NuevoClienteRapidoTexts& t) {
    col->addWidget(formLabel(t.campoLimite, m_content));
    col->addSpacing(6);
    auto* limitFrame = new QFrame(m_content);
    limitFrame->setObjectName(QStringLiteral("limiteFrame"));
    limitFrame->setMinimumHeight(Theme::FieldHeight - 8);
    // The frame draws the box so that prefix and field look like one input, hence the transparent,
    // borderless line edit. The selector names the frame because QLabel is itself a QFrame and a
    // plain QFrame rule would box labels inside it too.
    limitFrame->setStyleSheet(
        QStringLiteral("QFrame#limiteFrame { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }"
                       "QLineEdit { background: transparent; border: none; padding: 0;"
                       " color: %3; font-size: 15px; }")
            .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200), Theme::rgba(Theme::Navy)));
    auto* limitRow = new QHBoxLayout(limitFrame);
    limitRow->setContentsMargins(12, 0, 12, 0);
    limitRow->setSpacing(0);
    auto* prefix = new PlainLabel(t.prefijoLimite, limitFrame);
    prefix->setFont(Theme::textFont(15));
    prefix->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    limitRow->addWidget(prefix);
    m_limite = new QLineEdit(limitFrame);
    m_limite->setObjectName(QStringLiteral("limiteField"));
    m_limite->setPlaceholderText(t.pistaLimite);
    m_limite->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    limitRow->addWidget(m_limite, 1);
    col->addWidget(limitFrame);
    col->addSpacing(6);
    auto* help = new PlainLabel(t.ayudaLimite, m_content);
    help->setObjectName(QStringLiteral("limiteAyuda"));
    help->setWordWrap(true);
    help->setFont(Theme::textFont(12));
    help->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    col->addWidget(help);
    col->addSpacing(12);
}

// The height depends on the width because the title, help and error texts wrap, so it is measured
// at the same width the constructor fixes.
QSize NuevoClienteRapidoDialog::sizeHint() const {
    const int w = m_form->texts().ancho;
    return {w, m_scroll->contentHeight(w)};
}

// Without a modal host around the context it returns none at once and builds no dialog.
QCoro::Task<std::optional<CuentaCorrienteModel>>
NuevoClienteRapidoDialog::show(QWidget* context, CuentaCorrienteService* service,
                               std::optional<qint64> sucursalId, NuevoClienteRapidoOrigen origen) {
    ModalHost* host = ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    co_return co_await host->execFor<CuentaCorrienteModel>(
        new NuevoClienteRapidoDialog(service, sucursalId, origen), ModalOptions::dialog(true));
}

bool NuevoClienteRapidoDialog::eventFilter(QObject* watched, QEvent* event) {
    // A tap on the limit selects all of it, so a new figure replaces the old one.
    if (watched == m_limite && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, m_limite, [field = m_limite] { field->selectAll(); });
    return ModalDialog::eventFilter(watched, event);
}

QCoro::Task<> NuevoClienteRapidoDialog::_submit() {
    QPointer self(this);
    const NuevoClienteRapidoController::Outcome outcome = co_await m_form->submit();
    // Cancelled or dismissed meanwhile: no result, even when the account was created.
    if (!self || isDone())
        co_return;
    if (outcome.kind == NuevoClienteRapidoController::Outcome::Kind::Created && outcome.cuenta)
        done(QVariant::fromValue(*outcome.cuenta));
}

void NuevoClienteRapidoDialog::refresh() {
    const bool empresa = m_form->tipo() == NuevoClienteRapidoController::kEmpresa;
    m_particular->setChecked(!empresa);
    m_empresa->setChecked(empresa);
    // Disabled while a submission runs, so a second tap cannot start another one.
    m_submit->setEnabled(!m_form->isSubmitting());
    m_error->setText(m_form->error().value_or(QString()));
    m_error->setVisible(m_form->error().has_value());
    // The host sizes the form again when the message comes or goes.
    m_scroll->contentChanged();
}

} // namespace orvia
