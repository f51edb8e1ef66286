/*
 * Shows the pending payments as a column of boxes and passes the cashier's answers on to
 * PagosPendientes. It keeps no copy of the payments: the service's changed signal leads to
 * rebuild, which throws away the rows and makes them again from the service's current state.
 * Buttons carry just the payment's id, so an answer goes to the service and its effect comes back
 * through changed. The banner hides itself when there is nothing to tell.
 */
#include "ui/counter/pagos_pendientes_banner.h"

#include "data/services/pagos_pendientes.h"
#include "ui/common/modal_host.h"
#include "ui/common/plain_label.h"
#include "ui/common/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

namespace {
PlainLabel* bannerLine(QWidget* parent, const QString& name, const QString& text, const QFont& font) {
    auto* l = new PlainLabel(text, parent);
    l->setObjectName(name);
    l->setFont(font);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return l;
}
} // namespace

// The service is held by reference and must outlive the banner. The closing rebuild shows payments
// that were already pending before the connection existed.
PagosPendientesBanner::PagosPendientesBanner(PagosPendientes& pendientes,
                                             std::function<void()> abrirHistorial, QWidget* parent)
    : QFrame(parent), m_pendientes(pendientes), m_abrirHistorial(std::move(abrirHistorial)) {
    setObjectName(QStringLiteral("pagosPendientes"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(12, 8, 12, 8);
    m_rows->setSpacing(8);
    connect(&m_pendientes, &PagosPendientes::changed, this, &PagosPendientesBanner::rebuild);
    rebuild();
}

void PagosPendientesBanner::rebuild() {
    // takeAt hands over the layout item, hence the delete below, and answers null once the layout
    // is empty, which ends the loop.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Its button may be the one being handled: the row goes on the next turn of the event loop.
        if (QWidget* w = item->widget()) {
            // Hiding and unparenting take the old row off the banner at once, although it is
            // destroyed later; otherwise old and new boxes would share the banner for a moment.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const QList<PagoPendienteModel> pagos = m_pendientes.lista();
    // Read after the list: reading it is what sets a record aside.
    const QString apartados = m_pendientes.apartados();
    // The notice about an unreadable record goes above the payments. It has no list of actions and
    // can be acknowledged straight away.
    if (!apartados.isEmpty()) {
        QPushButton* ok = addBox(kApartadoTitulo, {}, kApartadoQueHacer.arg(apartados), true);
        connect(ok, &QPushButton::clicked, this, [this] { m_pendientes.reconocerApartados(); });
    }
    for (const PagoPendienteModel& p : pagos) {
        // A payment in progress shows kEnCurso in place of its own advice, has its "Entendido"
        // disabled and gets none of the extra buttons below.
        const bool enTramite = m_pendientes.enTramite(p.id);
        QPushButton* ok =
            addBox(kTitulo + QStringLiteral(": ") + p.titulo(), p.acciones.join(QLatin1Char('\n')),
                   enTramite ? kEnCurso : p.queHacer(), !enTramite);
        // Copied for the handlers, because p refers to the local list, which is gone when rebuild
        // returns.
        const QString id = p.id;
        connect(ok, &QPushButton::clicked, this, [this, id] { m_pendientes.reconocer(id); });
        // A sale that may be recorded: nothing is cancelled until the history says it is not there.
        if (p.venta && !enTramite) {
            // addBox answers only its button, so the box and its row are reached through it. This
            // relies on addBox making the button a child of the box and giving the box a
            // QHBoxLayout.
            QWidget* box = ok->parentWidget();
            auto* row = qobject_cast<QHBoxLayout*>(box->layout());
            auto* reenviar = new QPushButton(QStringLiteral("Enviar de nuevo"), box);
            reenviar->setObjectName(QStringLiteral("pagoPendienteReenviar"));
            auto* historial = new QPushButton(QStringLiteral("Ver historial"), box);
            historial->setObjectName(QStringLiteral("pagoPendienteHistorial"));
            auto* noEsta = new QPushButton(QStringLiteral("No está en el historial"), box);
            noEsta->setObjectName(QStringLiteral("pagoPendienteNoRegistrada"));
            for (QPushButton* b : {reenviar, historial, noEsta}) {
                b->setMinimumHeight(Theme::ButtonHeight);
                b->setFont(Theme::textFont(14, QFont::DemiBold));
                b->setFocusPolicy(Qt::NoFocus);
                Theme::styleFilledButton(b, Theme::White, Theme::RedDark);
                // Each button goes in just before "Entendido" and pushes it right. With the texts
                // at 0 and "Entendido" at 1, the three take 1, 2 and 3 and "Entendido" ends at 4.
                row->insertWidget(row->indexOf(ok), b, 0, Qt::AlignVCenter);
            }
            connect(reenviar, &QPushButton::clicked, this, [this, id] { m_pendientes.reenviar(id); });
            connect(historial, &QPushButton::clicked, this, [this] {
                if (m_abrirHistorial)
                    m_abrirHistorial();
            });
            connect(noEsta, &QPushButton::clicked, this, [this, id] {
                // The coroutine starts at this call and goes on after the task object is dropped;
                // nothing here waits for its end.
                auto t = noEstaEnHistorial(id);
                Q_UNUSED(t);
            });
            // Acknowledged only once it is settled.
            ok->setEnabled(false);
        }
    }
    setVisible(!pagos.isEmpty() || !apartados.isEmpty());
}

// Adds a box at the end of m_rows and answers its "Entendido" button unconnected: the caller
// decides what acknowledging means.
QPushButton* PagosPendientesBanner::addBox(const QString& titulo, const QString& acciones,
                                           const QString& queHacer, bool puedeCerrarse) {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("pagoPendiente"));
    box->setStyleSheet(QStringLiteral("QFrame#pagoPendiente { background: %1; border-radius: 10px; }")
                           .arg(Theme::rgba(Theme::RedDark)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        bannerLine(box, QStringLiteral("pagoPendienteTitulo"), titulo, Theme::textFont(15, QFont::Bold)));
    // Without actions no label is made, so the box has no blank line between title and advice.
    if (!acciones.isEmpty())
        texts->addWidget(
            bannerLine(box, QStringLiteral("pagoPendienteAcciones"), acciones, Theme::textFont(12)));
    texts->addWidget(bannerLine(box, QStringLiteral("pagoPendienteQueHacer"), queHacer,
                                Theme::textFont(14, QFont::DemiBold)));
    row->addLayout(texts, 1);
    auto* ok = new QPushButton(QStringLiteral("Entendido"), box);
    ok->setObjectName(QStringLiteral("pagoPendienteEntendido"));
    ok->setMinimumHeight(Theme::ButtonHeight);
    ok->setFont(Theme::textFont(14, QFont::DemiBold));
    ok->setFocusPolicy(Qt::NoFocus);
    Theme::styleFilledButton(ok, Theme::White, Theme::RedDark);
    // The outcome first: a payment still being settled cannot be put aside.
    ok->setEnabled(puedeCerrarse);
    row->addWidget(ok, 0, Qt::AlignVCenter);
    m_rows->addWidget(box);
    return ok;
}

// The id is taken by value because it must last while the question is open. A rebuild in that time
// can delete the button, and with it the handler that held the caller's copy.
QCoro::Task<> PagosPendientesBanner::noEstaEnHistorial(QString id) {
    QPointer self(this);
    const QList<AlertButton> buttons =
        AlertDialog::volverO(QStringLiteral("Confirmar"), Theme::RedDark, QStringLiteral("noRegistrada"),
                             QStringLiteral("Confirmar"));
    const QVariant answer = co_await AlertDialog::ask(
        this, QStringLiteral("¿La venta no está en el historial?"),
        QStringLiteral("Confirme solo si buscó la venta en el historial y no está: el pago de la tarjeta se "
                       "anulará en el terminal; otros pagos se devuelven a mano."),
        buttons);
    // The banner may be gone by the time the answer comes, so self is tested before any member is
    // touched. An invalid or false answer counts as a no and leaves the payment as it was.
    if (!self || !answer.toBool())
        co_return;
    m_pendientes.ventaNoRegistrada(id);
}

} // namespace orvia
