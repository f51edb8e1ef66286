/*
 * Shows one table's order as a modal sheet with header, lines, totals and actions. The order is
 * held by ComandaSheetController: buttons call it, often after a dialog, and its changed signal
 * runs redraw, which rebuilds the lines and sets the buttons from the order, the busy flag and the
 * order lock. CobroMesaFlow runs the charge beside it, feeding the same busy flag and locking the
 * order while an approved payment waits for its sale. Handlers that wait for a dialog are
 * coroutines, so they check that the sheet still exists before they touch it again.
 */
#include "ui/tables/comanda_mesa_sheet.h"

#include "core/utils/app_formatters.h"
#include "ui/common/navigator.h"
#include "ui/common/painted_icon.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui/tables/catalogo_picker_modal.h"
#include "ui/tables/cobro_mesa_flow.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/tables/cobro_mesa_controller.h"
#include "viewmodels/tables/comanda_sheet_controller.h"
#include "viewmodels/tables/mesas_view_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace orvia {

namespace {

// Drawn on a 24x24 grid, so they look the same whatever fonts the till has.
QIcon binIcon(const QColor& c) {
    return paintedIcon(24, [c](QPainter& p) {
        setIconStroke(p, c);
        // The lid is the line at y 6.5, with three strokes above it for the handle. The body is an
        // open path that starts and ends on the lid line, so no closing stroke is drawn over the
        // lid.
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        QPainterPath body;
        body.moveTo(6, 6.5);
        body.lineTo(7.2, 20.5);
        body.lineTo(16.8, 20.5);
        body.lineTo(18, 6.5);
        p.drawPath(body);
        p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
        p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
    });
}

QIcon linkIcon(const QColor& c) {
    return paintedIcon(24, [c](QPainter& p) {
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The links span x 2.5 to 13.5 and 10.5 to 21.5, so they overlap by 3 units in the middle
        // of the grid and read as a chain.
        p.drawRoundedRect(QRectF(2.5, 8, 11, 8), 4, 4);
        p.drawRoundedRect(QRectF(10.5, 8, 11, 8), 4, 4);
    });
}

// A fork and a knife.
QIcon restaurantIcon(const QColor& c) {
    return paintedIcon(24, [c](QPainter& p) {
        setIconStroke(p, c);
        for (qreal x : {5.0, 8.0, 11.0})
            p.drawLine(QPointF(x, 2.5), QPointF(x, 8));
        // Qt counts arc angles in sixteenths of a degree, so this starts at 180 degrees and sweeps
        // 180 counter-clockwise, which is the lower half of the ellipse. It runs from (5, 8)
        // through (8, 12) to (11, 8), joining the outer tines to the top of the handle.
        p.drawArc(QRectF(5, 4, 6, 8), 180 * 16, 180 * 16);
        p.drawLine(QPointF(8, 12), QPointF(8, 21.5));
        QPainterPath blade;
        blade.moveTo(17, 21.5);
        blade.lineTo(17, 2.5);
        blade.cubicTo(20, 4, 20.5, 9, 20, 13);
        blade.lineTo(17, 13);
        p.drawPath(blade);
    });
}

// A till receipt with a torn edge.
QIcon receiptIcon(const QColor& c) {
    return paintedIcon(24, [c](QPainter& p) {
        setIconStroke(p, c);
        QPainterPath paper;
        paper.moveTo(5, 2.5);
        paper.lineTo(19, 2.5);
        paper.lineTo(19, 21.5);
        // Each pass draws one tooth 3.5 wide, going up to y 19.5 and back down to 21.5. The first
        // ends at x 15.5 and the fourth at 15.5 - 3 * 3.5 = 5, so four teeth cover the paper's
        // width from 19 to 5. Changing the count or the width needs the other one to follow.
        for (int i = 0; i < 4; ++i) {
            paper.lineTo(17.25 - i * 3.5, 19.5);
            paper.lineTo(15.5 - i * 3.5, 21.5);
        }
        paper.lineTo(5, 21.5);
        paper.closeSubpath();
        p.drawPath(paper);
        for (qreal y : {7.5, 11.5, 15.5})
            p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
    });
}

QString colour(const QColor& c) {
    return Theme::rgba(c);
}

QLabel* sheetLabel(const QString& text, QWidget* parent, int px, QFont::Weight w, const QColor& c,
                   const QString& name = QString()) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(px, w));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour(c)));
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A framed line of text above the actions.
QLabel* noticeBox(const QString& name, const QColor& text, const QColor& background, const QColor& border,
                  QWidget* parent) {
    // The box starts without text; redraw fills it and decides whether it is visible.
    auto* l = new PlainLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setFont(Theme::textFont(13, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                                    " border-radius: 10px; padding: 8px 12px; }")
                         .arg(colour(text), colour(background), colour(border)));
    return l;
}

// The fixed size keeps the touch area the same whatever the glyph's width. An empty `glyph` is
// allowed, and such callers set an icon afterwards; an empty `tip` is used for the plus and minus
// of a line.
QToolButton* glyphButton(const QString& glyph, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(plainToolTip(tip));
    b->setObjectName(name);
    b->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    b->setFont(Theme::textFont(20));
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 24px; color: %1; }"
                                    "QToolButton:hover { background: %2; }"
                                    "QToolButton:disabled { color: %3; }")
                         .arg(colour(Theme::Slate800), colour(Theme::Slate200), colour(Theme::Slate400)));
    return b;
}

// A borderless list under `col` that scrolls past `maxHeight`; answers the column its rows go in.
QVBoxLayout* scrollingRows(QVBoxLayout* col, QWidget* content, int maxHeight) {
    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(maxHeight);
    // The holder needs no parent here, because setWidget makes the scroll area its owner.
    auto* holder = new QWidget;
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);
    col->addWidget(scroll);
    // Callers reach the holder through parentWidget() of this layout and use it as the parent of
    // their rows.
    return rows;
}

