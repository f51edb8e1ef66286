/*
 * Draws the charge dialog from a CobroMesaModalState and sends what the cashier enters back to it.
 * The constructor builds the panes once and ties the state's changed signal to refresh, which
 * rewrites texts, visibility, colours and chip rows, so the choices stay in the state and not in
 * the widgets. Typed text reaches the state directly, while chip presses go through the event
 * queue. Confirming asks the state for a Confirmacion, which becomes the dialog's result, and the
 * static show wraps the whole exchange in one awaitable call.
 */
#include "ui/tables/cobro_mesa_modal.h"

#include "ui/common/flow_layout.h"
#include "ui/common/form_widgets.h"
#include "ui/common/plain_label.h"
#include "ui/common/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// Labels wrap by default so that long texts stay inside the fixed width; the ones that hold a
// short figure turn wrapping off after this call.
QLabel* cobroLabel(const QString& text, int px, QFont::Weight w, const QColor& color, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(px, w));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(color)));
    return l;
}

// The rule names the object because a bare QFrame rule would also reach the labels inside, QLabel
// being a QFrame. Renaming a box after this call would lose its fill and border.
QFrame* box(const QColor& fill, const QColor& border, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(QStringLiteral("cobroBox"));
    f->setStyleSheet(
        QStringLiteral("QFrame#cobroBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::rgba(fill), Theme::rgba(border)));
    return f;
}

QLineEdit* cobroField(const QString& name, const QString& hint, QWidget* parent) {
    return touchLineEdit(name, hint, Theme::Slate200, parent);
}

// Answers the holder and hands its layout out through `layout`, since fillChips needs both: the
// buttons are children of the holder and are placed by the layout.
QWidget* flow(QWidget* parent, FlowLayout** layout) {
    auto* w = new QWidget(parent);
    *layout = new FlowLayout(w, 8, 8);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return w;
}

} // namespace

// `state` must not be null, because the title is read from it at once; show() checks that
// beforehand. The modal does not own the state: m_state is a QPointer, so later handlers can
// notice that it has gone.
CobroMesaModal::CobroMesaModal(CobroMesaModalState* state, QWidget* parent)
    : ScrollingDialog(kWidth, parent), m_state(state) {
    setObjectName(kObjectName);

    QVBoxLayout* h = headerLayout();
    h->setContentsMargins(24, 20, 24, 8);
    auto* titulo = cobroLabel(state->titulo(), 18, QFont::Bold, Theme::Navy, this);
    titulo->setObjectName(QStringLiteral("cobroTitulo"));
    h->addWidget(titulo);

    QVBoxLayout* b = bodyLayout();
    b->setContentsMargins(24, 8, 24, 8);
    b->setSpacing(12);

    // The panes are built in screen order, including those the current payment means does not use.
    // refresh only hides and shows them, so text typed in the cheque or courtesy fields stays
    // there when the cashier switches to another means and back.
    b->addWidget(buildResumen());
    b->addWidget(cobroLabel(QStringLiteral("Medio de Pago:"), 14, QFont::Bold, Theme::Navy, body()));
    m_medios = flow(body(), &m_mediosLayout);
    b->addWidget(m_medios);
    b->addWidget(buildChequePane());
    b->addWidget(buildCortesiaPane());
    m_dte = new QWidget(body());
    auto* dl = new QVBoxLayout(m_dte);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(
        cobroLabel(QStringLiteral("Documento Tributario SII:"), 14, QFont::Bold, Theme::Navy, m_dte));
    m_dteChips = flow(m_dte, &m_dteLayout);
    dl->addWidget(m_dteChips);
    b->addWidget(m_dte);
    b->addWidget(buildPropinaPane());
    b->addWidget(buildTotal());
    buildFooter();

    connect(state, &CobroMesaModalState::changed, this, [this] { refresh(); });
    // The first fill comes last, because it writes to widgets from all the build steps, down to
    // the confirm button of the footer.
    refresh();
}

CobroMesaModal::~CobroMesaModal() = default;

QWidget* CobroMesaModal::buildResumen() {
    QFrame* resumen = box(Theme::Slate50, Theme::Slate200, body());
    auto* rl = new QVBoxLayout(resumen);
    rl->setContentsMargins(14, 12, 14, 12);
    auto* fila = new QHBoxLayout;
    fila->addWidget(cobroLabel(QStringLiteral("Total Consumo Alimentos/Bebidas:"), 14, QFont::DemiBold,
                               Theme::Navy, resumen),
                    1);
    m_consumo = cobroLabel(QString(), 15, QFont::Bold, Theme::Navy, resumen);
    m_consumo->setObjectName(QStringLiteral("cobroConsumo"));
    m_consumo->setWordWrap(false);
    fila->addWidget(m_consumo);
    rl->addLayout(fila);
    m_neto = cobroLabel(QString(), 12, QFont::Normal, Theme::Slate500, resumen);
    m_neto->setObjectName(QStringLiteral("cobroNeto"));
    m_iva = cobroLabel(QString(), 12, QFont::Normal, Theme::Slate500, resumen);
    m_iva->setObjectName(QStringLiteral("cobroIva"));
    rl->addWidget(m_neto);
    rl->addWidget(m_iva);
    return resumen;
}

QWidget* CobroMesaModal::buildChequePane() {
    m_cheque = box(Theme::Teal50, cobro_mesa::kTeal, body());
    auto* cl = new QVBoxLayout(m_cheque);
    cl->setContentsMargins(14, 12, 14, 12);
    cl->addWidget(
        cobroLabel(QStringLiteral("DATOS DEL CHEQUE"), 13, QFont::Bold, cobro_mesa::kTeal, m_cheque));
    cl->addWidget(
        cobroLabel(QStringLiteral("N° de Cheque *"), 12, QFont::DemiBold, Theme::Slate500, m_cheque));
    m_chequeNumero = cobroField(QStringLiteral("cobroChequeNumero"), QStringLiteral("Ej: 9482014"), m_cheque);
    // This is only a hint for on-screen keyboards and filters nothing, so letters from a physical
    // keyboard still reach setChequeNumero.
    m_chequeNumero->setInputMethodHints(Qt::ImhDigitsOnly);
    cl->addWidget(m_chequeNumero);
    cl->addWidget(
        cobroLabel(QStringLiteral("Banco Emisor *"), 12, QFont::DemiBold, Theme::Slate500, m_cheque));
    m_chequeBanco =
        cobroField(QStringLiteral("cobroChequeBanco"), QStringLiteral("Ej: Santander, Chile..."), m_cheque);
    cl->addWidget(m_chequeBanco);
    // The field feeds the state and refresh never writes it back, so a redraw caused by a key
    // press does not move the cursor.
    connect(m_chequeNumero, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_state)
            m_state->setChequeNumero(t);
    });
    connect(m_chequeBanco, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_state)
            m_state->setChequeBanco(t);
    });
    return m_cheque;
}

