/*
 * Closes a cash shift in one dialog with two stages: a form for the counted cash, then a Z report
 * that takes its place once the controller holds a closed shift. The controller's changed signal
 * runs refresh(), which makes that switch once and keeps the buttons in step. Closing and printing
 * are coroutines that await the controller and pass its outcome to turno_ui::apply(). After the
 * switch the form's pointers are null, so m_zShown decides which widgets may be touched.
 */
#include "ui/shift/cierre_caja_dialog.h"

#include "data/services/printer_service.h"
#include "ui/common/follow_on.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/shell.h"
#include "ui/common/theme.h"
#include "ui/common/turno_icons.h"
#include "ui/shift/turno_dialog_parts.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/cierre_caja_controller.h"
#include "viewmodels/shift/cierre_z_rows.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

namespace orvia {

namespace {

constexpr int kCierreWidth = 560;
const QColor kCloseRed = Theme::Red600;
const QColor kZGreen = Theme::Green700;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(Theme::Slate200)));
    return line;
}

// An invalid textColor means the row has no colour of its own: the label then falls back to
// Slate800 and the value to Navy. The index is the position in the whole list, so object names
// stay unique inside and outside the framed block.
QWidget* zRow(const ZRow& r, int index, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("zRow%1").arg(index));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(10);
    auto* label = new PlainLabel(r.label, w);
    label->setObjectName(QStringLiteral("zRowLabel"));
    label->setFont(Theme::textFont(13, r.bold ? QFont::Bold : QFont::Normal));
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(Theme::rgba(r.textColor.isValid() ? r.textColor : Theme::Slate800)));
    label->setWordWrap(true);
    // The label takes the spare width and wraps, while the value beside it has no stretch.
    row->addWidget(label, 1);
    auto* value = new PlainLabel(r.value, w);
    value->setObjectName(QStringLiteral("zRowValue"));
    value->setFont(Theme::textFont(14, r.bold ? QFont::Bold : QFont::Normal));
    value->setStyleSheet(
        QStringLiteral("color: %1;").arg(Theme::rgba(r.textColor.isValid() ? r.textColor : Theme::Navy)));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value);
    return w;
}

} // namespace

// The controller comes first because refresh() reads it, and buildForm() has to fill in the button
// pointers before refresh() uses them.
CierreCajaDialog::CierreCajaDialog(Shell& shell, QWidget* parent)
    : ModalDialog(parent), m_shell(shell),
      m_form(new CierreCajaController(shell.turnoViewModel(), shell.printer(), this, this)) {
    setObjectName(kObjectName);
    m_scroll = new ScrollingContent(this, buildForm());
    setFixedWidth(kCierreWidth);
    connect(m_form, &CierreCajaController::changed, this, &CierreCajaDialog::refresh);
    tellWhenGone(m_form);
    refresh();
}

// Runs before QObject deletes the dialog's children, so the controller can still be told that its
// screen is going.
CierreCajaDialog::~CierreCajaDialog() {
    m_form->screenGone();
}

CierreCajaDialog* CierreCajaDialog::open(Shell& shell, std::function<void()> onRefresh) {
    return turno_ui::openOnce<CierreCajaDialog>(shell, true, [&] {
        auto* dialog = new CierreCajaDialog(shell);
        // Calling an empty std::function throws, so none is connected. The move into the handler
        // uses up the caller's callback, which means this factory is good for one run.
        if (onRefresh) {
            // Not at once: the opening it offers would come up under the finger that just left.
            connect(dialog, &CierreCajaDialog::refreshRequested, dialog,
                    [dialog, window = &shell.navigator(), onRefresh = std::move(onRefresh)] {
                        // The pause is read when the signal arrives, not when the dialog opens, so
                        // a change to the timings in between counts.
                        runUnlessTouched(window, dialog->timings().followOnPauseMs, onRefresh);
                    });
        }
        return dialog;
    });
}

// Put together anew on each call from the catalogue's issuer and the signed-in session; nothing is
// cached here.
CierreZEncabezado CierreCajaDialog::encabezado() const {
    return encabezadoCierre(m_shell.posViewModel().emisorCatalogo(), &m_shell.authViewModel());
}

// The width is fixed, so only the height varies. It is asked of m_scroll each time and so follows
// the change from form to report.
QSize CierreCajaDialog::sizeHint() const {
    return {kCierreWidth, m_scroll->dialogHeight(kCierreWidth)};
}

void CierreCajaDialog::keyPressEvent(QKeyEvent* e) {
    // The Z report is left only one way; Escape takes it too.
    if (m_zShown && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Accepting and returning keeps ModalDialog from handling the same key as well.
        e->accept();
        cerrarYVolver();
        return;
    }
    // Escape on the form, or with a modifier held, gets the base dialog's usual handling.
    ModalDialog::keyPressEvent(e);
}

// The controller answers at once here, without an await, so no guard for a destroyed dialog is
// needed. This is the one place that passes on refreshRequested: finishing the close doesn't
// announce it, leaving the report does.
void CierreCajaDialog::cerrarYVolver() {
    turno_ui::apply(this, m_shell, m_form->cerrarYVolver(), [this] { emit refreshRequested(); });
}

