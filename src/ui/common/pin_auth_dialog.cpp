/*
 * Builds a modal PIN prompt and runs its check: keypad taps and typed digits both go to _onKey,
 * which feeds the pad, redraws, and starts _validarPin when the fourth digit lands. The pad holds
 * the state and refresh copies it into chips, dots, error text, spinner and keypad, so a change to
 * the pad has to be followed by a refresh to be seen. The check is a coroutine that waits on the
 * tables view model, then either ends the dialog with the returned user or puts the refusal in the
 * pad. The marked chip is not sent with the PIN.
 */
#include "ui/common/pin_auth_dialog.h"

#include "ui/common/keypad.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_content.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvia {

namespace {

const QColor kAccent = Theme::Purple;
const QColor kAccentLight = Theme::Lilac; // purple 50

// A person with a padlock at the shoulder, in a light purple circle.
QPixmap lockPersonBadge(int size) {
    return paintedPixmap(size, [size](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccentLight);
        p.drawEllipse(QRectF(0, 0, size, size));
        // The circle above is in the badge's own pixels; from here on the figure is drawn on a
        // 64-unit grid, so the factor is 1 at size 64 and 0.5 at size 32.
        p.scale(size / 64.0, size / 64.0);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(28, 22), 8, 8);
        QPainterPath body;
        body.moveTo(13, 46);
        body.cubicTo(13, 36, 21, 33, 28, 33);
        body.cubicTo(32, 33, 35, 34, 37, 35);
        body.lineTo(37, 46);
        body.closeSubpath();
        p.drawPath(body);
        p.drawRoundedRect(QRectF(38, 38, 14, 11), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kAccent, 2.2));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // ellipse. It ends at the rectangle's mid height, 31 + 11 / 2 = 36.5, where the two lines
        // below carry the shackle down to the lock's body at 38.
        p.drawArc(QRectF(41, 31, 8, 11), 0, 180 * 16);
        p.drawLine(QPointF(41, 36.5), QPointF(41, 38));
        p.drawLine(QPointF(49, 36.5), QPointF(49, 38));
    });
}

// The initial of a staff member in a small circle ("M" for an empty name).
QPixmap avatar(const QString& name, const QColor& circle, const QColor& letter) {
    constexpr int size = 24;
    // Capturing by reference is enough because paintedPixmap runs the function before it returns.
    return paintedPixmap(size, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(QRectF(0, 0, size, size));
        p.setPen(letter);
        p.setFont(Theme::textFont(12, QFont::Bold));
        const QString initial = name.isEmpty() ? QStringLiteral("M") : name.left(1).toUpper();
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initial);
    });
}

// Four dots, one filled per typed digit.
class PinDots : public QWidget {
public:
    explicit PinDots(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pinDots"));
        setFixedSize(PinPad::kLength * 32, 24);
        // The count is a dynamic property, so it can be read through QObject without knowing this
        // class, which is local to the file.
        setProperty("filled", 0);
    }
    void setFilled(int n) {
        // refresh calls this on every key and chip tap, so an unchanged count skips the repaint.
        if (property("filled").toInt() == n)
            return;
        setProperty("filled", n);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int filled = property("filled").toInt();
        for (int i = 0; i < PinPad::kLength; ++i) {
            // The centres fall at x 16, 48, 80 and 112 of the 128 px width, each in the middle of
            // a 32 px cell.
            const QPointF centre(16 + i * 32, 12);
            if (i < filled) {
                p.setPen(Qt::NoPen);
                p.setBrush(kAccent);
            } else {
                p.setPen(QPen(Theme::Slate400, 2));
                p.setBrush(Qt::NoBrush);
            }
            p.drawEllipse(centre, 8, 8);
        }
    }
};

} // namespace

PinAuthDialog::PinAuthDialog(MesasViewModel* mesas, AuthViewModel* auth, const QString& titulo,
                             const QString& subtitulo, std::optional<MozoModel> mozoPreseleccionado,
                             QWidget* parent)
    : ModalDialog(parent), m_mesas(mesas), m_auth(auth) {
    setObjectName(QStringLiteral("pinAuthDialog"));
    // Only the id is kept. If no chip carries it, none shows as marked.
    if (mozoPreseleccionado)
        m_pad.setMarked(mozoPreseleccionado->id);

    // Made without a parent; the scroll area below takes it over through setWidget.
    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 24, 24, 16);
    col->setSpacing(0);

    buildTitles(col, titulo, subtitulo);
    buildMozoChips(col);

    m_dots = new PinDots(m_content);
    col->addWidget(m_dots, 0, Qt::AlignHCenter);
    col->addSpacing(10);

    m_error = new PlainLabel(m_content);
    m_error->setObjectName(QStringLiteral("pinError"));
    m_error->setFont(Theme::textFont(14, QFont::DemiBold));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::RedDark)));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    col->addWidget(m_error);
    col->addSpacing(10);

    m_spinner = new Spinner(m_content, 40, kAccent, 4);
    m_spinner->setObjectName(QStringLiteral("pinSpinner"));
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_keypad = Keypad::pin(m_content);
    m_keypad->setObjectName(QStringLiteral("pinKeypad"));
    m_keypad->setKeySize(QSize(76, 60));
    m_keypad->setAccent(Theme::Navy);
    col->addWidget(m_keypad, 0, Qt::AlignHCenter);
    col->addSpacing(12);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), m_content);
    cancel->setObjectName(QStringLiteral("pinCancelButton"));
    Theme::styleTextButton(cancel, Theme::Slate500);
    col->addWidget(cancel, 0, Qt::AlignHCenter);

    // This also installs the dialog's own layout, so the dialog must not be given another one.
    m_scroll = new ScrollingContent(this, m_content);
    m_scroll->setObjectName(QStringLiteral("pinScroll"));
    setFixedWidth(kWidth);

    connect(m_keypad, &Keypad::keyPressed, this, &PinAuthDialog::_onKey);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    // The staff list can change while the dialog is open, so the chips follow the view model's
    // signal.
    if (m_mesas)
        connect(m_mesas, &MesasViewModel::changed, this, &PinAuthDialog::rebuildChips);
    // Has to come after the dots, error label, spinner, keypad and scroll area are made: it ends
    // in refresh, which uses all of them.
    rebuildChips();
    refresh();
}