QWidget* CobroMesaModal::buildCortesiaPane() {
    m_cortesia = box(Theme::Green50, cobro_mesa::kVerdeCortesia, body());
    auto* kl = new QVBoxLayout(m_cortesia);
    kl->setContentsMargins(14, 12, 14, 12);
    kl->addWidget(cobroLabel(QStringLiteral("CONSUMO POR CORTESÍA ($0)"), 13, QFont::Bold,
                             cobro_mesa::kVerdeCortesia, m_cortesia));
    kl->addWidget(cobroLabel(
        QStringLiteral("Consumo 100% bonificado para la mesa. No genera DTE fiscal ni cobra dinero."), 12,
        QFont::Normal, Theme::Navy, m_cortesia));
    kl->addWidget(cobroLabel(QStringLiteral("Motivo / Autorización"), 12, QFont::DemiBold, Theme::Slate500,
                             m_cortesia));
    m_motivo = cobroField(QStringLiteral("cobroMotivoCortesia"),
                          QStringLiteral("Ej: Atención de la Casa, Invitación..."), m_cortesia);
    kl->addWidget(m_motivo);
    // The reason goes to the state as typed, empty text included; this pane makes no check of its
    // own.
    connect(m_motivo, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_state)
            m_state->setMotivoCortesia(t);
    });
    return m_cortesia;
}