// A list of tables to pick from, one row each; a tap answers the row's table id.
AlertDialog* tablePicker(const QString& title, const QString& text, const QList<MesaModel>& mesas,
                         const std::function<QString(const MesaModel&)>& subtitle,
                         const std::function<QColor(const MesaModel&)>& iconColour, const QString& trailing,
                         const QString& rowPrefix) {
    // Cancelar carries an invalid QVariant, which cannot be taken for a table id: byId answers
    // nullopt for it.
    auto* dialog = new AlertDialog(title, QString(),
                                   {AlertButton{QStringLiteral("Cancelar"), QVariant(), QColor(),
                                                Theme::Slate500, QStringLiteral("pickerCancelar")}});
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(sheetLabel(text, content, 14, QFont::Normal, Theme::Slate500));
    QVBoxLayout* rows = scrollingRows(col, content, 320);
    QWidget* holder = rows->parentWidget();
    for (const MesaModel& m : mesas) {
        auto* row = new QPushButton(holder);
        // The id makes the name unique within the list: with the prefix "unirMesa", table 7 gets
        // "unirMesa7" and its subtitle "unirMesa7Estado".
        row->setObjectName(rowPrefix + QString::number(m.id));
        // A QPushButton takes its size hint from its own text and icon, not from a layout placed
        // on it, so the room for the two text lines is given by hand.
        row->setMinimumHeight(56);
        row->setFocusPolicy(Qt::NoFocus);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 4, 10, 4);
        auto* icon = sheetLabel(QStringLiteral("▣"), row, 22, QFont::Bold, iconColour(m));
        h->addWidget(icon);
        auto* v = new QVBoxLayout;
        v->addWidget(sheetLabel(m.numero, row, 15, QFont::Bold, Theme::Navy));
        v->addWidget(
            sheetLabel(subtitle(m), row, 12, QFont::Normal, Theme::Slate500, row->objectName() + "Estado"));
        h->addLayout(v, 1);
        h->addWidget(sheetLabel(trailing, row, 18, QFont::Normal, Theme::Slate400));
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; background: %1; border: 1px solid %2;"
                           " border-radius: 10px; }")
                .arg(colour(Theme::White), colour(Theme::Slate200)));
        // `m` ends with the loop pass, so the handler keeps a copy of the id. The dialog is the
        // connection's context, so the handler cannot run after the dialog is destroyed.
        const qint64 id = m.id;
        QObject::connect(row, &QPushButton::clicked, dialog, [dialog, id] { dialog->done(QVariant(id)); });
        rows->addWidget(row);
    }
    // The stretch keeps a short list at the top instead of spreading its rows over the whole
    // height.
    rows->addStretch(1);
    dialog->setContent(content);
    return dialog;
}

// This is a free coroutine that owns its arguments, because it can still be running after the
// sheet and the picker have gone. Without a controller it answers a failed outcome with the usual
// error text instead of leaving the picker without an answer.
QCoro::Task<CatalogoPickerModal::Outcome> agregarPlato(QPointer<ComandaSheetController> ctl, qint64 comandaId,
                                                       Json item) {
    if (!ctl)
        co_return CatalogoPickerModal::Outcome{false, ComandaSheetController::kAgregarError};
    const ComandaSheetController::AddOutcome r = co_await ctl->agregarPlato(comandaId, std::move(item));
    co_return CatalogoPickerModal::Outcome{r.ok, r.error};
}

std::optional<MesaModel> byId(const QList<MesaModel>& mesas, const QVariant& v) {
    // A bool is refused before the conversion, because true would become 1 and pick the table with
    // that id. Invalid answers and ids that are not in the list also give nullopt, so callers have
    // a single case to check.
    if (!v.isValid() || v.typeId() == QMetaType::Bool)
        return std::nullopt;
    const qint64 id = v.toLongLong();
    for (const MesaModel& m : mesas)
        if (m.id == id)
            return m;
    return std::nullopt;
}

// What a line is: its name, its kitchen state and its changes, extras and notes.
QVBoxLayout* comandaLineInfo(const DetalleComandaModel& d, QWidget* row, const QString& id) {
    auto* info = new QVBoxLayout;
    info->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(sheetLabel(ComandaSheetController::lineName(d), row, 15, QFont::Bold, Theme::Navy,
                                  QStringLiteral("lineName") + id));
    const bool pendiente = !d.impresoCocina;
    auto* badge = sheetLabel(pendiente ? QStringLiteral("⏳ Pendiente Envío") : QStringLiteral("👨🍳 En Cocina"),
                             row, 11, QFont::Bold, pendiente ? Theme::Amber700 : Theme::SuccessGreen,
                             QStringLiteral("lineBadge") + id);
    // The state is also kept as a property, so it can be read without comparing the badge's text.
    badge->setProperty("pendiente", pendiente);
    // This replaces the style sheetLabel set, so the text colour is given again along with the
    // background.
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px; }")
            .arg(colour(pendiente ? Theme::Amber700 : Theme::SuccessGreen),
                 colour(pendiente ? Theme::AmberPale : Theme::GreenPale)));
    nameRow->addWidget(badge);
    nameRow->addStretch(1);
    info->addLayout(nameRow);
    const QString cambios = ComandaSheetController::formatCambios(d.cambios);
    // showsModifier gets both the raw value and its formatted text, and a refusal adds no label at
    // all, so the line takes no height for it. The extras below work the same way.
    if (ComandaSheetController::showsModifier(d.cambios, cambios))
        info->addWidget(
            sheetLabel(cambios, row, 12, QFont::Bold, Theme::Amber700, QStringLiteral("lineCambios") + id));
    const QString adic = ComandaSheetController::formatAdicionales(d.adicionales);
    if (ComandaSheetController::showsModifier(d.adicionales, adic))
        info->addWidget(sheetLabel(QStringLiteral("+ ") + adic, row, 12, QFont::Normal, Theme::Slate500,
                                   QStringLiteral("lineAdicionales") + id));
    // A missing note and an empty one are treated alike: neither gets a row.
    if (d.indicaciones && !d.indicaciones->isEmpty()) {
        auto* obs = sheetLabel(QStringLiteral("Obs: ") + *d.indicaciones, row, 12, QFont::Normal,
                               Theme::Blue700, QStringLiteral("lineObs") + id);
        // font() answers a read-only reference, so the font is copied, changed and set again.
        QFont f = obs->font();
        f.setItalic(true);
        obs->setFont(f);
        info->addWidget(obs);
    }
    // Only labels placed directly in the column wrap. The first item is the name row, a layout
    // whose widget() is null, so the cast gives null and the name and badge are skipped.
    for (int i = 0; i < info->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(info->itemAt(i)->widget()))
            l->setWordWrap(true);
    return info;
}

} // namespace