void PinAuthDialog::buildTitles(QVBoxLayout* col, const QString& titulo, const QString& subtitulo) {
    auto* badge = new PlainLabel(m_content);
    badge->setObjectName(QStringLiteral("pinBadge"));
    badge->setPixmap(lockPersonBadge(64));
    badge->setFixedSize(64, 64);
    col->addWidget(badge, 0, Qt::AlignHCenter);
    col->addSpacing(14);

    auto* title = new PlainLabel(titulo, m_content);
    title->setObjectName(QStringLiteral("pinTitle"));
    title->setFont(Theme::textFont(20, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(6);

    auto* subtitle = new PlainLabel(subtitulo, m_content);
    subtitle->setObjectName(QStringLiteral("pinSubtitle"));
    subtitle->setFont(Theme::textFont(14));
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    col->addWidget(subtitle);
    col->addSpacing(16);
}

void PinAuthDialog::buildMozoChips(QVBoxLayout* col) {
    m_chipsScroll = new QScrollArea(m_content);
    m_chipsScroll->setObjectName(QStringLiteral("mozoChips"));
    m_chipsScroll->setWidgetResizable(true);
    m_chipsScroll->setFrameShape(QFrame::NoFrame);
    m_chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The height is fixed at one row of chips plus 12 px, and a long staff list scrolls sideways
    // instead of widening the dialog.
    m_chipsScroll->setFixedHeight(Theme::MinTouch + 12);
    auto* chipsHolder = new QWidget;
    m_chipsRow = new QHBoxLayout(chipsHolder);
    m_chipsRow->setContentsMargins(0, 0, 0, 0);
    m_chipsRow->setSpacing(8);
    // The scroll area owns the holder from here on, and rebuildChips finds it again through
    // widget().
    m_chipsScroll->setWidget(chipsHolder);
    col->addWidget(m_chipsScroll);
    col->addSpacing(12);
}

ModalOptions PinAuthDialog::modalOptions() {
    ModalOptions o = ModalOptions::dialog(true);
    o.maxHeightFraction = 0.9;
    return o;
}

QSize PinAuthDialog::sizeHint() const {
    // Measured afresh at each call, so swapping the keypad for the spinner or showing an error
    // changes the hint with no stored size to update.
    return {kWidth, m_scroll->contentHeight(kWidth)};
}

QCoro::Task<std::optional<MozoModel>> PinAuthDialog::show(QWidget* context, MesasViewModel* mesas,
                                                          AuthViewModel* auth, QString titulo,
                                                          QString subtitulo,
                                                          std::optional<MozoModel> mozoPreseleccionado) {
    ModalHost* host = ModalHost::of(context);
    // With no host around `context` the caller gets the same empty answer as after a cancel.
    if (!host)
        co_return std::nullopt;
    co_return co_await host->execFor<MozoModel>(
        new PinAuthDialog(mesas, auth, titulo, subtitulo, std::move(mozoPreseleccionado)), modalOptions());
}

void PinAuthDialog::keyPressEvent(QKeyEvent* e) {
    // Number pad keys carry KeypadModifier, so it is masked out first. Keys held with Ctrl or Alt
    // fall through to ModalDialog.
    if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const QString text = e->text();
        // The explicit range keeps out digits of other scripts, which QChar::isDigit would accept.
        if (text.size() == 1 && text.front() >= u'0' && text.front() <= u'9') {
            _onKey(text);
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Backspace) {
            _onKey(Keypad::Backspace);
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // The fourth digit already starts a check, so Enter serves a whole PIN left in the
            // pad, as when _validarPin returned early for want of a branch. The key is accepted
            // either way and does not reach ModalDialog.
            if (m_pad.isComplete() && !m_pad.isValidating()) {
                auto t = _validarPin();
                Q_UNUSED(t);
            }
            e->accept();
            return;
        }
    }
    ModalDialog::keyPressEvent(e);
}

void PinAuthDialog::_onKey(const QString& key) {
    const bool complete = m_pad.press(key);
    // Done before the check so that the fourth dot fills even when _validarPin returns early.
    refresh();
    if (complete) {
        // QCoro starts the coroutine at once and lets it run on after its Task object is gone, so
        // dropping the handle does not stop the check.
        auto t = _validarPin();
        Q_UNUSED(t);
    }
}

QCoro::Task<> PinAuthDialog::_validarPin() {
    // Without a branch there is nobody to ask: the digits stay to be corrected or cancelled.
    if (!m_auth || !m_auth->selectedSucursal() || !m_mesas)
        co_return;
    const qint64 sucursalId = m_auth->selectedSucursal()->id;
    // The dialog may be deleted while the answer is awaited. This guard lives in the coroutine's
    // frame, and no member may be touched after the await until it has been tested.
    QPointer self(this);
    QPointer<MesasViewModel> mesas = m_mesas;
    // Set before the request goes out: from here the pad ignores digits, Backspace and C, so the
    // PIN cannot change during the check and Enter cannot start a second one.
    m_pad.startValidation();
    refresh();
    const PinResult r = co_await mesas->validatePin(m_pad.pin(), sucursalId);
    // Closed meanwhile: the answer is dropped.
    if (!self || isDone())
        co_return;
    // Success without a user is handled as a refusal, since there would be nobody to answer with.
    if (r.success && r.user) {
        done(QVariant::fromValue(*r.user));
        co_return;
    }
    m_pad.refuse(r.error.isEmpty() ? kPinIncorrecto : r.error);
    refresh();
}

// Makes the row anew from the view model's list. The marked id lives in the pad, so the mark
// outlasts the old chips and the closing refresh puts it on the new one.
void PinAuthDialog::rebuildChips() {
    for (QPushButton* chip : std::as_const(m_chips))
        delete chip;
    m_chips.clear();
    // Deleting the buttons already took their items out of the layout. What is left is the
    // stretch, which would otherwise pile up with each rebuild.
    while (QLayoutItem* item = m_chipsRow->takeAt(0))
        delete item;
    const QList<MozoModel> mozos = m_mesas ? m_mesas->mozos() : QList<MozoModel>();
    // Without a view model or staff the row is hidden, and the PIN can still be typed.
    m_chipsScroll->setVisible(!mozos.isEmpty());
    QWidget* holder = m_chipsScroll->widget();
    for (const MozoModel& m : mozos) {
        auto* chip = new QPushButton(plainButtonText(m.name), holder);
        chip->setObjectName(QStringLiteral("mozoChip%1").arg(m.id));
        chip->setCheckable(true);
        // A click leaves the keyboard focus where it was, so typed keys do not start going to the
        // chip.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setMinimumHeight(Theme::MinTouch);
        chip->setFont(Theme::textFont(14, QFont::DemiBold));
        chip->setIconSize(QSize(24, 24));
        const qint64 id = m.id;
        const QString name = m.name;
        // The button has flipped its own checked state by now; refresh sets it again from the pad
        // and so also unchecks the chip marked before.
        connect(chip, &QPushButton::clicked, this, [this, id] {
            m_pad.toggleMarked(id);
            refresh();
        });
        // refresh reads both properties back to restyle the chip. The name is kept apart because
        // the button's text has its "&" doubled.
        chip->setProperty("mozoId", id);
        chip->setProperty("mozoName", name);
        m_chipsRow->addWidget(chip);
        m_chips.append(chip);
    }
    m_chipsRow->addStretch(1);
    refresh();
}

void PinAuthDialog::refresh() {
    for (QPushButton* chip : std::as_const(m_chips)) {
        const qint64 id = chip->property("mozoId").toLongLong();
        // An empty optional never equals an id, so with nothing marked no chip is selected.
        const bool selected = m_pad.marked() == id;
        chip->setChecked(selected);
        const QString name = chip->property("mozoName").toString();
        chip->setIcon(selected ? QIcon(avatar(name, Theme::White, kAccent))
                               : QIcon(avatar(name, kAccentLight, kAccent)));
        chip->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 24px;"
                " padding: 4px 14px 4px 8px; min-height: 38px; }")
                .arg(Theme::rgba(selected ? kAccent : Theme::White),
                     Theme::rgba(selected ? Theme::White : Theme::Navy),
                     Theme::rgba(selected ? kAccent : Theme::Slate200)));
    }
    // The header knows the dots only as a QWidget because PinDots is local to this file; the cast
    // holds as long as the constructor puts nothing else in m_dots.
    static_cast<PinDots*>(m_dots)->setFilled(int(m_pad.pin().size()));
    m_error->setText(m_pad.error().value_or(QString()));
    m_error->setVisible(m_pad.error().has_value());
    // Spinner and keypad take turns: exactly one is shown, and the hidden one takes no room in the
    // column, so the content's height changes with the swap.
    m_spinner->setVisible(m_pad.isValidating());
    m_keypad->setVisible(!m_pad.isValidating());
    // The host sizes the dialog again for what is shown now.
    m_scroll->contentChanged();
}

} // namespace orvia