QWidget* CobroMesaModal::buildPropinaPane() {
    m_propina = box(Theme::Amber50, Theme::Amber200, body());
    auto* pl = new QVBoxLayout(m_propina);
    pl->setContentsMargins(14, 12, 14, 12);
    auto* ph = new QHBoxLayout;
    ph->addWidget(cobroLabel(QStringLiteral("Propina Voluntaria (Ley N° 20.729):"), 14, QFont::Bold,
                             Theme::Navy, m_propina),
                  1);
    m_badge = cobroLabel(QString(), 13, QFont::Bold, Theme::White, m_propina);
    m_badge->setObjectName(QStringLiteral("cobroPropinaBadge"));
    m_badge->setWordWrap(false);
    // This replaces the whole style that cobroLabel set, so the text colour has to be given again
    // together with the background.
    m_badge->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px;")
            .arg(Theme::rgba(Theme::DeepOrange)));
    ph->addWidget(m_badge);
    pl->addLayout(ph);
    m_propinaChips = flow(m_propina, &m_propinaLayout);
    pl->addWidget(m_propinaChips);
    // The exact amount, its error and the adding chips share this holder, so refresh hides or
    // shows them with one call.
    m_campo = new QWidget(m_propina);
    auto* fl = new QVBoxLayout(m_campo);
    fl->setContentsMargins(0, 4, 0, 0);
    fl->addWidget(
        cobroLabel(QStringLiteral("Monto de Propina Exacto"), 12, QFont::DemiBold, Theme::Slate500, m_campo));
    auto* fr = new QHBoxLayout;
    fr->addWidget(cobroLabel(QStringLiteral("$ "), 15, QFont::Bold, Theme::Navy, m_campo));
    m_propinaTexto = cobroField(QStringLiteral("cobroPropinaTexto"), QStringLiteral("Ej: 3000"), m_campo);
    m_propinaTexto->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    fr->addWidget(m_propinaTexto, 1);
    fl->addLayout(fr);
    m_propinaError = cobroLabel(QString(), 12, QFont::DemiBold, Theme::RedDark, m_campo);
    m_propinaError->setObjectName(QStringLiteral("cobroPropinaError"));
    fl->addWidget(m_propinaError);
    m_sumas = flow(m_campo, &m_sumasLayout);
    fl->addWidget(m_sumas);
    pl->addWidget(m_campo);
    // textEdited fires for typing only, not for setText. With textChanged, a text rewritten by the
    // state would be sent back to setPropinaTexto as if the cashier had typed it.
    connect(m_propinaTexto, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_state)
            m_state->setPropinaTexto(t);
    });
    // setText puts the cursor at the end, so it runs only when the state says it rewrote the text.
    // In refresh it would throw the cursor to the end on each change, even while a digit in the
    // middle is being corrected.
    connect(m_state, &CobroMesaModalState::propinaTextoReescrito, this,
            [this](const QString& t) { m_propinaTexto->setText(t); });
    return m_propina;
}

QWidget* CobroMesaModal::buildTotal() {
    QFrame* total = box(Theme::Slate50, Theme::Slate200, body());
    auto* tl = new QHBoxLayout(total);
    tl->setContentsMargins(14, 12, 14, 12);
    auto* tc = new QVBoxLayout;
    m_etiquetaTotal = cobroLabel(QString(), 14, QFont::Bold, Theme::Navy, total);
    m_etiquetaTotal->setObjectName(QStringLiteral("cobroEtiquetaTotal"));
    m_detalleTotal = cobroLabel(QString(), 12, QFont::Normal, Theme::Slate500, total);
    m_detalleTotal->setObjectName(QStringLiteral("cobroDetalleTotal"));
    tc->addWidget(m_etiquetaTotal);
    tc->addWidget(m_detalleTotal);
    tl->addLayout(tc, 1);
    // This blue is only the starting colour; refresh replaces it with the state's colorTotal.
    m_montoTotal = cobroLabel(QString(), 22, QFont::Bold, cobro_mesa::kAzul, total);
    m_montoTotal->setObjectName(QStringLiteral("cobroMontoTotal"));
    m_montoTotal->setWordWrap(false);
    tl->addWidget(m_montoTotal);
    return total;
}