// Returns the form without a parent, for m_scroll to take in, and sets the four member pointers
// that refresh() clears when the report replaces it.
QWidget* CierreCajaDialog::buildForm() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cierreForm"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(26, 24, 26, 22);
    col->setSpacing(0);
    col->addWidget(turno_ui::heading(turnoIcon(TurnoIcon::Lock, kCloseRed, 28), kCloseRed,
                                     QStringLiteral("CIERRE Z DE TURNO"),
                                     QStringLiteral("Arqueo ciego y declaración de efectivo"), content));
    col->addSpacing(22);
    // The pair comes back with the amount first and the notes second; swapping the targets would
    // compile and mix up the two fields.
    std::tie(m_declarado, m_notas) = turno_ui::amountAndText(
        col,
        {.amountLabel = QStringLiteral("Total Efectivo Físico Contado en Gaveta (CLP):"),
         .amountName = QStringLiteral("cierreDeclaradoField"),
         .textLabel = QStringLiteral("Observaciones de Cierre (Opcional)"),
         .textHint = QStringLiteral("Ej: Todo en orden, cierre turno noche"),
         .textName = QStringLiteral("cierreNotasField")},
        content);
    col->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), content);
    m_cancel->setObjectName(QStringLiteral("cierreCancelButton"));
    Theme::styleTextButton(m_cancel, Theme::Slate500);
    m_cancel->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_cancel);
    m_submit = new BusyButton(QStringLiteral("FINALIZAR Y CERRAR TURNO"), content);
    m_submit->setObjectName(QStringLiteral("cierreSubmitButton"));
    m_submit->setFill(kCloseRed, Theme::White);
    m_submit->setMinimumWidth(280);
    buttons->addWidget(m_submit);
    col->addLayout(buttons);

    // The controller is asked at the moment of the tap, so the answer doesn't depend on refresh()
    // having disabled the button already.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_form->isDismissible())
            dismiss();
    });
    connect(m_declarado, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->declarado = s; });
    connect(m_notas, &QLineEdit::textChanged, this, [this](const QString& s) { m_form->notas = s; });
    // Only the notes field is connected to submit on Enter here; the amount field has no such
    // connection, unlike in the opening dialog.
    connect(m_notas, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        auto t = _efectuarCierre();
        Q_UNUSED(t);
    });
    return content;
}

// Needs a closed shift, as cerrado() is dereferenced without a test; refresh() checks it before
// calling. Besides returning the report, this sets m_print and installs the footer in m_scroll.
QWidget* CierreCajaDialog::buildZReport() {
    const TurnoModel& turno = *m_form->cerrado();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("zReport"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(26, 22, 26, 20);
    col->setSpacing(0);
    col->addWidget(turno_ui::heading(
        turnoIcon(TurnoIcon::CheckCircle, kZGreen, 28), kZGreen, QStringLiteral("INFORME DE CIERRE Z"),
        QStringLiteral("Turno #") + QString::number(turno.id) + QStringLiteral(" Finalizado"), content));
    col->addSpacing(14);

    addZRows(col, content, turno);
    col->addSpacing(14);

    addZResult(col, content, turno);

    // The ways out stay below the report, in view however short the window.
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("zFooter"));
    auto* foot = new QVBoxLayout(footer);
    foot->setContentsMargins(26, 12, 26, 20);
    foot->setSpacing(10);
    m_print = new BusyButton(QStringLiteral("IMPRIMIR INFORME CIERRE Z (ESC/POS)"), footer);
    m_print->setObjectName(QStringLiteral("zPrintButton"));
    m_print->setFill(Theme::Navy, Theme::White);
    m_print->setIconSize(QSize(22, 22));
    m_print->setRestingIcon(turnoIcon(TurnoIcon::Print, Theme::White, 22));
    foot->addWidget(m_print);
    auto* back = new QPushButton(QStringLiteral("CERRAR Y VOLVER"), footer);
    back->setObjectName(QStringLiteral("zCloseButton"));
    back->setMinimumHeight(Theme::ButtonHeight);
    back->setFont(Theme::textFont(15, QFont::Bold));
    back->setFocusPolicy(Qt::NoFocus);
    back->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 12px; padding: 8px 12px; }")
            .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Navy), Theme::rgba(Theme::Slate400)));
    foot->addWidget(back);
    // The footer goes in while the report is still being built, so both are in place when
    // refresh() calls contentChanged().
    m_scroll->setFooter(footer);

    connect(m_print, &QPushButton::clicked, this, [this] {
        auto t = _imprimirCierreZ();
        Q_UNUSED(t);
    });
    connect(back, &QPushButton::clicked, this, [this] { cerrarYVolver(); });
    return content;
}