// `mesa` is kept as it was on opening and given to both controllers; the titles and the header
// icon read it, while the order itself is asked from the controller at each redraw. The widgets
// come before the signals that lead to redraw, because redraw writes to nearly all of them.
ComandaMesaSheet::ComandaMesaSheet(Shell& shell, MesaModel mesa, QWidget* parent)
    : ModalDialog(parent), m_shell(shell), m_mesa(std::move(mesa)) {
    setObjectName(kObjectName);
    setFixedWidth(kWidth);
    ComandaSheetController::Deps deps;
    deps.mesas = &shell.mesasViewModel();
    deps.auth = &shell.authViewModel();
    deps.pos = &shell.posViewModel();
    deps.printer = &shell.printer();
    deps.kitchen = &shell.kitchen();
    m_controller = new ComandaSheetController(deps, m_mesa, this);
    connect(m_controller, &ComandaSheetController::refreshRequested, this,
            &ComandaMesaSheet::refreshRequested);

    // The sheet is both the flow's parent and the widget its dialogs open over. The order
    // controller has to exist by now, since the charge's busy signal is tied to it just below.
    m_cobro = new CobroMesaFlow(shell, m_mesa, this, this);
    CobroMesaController* cobro = &m_cobro->controller();
    // The charge has no busy flag of its own on this sheet: it sets the order controller's, which
    // redraw and the handlers ask. That keeps order actions and a running charge from overlapping.
    connect(cobro, &CobroMesaController::busyChanged, m_controller, &ComandaSheetController::setBusy);
    connect(cobro, &CobroMesaController::closeRequested, this, [this] { done(); });
    connect(cobro, &CobroMesaController::refreshRequested, this, &ComandaMesaSheet::refreshRequested);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(10);
    buildHeader(col);
    auto* div1 = new QFrame(this);
    div1->setFrameShape(QFrame::HLine);
    div1->setStyleSheet(QStringLiteral("color: %1;").arg(colour(Theme::Slate200)));
    col->addWidget(div1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sheetLines"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_linesHolder = new QWidget;
    m_lines = new QVBoxLayout(m_linesHolder);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(0);
    scroll->setWidget(m_linesHolder);
    // The lines are the only part with a stretch, so they take the spare height and scroll, while
    // the header, totals and actions keep their own size.
    col->addWidget(scroll, 1);

    auto* div2 = new QFrame(this);
    div2->setFrameShape(QFrame::HLine);
    div2->setStyleSheet(QStringLiteral("color: %1;").arg(colour(Theme::Slate200)));
    col->addWidget(div2);
    buildTotals(col);

    m_warning =
        noticeBox(QStringLiteral("pendingWarning"), Theme::Amber700, Theme::AmberPale, Theme::Amber, this);
    col->addWidget(m_warning);
    m_bloqueo =
        noticeBox(QStringLiteral("aprobadoBanner"), Theme::RedDark, Theme::RedPale, Theme::RedDark, this);
    col->addWidget(m_bloqueo);
    buildActions(col);

    connect(m_controller, &ComandaSheetController::changed, this, &ComandaMesaSheet::redraw);
    connect(m_controller, &ComandaSheetController::notice, this, &ComandaMesaSheet::showNotice);
    tellWhenGone(m_controller);
    // A kept approval binds the order to the amount it approved.
    connect(&m_cobro->controller(), &CobroMesaController::aprobadoChanged, this,
            [this] { m_controller->setOrderLocked(m_cobro->hasPendingApproval()); });
    // Closed from outside (the session ended) with an approval no sale holds: the charge stays to
    // cancel it where the peer can.
    connect(this, &ModalDialog::finished, m_cobro, &CobroMesaFlow::abandonar);
    // Nothing has signalled a change yet, so the first fill is called by hand; until then the
    // amounts and the kitchen button have no text.
    redraw();
}

ComandaMesaSheet::~ComandaMesaSheet() {
    // The controller is told while it can still be reached, before the base class destructors
    // begin to delete child objects.
    m_controller->screenGone();
}

// The pickers use dialog(true), which lets a tap outside close them. The sheet passes false, so
// leaving goes through _cerrar and its question about an approved payment.
ModalOptions ComandaMesaSheet::modalOptions() {
    ModalOptions o = ModalOptions::dialog(false);
    o.maxHeightFraction = 0.9;
    return o;
}

// Answers as soon as the sheet is open, without waiting for it to close, so the caller can connect
// to its signals. The pointer must not be used once the sheet has been destroyed.
ComandaMesaSheet* ComandaMesaSheet::open(Shell& shell, MesaModel mesa) {
    auto* sheet = new ComandaMesaSheet(shell, std::move(mesa));
    shell.navigator().modalHost()->open(sheet, modalOptions());
    return sheet;
}

// The wanted height is fixed and does not follow the number of lines, so the sheet keeps its size
// as dishes come and go. The height fraction in modalOptions still limits it: at 800 pixels
// available the limit is 720, less than the 760 asked for here.
QSize ComandaMesaSheet::sizeHint() const {
    return {kWidth, 760};
}

void ComandaMesaSheet::buildHeader(QVBoxLayout* col) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // This is read once from the table as it was on opening, so the icon and its colours do not
    // change while the sheet is open.
    const bool precuenta = m_mesa.isPrecuenta();
    auto* icon = new PlainLabel(this);
    icon->setPixmap((precuenta ? receiptIcon(Theme::Purple) : restaurantIcon(Theme::Blue700)).pixmap(28, 28));
    icon->setObjectName(QStringLiteral("sheetIcon"));
    icon->setProperty("precuenta", precuenta);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(52, 52);
    icon->setFont(Theme::textFont(24));
    icon->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; }")
                            .arg(colour(precuenta ? Theme::Lilac : Theme::BluePale),
                                 colour(precuenta ? Theme::Purple : Theme::Blue700)));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(sheetLabel(m_mesa.numero.toUpper(), this, 22, QFont::Bold, Theme::Navy,
                                QStringLiteral("sheetTitle")));
    m_info = sheetLabel(QString(), this, 13, QFont::Normal, Theme::Slate500, QStringLiteral("sheetInfo"));
    texts->addWidget(m_info);
    row->addLayout(texts, 1);

    auto* trasladar = glyphButton(QStringLiteral("⇄"), QStringLiteral("Trasladar Mesa"),
                                  QStringLiteral("trasladarButton"), this);
    auto* unir = glyphButton(QString(), QStringLiteral("Unir Mesas"), QStringLiteral("unirButton"), this);
    unir->setIcon(linkIcon(Theme::Slate800));
    unir->setIconSize(QSize(24, 24));
    auto* separar = glyphButton(QStringLiteral("✂"), QStringLiteral("Dividir / Separar Ítems"),
                                QStringLiteral("separarButton"), this);
    // The three buttons that move an order are kept together, so redraw can hide them without an
    // order and disable them while it may not change.
    m_moveButtons = {trasladar, unir, separar};
    for (QToolButton* b : std::as_const(m_moveButtons))
        row->addWidget(b);
    m_close =
        glyphButton(QStringLiteral("✕"), QStringLiteral("Cerrar"), QStringLiteral("closeSheetButton"), this);
    row->addWidget(m_close);
    col->addLayout(row);

    // A QCoro task starts running when it is called and goes on after its Task object is
    // destroyed, so letting `t` end here does not stop the work. Q_UNUSED only quiets the
    // compiler. The other click handlers rely on the same behaviour.
    connect(trasladar, &QToolButton::clicked, this, [this] {
        auto t = _trasladarMesa();
        Q_UNUSED(t);
    });
    connect(unir, &QToolButton::clicked, this, [this] {
        auto t = _unirMesas();
        Q_UNUSED(t);
    });
    connect(separar, &QToolButton::clicked, this, [this] {
        auto t = _separarItemsAOtraMesa();
        Q_UNUSED(t);
    });
    connect(m_close, &QToolButton::clicked, this, [this] {
        auto t = _cerrar();
        Q_UNUSED(t);
    });
}