void CobroMesaModal::buildFooter() {
    QVBoxLayout* f = footerLayout();
    f->setContentsMargins(24, 8, 24, 20);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("cobroCancelar"));
    m_cancelar->setMinimumHeight(Theme::ButtonHeight);
    Theme::styleTextButton(m_cancelar, Theme::Slate500);
    row->addWidget(m_cancelar);
    m_confirmar = new QPushButton(this);
    m_confirmar->setObjectName(QStringLiteral("cobroConfirmar"));
    m_confirmar->setMinimumHeight(Theme::ButtonHeight);
    m_confirmar->setFont(Theme::textFont(15, QFont::Bold));
    row->addWidget(m_confirmar, 1);
    f->addLayout(row);
    // Leaving this way carries no Confirmacion, so whoever awaits show() gets nullopt.
    connect(m_cancelar, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(m_confirmar, &QPushButton::clicked, this, [this] { confirmar(); });
}

// Rebuilds a chip row from nothing instead of updating its buttons. type_identity_t keeps `pick`
// out of template deduction, so Valor comes from `chips` alone and callers can pass a plain
// lambda; without it the lambda would not match std::function and the call would not compile. The
// old buttons are deleted at once, so this must not run inside the clicked signal of one of them.
template <typename Valor>
void CobroMesaModal::fillChips(
    FlowLayout* layout, QWidget* owner, const QList<cobro_mesa::Chip<Valor>>& chips, const QColor& on,
    const std::type_identity_t<std::function<void(const cobro_mesa::Chip<Valor>&)>>& pick) {
    // takeAt gives up the layout item but leaves its widget alive, so both are deleted; a null
    // item means the row is empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const cobro_mesa::Chip<Valor>& c : chips) {
        auto* bt = new QPushButton(plainButtonText(c.label), owner);
        bt->setObjectName(c.objectName);
        bt->setCheckable(true);
        bt->setChecked(c.selected);
        // A press leaves the keyboard focus where it was, for example in the tip field while an
        // amount is added by chip.
        bt->setFocusPolicy(Qt::NoFocus);
        bt->setMinimumHeight(40);
        bt->setFont(Theme::textFont(13, QFont::DemiBold));
        bt->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 10px; padding: 4px 12px; }"
                           "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Navy), Theme::rgba(Theme::Slate200),
                     Theme::rgba(on), Theme::rgba(Theme::White)));
        // The chip is captured by copy, because `c` refers to an element of a list that need not
        // outlive this call.
        connect(bt, &QPushButton::clicked, this, [pick, c] { pick(c); });
        layout->addWidget(bt);
        // Made after the modal is on screen, so it must be shown by hand.
        bt->show();
    }
}