// Framed rows share one block, created at the first of them. For rows plain, framed, framed,
// plain, row 0 goes in the column, row 1 draws a divider and creates the block, row 2 joins it and
// row 3 follows below. Framed rows have to be adjacent to keep their order on screen: a later one
// would still land in that first block.
void CierreCajaDialog::addZRows(QVBoxLayout* col, QWidget* content, const TurnoModel& turno) {
    const QList<ZRow> rows = buildZRows(turno);
    QFrame* frame = nullptr;
    QVBoxLayout* frameCol = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        const ZRow& r = rows[i];
        if (r.framed && !frame) {
            col->addSpacing(6);
            col->addWidget(divider(content));
            col->addSpacing(8);
            frame = new QFrame(content);
            frame->setObjectName(QStringLiteral("zFiscalBlock"));
            frame->setStyleSheet(QStringLiteral("QFrame#zFiscalBlock { background: %1; border: 1px solid %2;"
                                                " border-radius: 10px; }")
                                     .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200)));
            frameCol = new QVBoxLayout(frame);
            frameCol->setContentsMargins(12, 6, 12, 6);
            frameCol->setSpacing(0);
            col->addWidget(frame);
            // The first framed row takes the branch above, which already draws a divider, so its
            // own dividerBefore isn't read.
            col->addSpacing(6);
        } else if (r.dividerBefore) {
            col->addSpacing(6);
            col->addWidget(divider(content));
            col->addSpacing(6);
        }
        // frameCol can't be null here, because the first framed row has created it by now.
        if (r.framed)
            frameCol->addWidget(zRow(r, i, frame));
        else
            col->addWidget(zRow(r, i, content));
    }
}

void CierreCajaDialog::addZResult(QVBoxLayout* col, QWidget* content, const TurnoModel& turno) {
    const ZResultado resultado = buildZResultado(turno);
    auto* box = new QFrame(content);
    box->setObjectName(QStringLiteral("zResultBox"));
    // The transparency is set on a copy, leaving the border and the texts with the full colour.
    QColor soft = resultado.color;
    soft.setAlphaF(0.10);
    // The rule names this box because QLabel derives from QFrame: a plain QFrame rule would draw
    // the border around labels inside too.
    box->setStyleSheet(
        QStringLiteral("QFrame#zResultBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::rgba(soft), Theme::rgba(resultado.color)));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(16, 12, 16, 12);
    auto* label = new PlainLabel(resultado.label, box);
    label->setObjectName(QStringLiteral("zResultLabel"));
    label->setWordWrap(true);
    label->setFont(Theme::textFont(17, QFont::ExtraBold));
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(resultado.color)));
    boxRow->addWidget(label, 1);
    auto* value = new PlainLabel(resultado.value, box);
    value->setObjectName(QStringLiteral("zResultValue"));
    value->setFont(Theme::textFont(20, QFont::ExtraBold));
    value->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(resultado.color)));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    boxRow->addWidget(value);
    col->addWidget(box);
}

// While this waits, refresh() may already have replaced the form with the report, so nothing after
// the await touches the form's widgets. If the dialog was closed or destroyed meanwhile, the
// outcome is dropped.
QCoro::Task<> CierreCajaDialog::_efectuarCierre() {
    QPointer self(this);
    Shell& shell = m_shell;
    const TurnoDialogOutcome outcome = co_await m_form->efectuarCierre();
    if (!self || isDone())
        co_return;
    turno_ui::apply(this, shell, outcome);
}

// The busy state of the print button comes from isPrinting() through refresh(), not from here. An
// outcome that arrives after the dialog has closed isn't applied.
QCoro::Task<> CierreCajaDialog::_imprimirCierreZ() {
    QPointer self(this);
    Shell& shell = m_shell;
    const TurnoDialogOutcome outcome = co_await m_form->imprimirCierreZ();
    if (!self || isDone())
        co_return;
    turno_ui::apply(this, shell, outcome);
}

void CierreCajaDialog::refresh() {
    setDismissBlocked(!m_form->isDismissible());
    // The switch goes one way. Without m_zShown, each later changed signal, such as one during
    // printing, would build the report again.
    if (m_form->cerrado() && !m_zShown) {
        m_zShown = true;
        // The form's widgets go with the old content; only the Z report's are used from here.
        QWidget* old = m_scroll->takeWidget();
        // deleteLater() leaves the old widgets alive until control returns to the event loop, as a
        // handler of one of them may still be running. The pointers are cleared at once so that no
        // later code uses them.
        m_declarado = nullptr;
        m_notas = nullptr;
        m_cancel = nullptr;
        m_submit = nullptr;
        if (old)
            old->deleteLater();
        // buildZReport() finishes, footer included, before setWidget() runs; contentChanged()
        // comes last so that it sees the new content.
        m_scroll->setWidget(buildZReport());
        m_scroll->contentChanged();
        // Escape reaches the dialog: the form's field that had the focus is gone.
        setFocus(Qt::OtherFocusReason);
    }
    // Returning here is required: m_submit and m_cancel are null once the report is shown.
    if (m_zShown) {
        m_print->setBusy(m_form->isPrinting());
        return;
    }
    m_submit->setBusy(m_form->isBusy());
    m_cancel->setEnabled(m_form->isDismissible());
}

} // namespace orvia