void ComandaMesaSheet::buildTotals(QVBoxLayout* col) {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("totalsBox"));
    box->setStyleSheet(QStringLiteral("QFrame#totalsBox { background: %1; border-radius: 12px; }")
                           .arg(colour(Theme::PageBackground)));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 10, 16, 10);
    v->setSpacing(4);
    // `right` is a reference to the member pointer, so the new label is stored in m_consumo or
    // m_propina and redraw can write its amount later.
    auto pair = [&](const QString& left, QLabel*& right, const QString& name, const QColor& c) {
        auto* h = new QHBoxLayout;
        h->addWidget(sheetLabel(left, box, 14, QFont::DemiBold, c));
        right = sheetLabel(QString(), box, 14, QFont::Bold, c, name);
        h->addStretch(1);
        h->addWidget(right);
        v->addLayout(h);
    };
    pair(QStringLiteral("Total Consumo:"), m_consumo, QStringLiteral("totalConsumo"), Theme::Navy);
    m_netoIva =
        sheetLabel(QString(), box, 12, QFont::Normal, Theme::Slate500, QStringLiteral("totalNetoIva"));
    v->addWidget(m_netoIva);
    pair(QStringLiteral("Propina Sugerida (10%):"), m_propina, QStringLiteral("propinaSugerida"),
         Theme::SuccessGreen);
    auto* div = new QFrame(box);
    div->setFrameShape(QFrame::HLine);
    div->setStyleSheet(QStringLiteral("color: %1;").arg(colour(Theme::Slate200)));
    v->addWidget(div);
    auto* h = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(sheetLabel(QStringLiteral("TOTAL CON PROPINA:"), box, 15, QFont::Bold, Theme::Navy));
    m_sinPropina =
        sheetLabel(QString(), box, 12, QFont::Normal, Theme::Slate500, QStringLiteral("totalSinPropina"));
    left->addWidget(m_sinPropina);
    h->addLayout(left, 1);
    m_conPropina =
        sheetLabel(QString(), box, 28, QFont::Bold, Theme::Blue700, QStringLiteral("totalConPropina"));
    h->addWidget(m_conPropina);
    v->addLayout(h);
    col->addWidget(box);
}

void ComandaMesaSheet::buildActions(QVBoxLayout* col) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Every button made here gets the same stretch, so the four share the row's width equally
    // whatever their text.
    auto make = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setMinimumHeight(Theme::ButtonHeight);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(Theme::textFont(15, QFont::Bold));
        row->addWidget(b, 1);
        return b;
    };
    m_platos = make(QStringLiteral("+ Platos"), QStringLiteral("agregarPlatosButton"));
    Theme::styleFilledButton(m_platos, Theme::Blue700, Theme::White);
    // The button is made without text because its label depends on the number of pending lines,
    // which redraw knows.
    m_cocina = make(QString(), QStringLiteral("cocinaButton"));
    m_precuenta = make(QStringLiteral("Pre-cuenta"), QStringLiteral("precuentaButton"));
    m_cobrar = make(QStringLiteral("COBRAR"), QStringLiteral("cobrarButton"));
    col->addLayout(row);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_liberar = new QPushButton(QStringLiteral("Liberar / Anular Mesa"), this);
    m_liberar->setObjectName(QStringLiteral("liberarButton"));
    m_liberar->setFocusPolicy(Qt::NoFocus);
    m_liberar->setMinimumHeight(Theme::MinTouch);
    Theme::styleTextButton(m_liberar, Theme::RedDark);
    bottom->addWidget(m_liberar);
    col->addLayout(bottom);

    connect(m_platos, &QPushButton::clicked, this, [this] {
        auto t = _agregarPlatosDesdeCatalogo();
        Q_UNUSED(t);
    });
    // Sending to the kitchen and asking for the pre-bill open no dialog here first, so their tasks
    // start directly on the controller and not through a coroutine of the sheet.
    connect(m_cocina, &QPushButton::clicked, this, [this] {
        auto t = m_controller->enviarACocina();
        Q_UNUSED(t);
    });
    connect(m_precuenta, &QPushButton::clicked, this, [this] {
        auto t = m_controller->solicitarPrecuenta();
        Q_UNUSED(t);
    });
    connect(m_cobrar, &QPushButton::clicked, this, [this] {
        auto t = _cobrarMesa();
        Q_UNUSED(t);
    });
    connect(m_liberar, &QPushButton::clicked, this, [this] {
        auto t = _liberarMesa();
        Q_UNUSED(t);
    });
}