// Writes everything again without tracking what changed, so it may run at any time once the panes
// are built. If the state has gone, the last drawn values stay.
void CobroMesaModal::refresh() {
    CobroMesaModalState* s = m_state;
    if (!s)
        return;
    m_consumo->setText(s->consumoTexto());
    m_neto->setText(s->netoTexto());
    m_iva->setText(s->ivaTexto());
    // A chip's press rebuilds the rows; the press itself is queued so no button is deleted inside its
    // own signal.
    auto later = [this](std::function<void(CobroMesaModalState*)> f) {
        // later(f) answers a handler that ignores its argument and queues f for the event loop.
        // For a tip chip, clicked calls pick, pick queues elegirPropina and the signal ends; then
        // the state changes, its changed signal runs refresh, and the tapped button can be
        // deleted.
        return [this, f](const auto&) {
            QMetaObject::invokeMethod(
                this,
                [this, f] {
                    // The state may go between the press and this queued call, so it is checked
                    // again. The modal needs no such check: Qt drops a queued call when its
                    // context object is destroyed.
                    if (m_state)
                        f(m_state);
                },
                Qt::QueuedConnection);
        };
    };
    fillChips(m_mediosLayout, m_medios, s->chipsMedio(), Theme::Navy, [later](const auto& c) {
        later([c](CobroMesaModalState* st) { st->elegirMedio(c.valor, c.gateway); })(c);
    });
    m_cheque->setVisible(s->muestraCheque());
    m_cortesia->setVisible(s->muestraCortesia());
    m_dte->setVisible(s->muestraDte());
    fillChips(m_dteLayout, m_dteChips, s->chipsDte(), Theme::Navy,
              [later](const auto& c) { later([c](CobroMesaModalState* st) { st->elegirDte(c.valor); })(c); });
    m_propina->setVisible(s->muestraPropina());
    const auto badge = s->badgePropina();
    // An empty optional hides the badge and also clears its text, so no old figure stays in the
    // hidden label. The tip error and the total's detail below follow the same pattern.
    m_badge->setVisible(bool(badge));
    m_badge->setText(badge.value_or(QString()));
    fillChips(m_propinaLayout, m_propinaChips, s->chipsPropina(), Theme::DeepOrange, [later](const auto& c) {
        later([c](CobroMesaModalState* st) { st->elegirPropina(c.valor); })(c);
    });
    m_campo->setVisible(s->muestraCampoPropina());
    const auto error = s->errorPropina();
    m_propinaError->setVisible(bool(error));
    m_propinaError->setText(error.value_or(QString()));
    fillChips(m_sumasLayout, m_sumas, s->chipsSumaPropina(), Theme::DeepOrange, [later](const auto& c) {
        later([c](CobroMesaModalState* st) { st->sumarPropina(c.valor); })(c);
    });
    m_etiquetaTotal->setText(s->etiquetaTotal());
    const auto detalle = s->detalleTotal();
    m_detalleTotal->setVisible(bool(detalle));
    m_detalleTotal->setText(detalle.value_or(QString()));
    m_montoTotal->setText(s->montoTotalTexto());
    m_montoTotal->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(s->colorTotal())));
    m_confirmar->setText(s->etiquetaConfirmar());
    Theme::styleFilledButton(m_confirmar, s->colorConfirmar(), Theme::White);
    // Panes that appear or vanish change the height the dialog wants, so the layout around it is
    // told to ask for the size again.
    updateGeometry();
}

void CobroMesaModal::confirmar() {
    if (!m_state)
        return;
    const std::optional<cobro_mesa::Confirmacion> c = m_state->confirmar();
    // No value means the state refused the confirmation: the dialog stays open and is redrawn with
    // whatever the state now reports, such as a tip error.
    if (!c) {
        refresh();
        return;
    }
    // The value travels inside a QVariant, which is why the header declares Confirmacion as a
    // metatype; execFor turns it back into the typed optional that show() answers.
    done(QVariant::fromValue(*c));
}

// A missing host or state answers nullopt at once, the same as a cancelled dialog, so the caller
// cannot tell these cases apart.
QCoro::Task<std::optional<cobro_mesa::Confirmacion>> CobroMesaModal::show(QWidget* context,
                                                                          CobroMesaModalState* state) {
    ModalHost* host = ModalHost::of(context);
    if (!host || !state)
        co_return std::nullopt;
    ModalOptions o = ModalOptions::dialog(true);
    o.maxHeightFraction = kMaxHeightFraction;
    // The modal is created only after the checks, so the early return leaves no widget without an
    // owner.
    auto* modal = new CobroMesaModal(state);
    co_return co_await host->execFor<cobro_mesa::Confirmacion>(modal, o);
}

} // namespace orvia