// Draws the whole sheet again from the controller and the charge flow, keeping no record of what
// changed. A table may have no order, so `comanda` can be null: the totals then come from 0, the
// move buttons disappear and the list shows its empty notice.
void ComandaMesaSheet::redraw() {
    const auto comanda = m_controller->comandaActual();
    const bool busy = m_controller->busy();
    // `n` is the number of lines the kitchen has not received yet; it drives the warning, the
    // kitchen button's text and colour, and whether the bill may go on.
    const int n = comanda ? int(ComandaSheetController::pendingIds(*comanda).size()) : 0;
    const bool lineas = comanda && !comanda->detalles.isEmpty();

    // Header info line.
    QString info;
    if (comanda && comanda->nombreCliente && !comanda->nombreCliente->isEmpty())
        info += *comanda->nombreCliente + QStringLiteral(" • ");
    // Without an order there are no diners to count, so the table's capacity stands in: an unused
    // table for 4 shows "4 personas".
    info += QStringLiteral("👥 ") + QString::number(comanda ? comanda->comensales : m_mesa.capacidad) +
            QStringLiteral(" personas");
    if (comanda && comanda->garzon)
        info += QStringLiteral(" • 🤵 ") + comanda->garzon->name;
    const QString elapsed =
        comanda ? ComandaSheetController::elapsedText(comanda->fechaApertura, m_controller->now())
                : QString();
    if (!elapsed.isEmpty())
        info += QStringLiteral(" • ⏱ ") + elapsed;
    m_info->setText(info);

    // Nothing that changes the order while a kept approval stands for its amount.
    const bool editable = !busy && !m_controller->orderLocked();
    for (QToolButton* b : std::as_const(m_moveButtons)) {
        // Without an order there is nothing to move, so the buttons are hidden; with one they stay
        // visible and are only disabled while the order is busy or locked.
        b->setVisible(comanda != nullptr);
        b->setEnabled(editable);
    }

    rebuildLines();

    // A missing order counts as 0, so the amounts are written on every redraw and cannot keep
    // figures from an earlier order.
    const auto t = ComandaSheetController::totales(comanda ? comanda->subtotal : 0);
    m_consumo->setText(AppFormatters::formatCurrency(t.subtotal));
    m_netoIva->setText(QStringLiteral("  (Neto: ") + AppFormatters::formatCurrency(t.neto) +
                       QStringLiteral("  •  IVA 19%: ") + AppFormatters::formatCurrency(t.iva) +
                       QStringLiteral(")"));
    m_propina->setText(AppFormatters::formatCurrency(t.propina));
    m_sinPropina->setText(QStringLiteral("Total sin propina: ") + AppFormatters::formatCurrency(t.subtotal));
    m_conPropina->setText(AppFormatters::formatCurrency(t.totalConPropina));

    m_warning->setVisible(lineas && n >= 1);
    m_warning->setText(ComandaSheetController::pendingWarning(n));

    // The banner asks the charge flow each time and is hidden when the text is empty, so it needs
    // no flag of its own.
    const QString bloqueo = m_cobro->textoBloqueo();
    m_bloqueo->setVisible(!bloqueo.isEmpty());
    m_bloqueo->setText(bloqueo);

    m_platos->setEnabled(editable);
    m_cocina->setVisible(lineas);
    // Only the busy flag counts here, not the lock: lines can still be sent while a kept approval
    // holds the order. With nothing pending the button turns grey but can still be pressed.
    m_cocina->setEnabled(!busy);
    m_cocina->setText(ComandaSheetController::kitchenButtonText(n));
    Theme::styleFilledButton(m_cocina, n > 0 ? Theme::Orange : Theme::Grey, Theme::White);
    // Both the pre-bill and the charge need lines that have all gone to the kitchen. With three
    // lines and one pending, n is 1 and `listo` is false, so both stay disabled and the warning
    // shows; once that line is sent, n is 0 and both open. An order without lines has n at 0 too,
    // which is why `lineas` is also checked.
    const bool listo = lineas && n == 0;
    m_precuenta->setEnabled(!busy && listo);
    Theme::styleFilledButton(m_precuenta, n > 0 ? Theme::PaleViolet : Theme::Purple, Theme::White);
    m_cobrar->setEnabled(!busy && listo && !m_cobrando);
    Theme::styleFilledButton(m_cobrar, n > 0 ? Theme::Grey : Theme::Slate800, Theme::White);
    // Releasing stays possible while the order is locked, because _liberarMesa asks about the
    // approved payment before it does anything.
    m_liberar->setEnabled(!busy);
    // Closing mid-operation would drop what it still has to do (a receipt, a pre-bill's paper).
    m_close->setEnabled(!busy);
}

void ComandaMesaSheet::rebuildLines() {
    // These pointers lead into the rows about to be removed, so the list is emptied before any row
    // goes.
    m_lineButtons.clear();
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        // The tapped button may be in the row being replaced: it goes once its click has ended.
        if (QWidget* w = item->widget()) {
            // deleteLater works only when control returns to the event loop. Hiding the row and
            // taking it from its parent keeps it from showing over the new rows meanwhile, and a
            // search by object name from the sheet finds only the new row with the same id.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // The item is separate from its widget and is deleted here in either case; a stretch is an
        // item with no widget.
        delete item;
    }
    const auto comanda = m_controller->comandaActual();
    const bool editable = !m_controller->busy() && !m_controller->orderLocked();
    // A table without an order and an order without lines look the same to the cashier, so both
    // get the empty notice.
    if (!comanda || comanda->detalles.isEmpty()) {
        addEmptyLines();
        return;
    }
    bool first = true;
    for (const DetalleComandaModel& d : comanda->detalles) {
        // The divider goes before each line except the first, so none is left hanging under the
        // last.
        if (!first) {
            auto* div = new QFrame(m_linesHolder);
            div->setFrameShape(QFrame::HLine);
            div->setStyleSheet(QStringLiteral("color: %1;").arg(colour(Theme::Slate200)));
            m_lines->addWidget(div);
        }
        first = false;
        m_lines->addWidget(lineRow(d, editable));
    }
    m_lines->addStretch(1);
    // New rows take their places now, so a tap right after a reload lands on them.
    m_lines->activate();
}

// The notice goes into the same layout as the lines, so the next rebuildLines removes it like any
// row and nothing has to remember that it was shown.
void ComandaMesaSheet::addEmptyLines() {
    auto* empty = new QWidget(m_linesHolder);
    empty->setObjectName(QStringLiteral("sheetEmpty"));
    auto* v = new QVBoxLayout(empty);
    v->setContentsMargins(0, 40, 0, 40);
    auto* icon = sheetLabel(QStringLiteral("🛎"), empty, 44, QFont::Normal, Theme::Slate400);
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* t1 = sheetLabel(QStringLiteral("No hay platos agregados a la comanda"), empty, 16, QFont::DemiBold,
                          Theme::Slate500, QStringLiteral("sheetEmptyTitle"));
    t1->setAlignment(Qt::AlignCenter);
    v->addWidget(t1);
    auto* t2 = sheetLabel(QStringLiteral("Presione \"+ Agregar Platos\" para ingresar pedidos."), empty, 13,
                          QFont::Normal, Theme::Slate400, QStringLiteral("sheetEmptyHint"));
    t2->setAlignment(Qt::AlignCenter);
    v->addWidget(t2);
    m_lines->addWidget(empty);
    m_lines->addStretch(1);
}

QWidget* ComandaMesaSheet::lineRow(const DetalleComandaModel& d, bool editable) {
    const QString id = QString::number(d.id);
    auto* row = new QWidget(m_linesHolder);
    row->setObjectName(QStringLiteral("line") + id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 8);
    h->setSpacing(8);

    auto* minus = glyphButton(QStringLiteral("−"), QString(), QStringLiteral("lineMinus") + id, row);
    auto* qty = sheetLabel(QString::number(d.cantidad), row, 16, QFont::Bold, Theme::Navy,
                           QStringLiteral("lineQty") + id);
    qty->setAlignment(Qt::AlignCenter);
    qty->setMinimumWidth(28);
    auto* plus = glyphButton(QStringLiteral("+"), QString(), QStringLiteral("linePlus") + id, row);
    h->addWidget(minus);
    h->addWidget(qty);
    h->addWidget(plus);

    h->addLayout(comandaLineInfo(d, row, id), 1);
    h->addWidget(sheetLabel(AppFormatters::formatCurrency(d.monto), row, 15, QFont::Bold, Theme::Navy,
                            QStringLiteral("lineMonto") + id));
    auto* bin =
        glyphButton(QString(), QStringLiteral("Eliminar ítem"), QStringLiteral("lineDelete") + id, row);
    bin->setIcon(binIcon(Theme::RedDark));
    bin->setIconSize(QSize(22, 22));
    h->addWidget(bin);

    // `editable` is applied once, when the row is made. A later change of the busy flag or the
    // lock reaches these buttons through a redraw, which makes new rows.
    for (QToolButton* b : {minus, plus, bin}) {
        b->setEnabled(editable);
        m_lineButtons.append(b);
    }
    // The handlers keep a copy of the line, because `d` belongs to the controller's order, which
    // can be replaced before the button is tapped.
    const DetalleComandaModel linea = d;
    connect(plus, &QToolButton::clicked, this, [this, linea] {
        auto t = m_controller->modificarCantidad(linea, +1);
        Q_UNUSED(t);
    });
    connect(minus, &QToolButton::clicked, this, [this, linea] {
        // Taking one from a quantity of 1 would leave 0, so that tap asks to remove the line
        // instead. A quantity of 3 goes to modificarCantidad with -1 and no question.
        if (linea.cantidad < 2) {
            auto t = _eliminarItem(linea);
            Q_UNUSED(t);
        } else {
            auto t = m_controller->modificarCantidad(linea, -1);
            Q_UNUSED(t);
        }
    });
    connect(bin, &QToolButton::clicked, this, [this, linea] {
        auto t = _eliminarItem(linea);
        Q_UNUSED(t);
    });
    return row;
}

void ComandaMesaSheet::showNotice(const SheetNotice& n) {
    // A window without a snack bar host simply drops the notice.
    if (SnackBarHost* s = m_shell.navigator().snackBars())
        s->show(n.text, n.color, n.durationMs);
}

QCoro::Task<> ComandaMesaSheet::_cerrar() {
    if (m_controller->busy())
        co_return;
    // The question can stay open while the sheet is destroyed. These locals live in the
    // coroutine's frame and not in the sheet, so `self` can still be read afterwards, when
    // touching a member would be an error.
    QPointer self(this);
    QPointer<CobroMesaFlow> cobro = m_cobro;
    // The answer is false when the sheet must stay open, for example because the cashier chose not
    // to give up an approved payment.
    const bool salir = co_await cobro->confirmLeave();
    if (!self || !salir)
        co_return;
    done();
}

// The line is taken by value, so it lives in the coroutine's frame while the question is open,
// even if the row and the order it came from are replaced.
QCoro::Task<> ComandaMesaSheet::_eliminarItem(DetalleComandaModel linea) {
    if (m_controller->busy())
        co_return;
    QPointer self(this);
    // A line without its product still needs a name for the question, so a general word stands in.
    const QString nombre = linea.producto ? linea.producto->nombre : QStringLiteral("el ítem");
    const QString title = QStringLiteral("¿Eliminar producto?");
    const QString text = QStringLiteral("Se removerá \"") + nombre + QStringLiteral("\" de la comanda.");
    const QList<AlertButton> buttons{AlertButton{QStringLiteral("Cancelar"), QVariant(false), QColor(),
                                                 Theme::Slate500, QStringLiteral("eliminarCancelar")},
                                     AlertButton{QStringLiteral("Eliminar"), QVariant(true), Theme::RedDark,
                                                 Theme::White, QStringLiteral("eliminarConfirmar")}};
    const QVariant v = co_await AlertDialog::ask(this, title, text, buttons);
    // Four cases end here without removing anything: the sheet was destroyed, it was closed while
    // the question was open, the dialog ended without an answer, or the cashier pressed Cancelar.
    if (!self || isDone() || !v.isValid() || !v.toBool())
        co_return;
    co_await m_controller->eliminarItem(linea);
}

// Asks up to two questions in order, first whether to release the table and then what to do with
// an approved payment. Refusing either one leaves the order as it was, because the controller is
// called only after both.
QCoro::Task<> ComandaMesaSheet::_liberarMesa() {
    if (m_controller->busy())
        co_return;
    QPointer self(this);
    const QString title = QStringLiteral("¿Liberar Mesa?");
    const QString text = QStringLiteral("Se liberará ") + m_mesa.numero +
                         QStringLiteral(" y se cancelará la comanda en curso.\n¿Está seguro de continuar?");
    const QList<AlertButton> buttons{AlertButton{QStringLiteral("Cancelar"), QVariant(false), QColor(),
                                                 Theme::Slate500, QStringLiteral("liberarCancelar")},
                                     AlertButton{QStringLiteral("Liberar Mesa"), QVariant(true),
                                                 Theme::RedDark, Theme::White,
                                                 QStringLiteral("liberarConfirmar")}};
    const QVariant v = co_await AlertDialog::ask(this, title, text, buttons);
    if (!self || isDone() || !v.isValid() || !v.toBool())
        co_return;
    // A payment a terminal approved for this order must not be forgotten with the table.
    const bool salir = co_await m_cobro->confirmLeave();
    if (!self || !salir)
        co_return;
    // The controller says whether the sheet should close; on false it stays open with the order
    // still on screen.
    const bool cerrar = co_await m_controller->liberarMesa();
    if (self && cerrar)
        done();
}

QCoro::Task<> ComandaMesaSheet::_agregarPlatosDesdeCatalogo() {
    const auto comanda = m_controller->comandaActual();
    const auto suc = m_controller->sucursalId();
    // A dish needs an order to join, so a table without one stops here, as does a missing
    // sucursalId or an operation still running.
    if (!comanda || !suc || m_controller->busy())
        co_return;
    QPointer self(this);
    QPointer<ComandaSheetController> ctl = m_controller;
    // The id is copied before the wait, so dishes go to the order the picker was opened for, even
    // if the controller's current order is replaced meanwhile.
    const qint64 comandaId = comanda->id;
    // The picker may close while dishes are still on their way: each one's values go by copy.
    auto onAgregar = [ctl, comandaId](ProductoModel p, int cantidad, std::optional<QString> ind,
                                      std::optional<Json> cambios, std::optional<Json> adic,
                                      std::optional<double> precio) {
        // The task is handed back to the picker, which can await each dish's outcome. Nothing from
        // the sheet is captured, only the guarded controller and the id, so a late dish does not
        // depend on the sheet being alive.
        return agregarPlato(ctl, comandaId,
                            ComandaSheetController::dishItem(p, cantidad, ind, cambios, adic, precio));
    };
    auto* picker = new CatalogoPickerModal(m_shell, onAgregar);
    ModalHost* host = m_shell.navigator().modalHost();
    co_await host->exec(picker, CatalogoPickerModal::modalOptions());
    if (!self || isDone())
        co_return;
    // Dishes were added while the picker covered the sheet, so it is drawn again on return, and
    // the signal lets whoever listens reload its own view of the tables.
    redraw();
    emit refreshRequested();
}

QCoro::Task<> ComandaMesaSheet::_cobrarMesa() {
    // The flow sets the busy flag itself from the start of its gate; this only keeps a second tap out
    // until it has.
    if (m_cobrando || m_controller->busy())
        co_return;
    QPointer self(this);
    QPointer<CobroMesaFlow> cobro = m_cobro;
    // The flag is set before the first wait, so no second tap can get past the check above. The
    // button is disabled by hand because no redraw runs at this point.
    m_cobrando = true;
    m_cobrar->setEnabled(false);
    // This returns once the charge modal has closed, though the charge itself may go on. From then
    // the controller's busy flag keeps the buttons disabled, so the sheet's own flag can be
    // dropped.
    co_await cobro->cobrarMesa();
    if (!self)
        co_return;
    m_cobrando = false;
    redraw();
}

QCoro::Task<> ComandaMesaSheet::_separarItemsAOtraMesa() {
    const auto comanda = m_controller->comandaActual();
    if (!m_controller->sucursalId() || !comanda || comanda->detalles.isEmpty() || m_controller->busy())
        co_return;
    // The list is held for the whole coroutine, because the combo box index is looked up in it
    // after the dialog has closed. Asking the controller again could give another order or length,
    // and the index would then mean another table.
    const QList<MesaModel> candidatas = m_controller->otrasMesas();
    if (candidatas.isEmpty()) {
        showNotice({QStringLiteral("No hay otras mesas en el salón para transferir ítems."),
                    Theme::SnackBackground});
        co_return;
    }
    QPointer self(this);
    auto* dialog = new AlertDialog(
        QStringLiteral("Dividir / Separar Ítems (") + m_mesa.numero + QStringLiteral(")"), QString(),
        {AlertButton{QStringLiteral("Cancelar"), QVariant(false), QColor(), Theme::Slate500,
                     QStringLiteral("splitCancelar")},
         AlertButton{QStringLiteral("Transferir (0)"), QVariant(true), Theme::Orange, Theme::White,
                     QStringLiteral("splitTransferir")}});
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(sheetLabel(QStringLiteral("1. Seleccione los productos a transferir a otra cuenta:"),
                              content, 14, QFont::DemiBold, Theme::Navy));
    QVBoxLayout* rows = scrollingRows(col, content, 200);
    QWidget* holder = rows->parentWidget();
    // The ticked ids are shared between the dialog's handlers and this coroutine, each holding its
    // own pointer to one list. A plain local captured by copy would leave every handler with a
    // list of its own.
    auto chosen = std::make_shared<QList<qint64>>();
    // The button is made by AlertDialog, so it is looked up by the name given above. The two names
    // must match, or `update` finds no button and the count never changes.
    QPushButton* transferir = dialog->findChild<QPushButton*>(QStringLiteral("splitTransferir"));
    // The combo box is created before the lines, though it is placed below them, because `update`
    // captures its pointer and each check box captures `update`.
    auto* combo = new QComboBox(content);
    auto update = [chosen, transferir, combo] {
        if (!transferir)
            return;
        transferir->setText(QStringLiteral("Transferir (%1)").arg(chosen->size()));
        // A transfer needs at least one line and a target table. With two lines ticked and a table
        // selected the button reads "Transferir (2)" and is enabled; unticking both disables it
        // again.
        transferir->setEnabled(!chosen->isEmpty() && combo->currentIndex() >= 0);
    };
    for (const DetalleComandaModel& d : comanda->detalles) {
        auto* check =
            new QCheckBox(plainButtonText(ComandaSheetController::lineName(d) + QStringLiteral("\n") +
                                          ComandaSheetController::splitSubtitle(d)),
                          holder);
        check->setObjectName(QStringLiteral("splitLine%1").arg(d.id));
        check->setMinimumHeight(Theme::MinTouch);
        const qint64 id = d.id;
        QObject::connect(check, &QCheckBox::toggled, dialog, [chosen, id, update](bool on) {
            // An id is added only once and removed wherever it stands, so the list's size is the
            // number of ticked boxes.
            if (on && !chosen->contains(id))
                chosen->append(id);
            else if (!on)
                chosen->removeAll(id);
            update();
        });
        rows->addWidget(check);
    }
    col->addWidget(sheetLabel(QStringLiteral("2. Seleccione la mesa de destino:"), content, 14,
                              QFont::DemiBold, Theme::Navy));
    combo->setObjectName(QStringLiteral("splitTarget"));
    combo->setMinimumHeight(Theme::MinTouch);
    for (const MesaModel& m : candidatas)
        combo->addItem(ComandaSheetController::splitTargetLabel(m), QVariant(m.id));
    // The starting index is stored first and then given to the combo box, before the signal is
    // connected. The shared value is therefore right even if the cashier never touches the box; an
    // index below 0 means no table is selected.
    auto target = std::make_shared<int>(ComandaSheetController::defaultSplitTarget(candidatas));
    combo->setCurrentIndex(*target);
    QObject::connect(combo, &QComboBox::currentIndexChanged, dialog, [target, update](int i) {
        *target = i;
        update();
    });
    col->addWidget(combo);
    dialog->setContent(content);
    // The first call brings the button in line with the empty choice, so it starts disabled.
    update();

    ModalHost* host = m_shell.navigator().modalHost();
    const QVariant v = co_await host->exec(dialog, ModalOptions::dialog(true));
    // The dialog's widgets are gone by now: what was chosen lives on in the shared values.
    if (!self || isDone() || !v.isValid() || !v.toBool() || chosen->isEmpty() || *target < 0 ||
        *target >= candidatas.size())
        co_return;
    // The index was checked against the list's size just above, so at() stays in range. The ids
    // and the table are copied so that the transfer works on fixed values.
    const QList<qint64> ids = *chosen;
    const MesaModel destino = candidatas.at(*target);
    co_await m_controller->separarItems(ids, destino);
}

// Lets the cashier pick a table to join to this one and passes it to the controller. Tables in use
// are offered as well, so the icon's colour tells an occupied table from the others.
QCoro::Task<> ComandaMesaSheet::_unirMesas() {
    if (!m_controller->sucursalId() || m_controller->busy())
        co_return;
    const QList<MesaModel> candidatas = m_controller->otrasMesas();
    if (candidatas.isEmpty()) {
        showNotice({QStringLiteral("No hay otras mesas en el salón para unir."), Theme::SnackBackground});
        co_return;
    }
    // `self` is taken before the wait, because after it `this` may no longer be valid and the
    // member call to isDone depends on that check coming first.
    QPointer self(this);
    auto* dialog = tablePicker(
        QStringLiteral("Unir con ") + m_mesa.numero,
        QStringLiteral("Seleccione la mesa que se unirá a esta cuenta:"), candidatas,
        &ComandaSheetController::mergeStateLabel,
        [](const MesaModel& m) { return m.isOcupada() ? Theme::Blue700 : Theme::BrightGreen; },
        QStringLiteral("🔗"), QStringLiteral("unirMesa"));
    const QVariant v = co_await m_shell.navigator().modalHost()->exec(dialog, ModalOptions::dialog(true));
    if (!self || isDone())
        co_return;
    // The answer is only an id, so the table is looked up in the same list the rows were made
    // from. Cancelling gives nullopt, and nothing is joined.
    const auto otra = byId(candidatas, v);
    if (!otra)
        co_return;
    co_await m_controller->unirMesas(*otra);
}

QCoro::Task<> ComandaMesaSheet::_trasladarMesa() {
    if (!m_controller->sucursalId() || m_controller->busy())
        co_return;
    // Unlike joining, a move is offered only to the tables mesasLibres answers, and with none of
    // them the cashier gets a notice instead of an empty picker.
    const QList<MesaModel> candidatas = m_controller->mesasLibres();
    if (candidatas.isEmpty()) {
        showNotice({QStringLiteral("No hay mesas disponibles para realizar el traslado."), Theme::Orange});
        co_return;
    }
    QPointer self(this);
    auto* dialog = tablePicker(
        QStringLiteral("Trasladar ") + m_mesa.numero,
        QStringLiteral("Seleccione la mesa disponible de destino:"), candidatas,
        [](const MesaModel& m) { return QStringLiteral("Capacidad: %1 pers.").arg(m.capacidad); },
        [](const MesaModel&) { return Theme::BrightGreen; }, QStringLiteral("→"),
        QStringLiteral("trasladarMesa"));
    const QVariant v = co_await m_shell.navigator().modalHost()->exec(dialog, ModalOptions::dialog(true));
    if (!self || isDone())
        co_return;
    // The destination is settled before the question about an approved payment, so cancelling the
    // picker never brings that question up.
    const auto destino = byId(candidatas, v);
    if (!destino)
        co_return;
    // The order leaves this sheet with the table: a payment approved for it must not be forgotten.
    QPointer<CobroMesaFlow> cobro = m_cobro;
    // The flow is reached through a local guarded pointer, so the wait does not lean on a member
    // of a sheet that may be destroyed meanwhile.
    const bool salir = co_await cobro->confirmLeave();
    // This second wait may also outlast the sheet, so the checks are made again before the order
    // is moved.
    if (!self || isDone() || !salir)
        co_return;
    // The sheet was opened for the old table, so after a successful move the controller answers
    // true and it closes; otherwise it stays open on the same order.
    const bool cerrar = co_await m_controller->trasladarMesa(*destino);
    if (self && cerrar)
        done();
}

} // namespace orvia
