/*
 * Builds the modal forms that create or edit a table and that name a new zone. The table form
 * keeps its answer in a MesaFormState: the controls write to it, and refreshChips shows its shape
 * and capacity again after a change. Saving ends the dialog through done with the answer, once
 * there is a usable name, while cancelling calls dismiss. The answer's type is a contract with the
 * caller, which waits for a MesaFormState from one form and a QString from the other. The build
 * methods add to one column, so their call order is the order on screen.
 */
#include "ui/tables/mesas_admin_dialogs.h"

#include "ui/common/form_widgets.h"
#include "ui/common/mesas_icons.h"
#include "ui/common/plain_label.h"
#include "ui/common/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvia {

namespace {

// Both forms report this fixed width in sizeHint and leave the height to ModalDialog.
constexpr int kMesaFormWidth = 420;

QString mesaFormFieldStyle() {
    return QStringLiteral("QLineEdit, QComboBox { background: %1; border: 1px solid %2; border-radius: 12px;"
                          " padding: 0 12px; color: %3; font-size: 15px; min-height: 46px; }"
                          "QLineEdit:focus { border: 2px solid %4; }")
        .arg(Theme::rgba(Theme::Slate50), Theme::rgba(Theme::Slate200), Theme::rgba(Theme::Navy),
             Theme::rgba(Theme::Amber));
}

// Tapping a field that holds text selects all of it.
class SelectAllOnTap : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease)
            if (auto* edit = qobject_cast<QLineEdit*>(o); edit && !edit->text().isEmpty())
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        // The event is never consumed, so the field still gets its release and places the cursor
        // as usual.
        return false;
    }
};

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* t = new PlainLabel(text, parent);
    t->setObjectName(QStringLiteral("adminTitle"));
    t->setFont(Theme::textFont(19, QFont::Black));
    t->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    return t;
}

// Hands the two buttons back through ok and cancel so that the caller can connect them. The row
// comes without a parent and has to be added to a layout, which takes it over.
QHBoxLayout* buttonsRow(QWidget* parent, const QString& okText, const QString& okName, QPushButton** ok,
                        QPushButton** cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    *cancel = new QPushButton(QStringLiteral("Cancelar"), parent);
    (*cancel)->setObjectName(QStringLiteral("adminCancel"));
    Theme::styleTextButton(*cancel, Theme::Slate500);
    row->addWidget(*cancel);
    *ok = new QPushButton(okText, parent);
    (*ok)->setObjectName(okName);
    (*ok)->setMinimumHeight(Theme::MinTouch);
    (*ok)->setFont(Theme::textFont(14, QFont::Bold));
    (*ok)->setStyleSheet(Theme::filledButtonStyle(Theme::Navy, Theme::White, 12) +
                         QStringLiteral("QPushButton { padding: 0 18px; }"));
    row->addWidget(*ok);
    return row;
}

} // namespace

// The parameters are moved into the members first, so the body has to read m_state and m_zonas,
// not state and zonas.
MesaFormDialog::MesaFormDialog(MesaFormState state, QList<ZonaMesaModel> zonas, QWidget* parent)
    : ModalDialog(parent), m_state(std::move(state)), m_zonas(std::move(zonas)) {
    setObjectName(m_state.editing ? QStringLiteral("editarMesaDialog") : QStringLiteral("crearMesaDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(8);
    col->addWidget(titleLabel(
        m_state.editing ? QStringLiteral("MODIFICAR MESA") : QStringLiteral("CREAR NUEVA MESA"), this));
    col->addSpacing(8);
    col->addWidget(formLabel(QStringLiteral("Identificador / Número de Mesa"), this));
    m_numero = new QLineEdit(m_state.numero, this);
    m_numero->setObjectName(QStringLiteral("mesaNumeroField"));
    m_numero->setStyleSheet(mesaFormFieldStyle());
    // The suggestion is a placeholder, so it doesn't enter m_state.numero by itself; what an empty
    // field is saved as is up to numeroAGuardar.
    if (!m_state.editing)
        m_numero->setPlaceholderText(m_state.sugerencia);
    // The field is the filter's parent, so the filter lives exactly as long as it is needed.
    m_numero->installEventFilter(new SelectAllOnTap(m_numero));
    connect(m_numero, &QLineEdit::textChanged, this, [this](const QString& t) { m_state.numero = t; });
    col->addWidget(m_numero);

    buildZona(col);
    buildFormas(col);
    buildCapacidad(col);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    col->addLayout(
        buttonsRow(this, m_state.editing ? QStringLiteral("Actualizar Mesa") : QStringLiteral("Guardar Mesa"),
                   QStringLiteral("guardarMesaButton"), &ok, &cancel));
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(ok, &QPushButton::clicked, this, &MesaFormDialog::guardar);
    // Has to come after the build methods: m_capacidad is null until buildCapacidad has run, and
    // the shape chips exist only after buildFormas.
    refreshChips();
}

void MesaFormDialog::buildZona(QVBoxLayout* col) {
    // Without zones there is no combo box: m_zona stays null and the state keeps the zone it came
    // with.
    if (!m_zonas.isEmpty()) {
        col->addSpacing(6);
        col->addWidget(formLabel(QStringLiteral("Zona del Salón"), this));
        m_zona = new QComboBox(this);
        m_zona->setObjectName(QStringLiteral("mesaZonaField"));
        m_zona->setStyleSheet(mesaFormFieldStyle());
        for (const ZonaMesaModel& z : m_zonas)
            m_zona->addItem(z.nombre, z.id);
        // A zone that is unset or no longer listed falls back to the first. With zones 4 and 7 and
        // a state of 9, findData gives -1, the combo shows 4 and zonaId becomes 4.
        const int at = m_state.zonaId ? m_zona->findData(*m_state.zonaId) : -1;
        m_zona->setCurrentIndex(at >= 0 ? at : 0);
        if (at < 0)
            m_state.zonaId = m_zonas.first().id;
        // Connected after the initial choice, which is why the fallback above has to write zonaId
        // itself.
        connect(m_zona, &QComboBox::currentIndexChanged, this,
                [this](int i) { m_state.zonaId = m_zona->itemData(i).toLongLong(); });
        col->addWidget(m_zona);
    }
}

void MesaFormDialog::buildFormas(QVBoxLayout* col) {
    col->addSpacing(6);
    col->addWidget(formLabel(QStringLiteral("Forma de la Mesa:"), this));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QList<std::pair<QString, QString>> formas = {
        {QStringLiteral("Cuadrada"), QStringLiteral("cuadrada")},
        {QStringLiteral("Redonda"), QStringLiteral("redonda")},
        {QStringLiteral("Rectangular"), QStringLiteral("rectangular")}};
    for (const auto& [label, value] : formas) {
        auto* b = new QPushButton(label, this);
        // refreshChips finds the chip to check by this name, so the suffix has to be the same
        // value that goes into the state.
        b->setObjectName(QStringLiteral("forma_") + value);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(40);
        b->setFont(Theme::textFont(13, QFont::DemiBold));
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 18px; padding: 4px 14px; }"
                           "QPushButton:checked { background: %4; color: white; border-color: %4; }")
                .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Slate800), Theme::rgba(Theme::Slate200),
                     Theme::rgba(Theme::Navy)));
        // The init capture makes a plain copy of the structured binding, which lambdas could not
        // capture directly before C++20. A click on the checked chip would uncheck it;
        // refreshChips checks it again from the state.
        connect(b, &QPushButton::clicked, this, [this, value = value] {
            m_state.forma = value;
            refreshChips();
        });
        m_formas.append(b);
        chips->addWidget(b);
    }
    chips->addStretch(1);
    col->addLayout(chips);
}

void MesaFormDialog::buildCapacidad(QVBoxLayout* col) {
    col->addSpacing(6);
    auto* capRow = new QHBoxLayout;
    capRow->addWidget(formLabel(QStringLiteral("Capacidad (sillas):"), this));
    capRow->addStretch(1);
    auto stepper = [this](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setFixedSize(44, 44);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(Theme::textFont(20, QFont::Bold));
        b->setStyleSheet(Theme::filledButtonStyle(Theme::Slate200, Theme::Navy, 22));
        return b;
    };
    auto* menos = stepper(QStringLiteral("−"), QStringLiteral("capacidadMenos"));
    auto* mas = stepper(QStringLiteral("+"), QStringLiteral("capacidadMas"));
    m_capacidad = new PlainLabel(this);
    m_capacidad->setObjectName(QStringLiteral("capacidadValue"));
    m_capacidad->setAlignment(Qt::AlignCenter);
    m_capacidad->setMinimumWidth(44);
    m_capacidad->setFont(Theme::textFont(20, QFont::Black));
    // The steppers change the state and then redraw from it. This form sets no limits of its own,
    // so the range of the capacity is up to menos and mas.
    connect(menos, &QPushButton::clicked, this, [this] {
        m_state.menos();
        refreshChips();
    });
    connect(mas, &QPushButton::clicked, this, [this] {
        m_state.mas();
        refreshChips();
    });
    capRow->addWidget(menos);
    capRow->addWidget(m_capacidad);
    capRow->addWidget(mas);
    col->addLayout(capRow);
    col->addSpacing(14);
}

QSize MesaFormDialog::sizeHint() const {
    return {kMesaFormWidth, ModalDialog::sizeHint().height()};
}

void MesaFormDialog::refreshChips() {
    // The chips have no button group; comparing each one with the state keeps at most one checked.
    // A shape outside the three leaves them unchecked. setChecked doesn't emit clicked, so this
    // doesn't call itself again.
    for (QPushButton* b : m_formas)
        b->setChecked(b->objectName() == QStringLiteral("forma_") + m_state.forma);
    m_capacidad->setText(QString::number(m_state.capacidad));
}

void MesaFormDialog::guardar() {
    // Without a number to save, the dialog stays open and nothing is sent.
    const std::optional<QString> numero = m_state.numeroAGuardar();
    if (!numero)
        return;
    // The final number goes into a copy, so m_state keeps the text as typed.
    MesaFormState out = m_state;
    out.numero = *numero;
    done(QVariant::fromValue(out));
}

ZonaFormDialog::ZonaFormDialog(QWidget* parent) : ModalDialog(parent) {
    setObjectName(QStringLiteral("crearZonaDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(8);
    col->addWidget(titleLabel(QStringLiteral("CREAR NUEVA ZONA"), this));
    col->addSpacing(8);
    col->addWidget(formLabel(QStringLiteral("Nombre de la Zona"), this));
    m_nombre = new QLineEdit(this);
    m_nombre->setObjectName(QStringLiteral("zonaNombreField"));
    m_nombre->setPlaceholderText(QStringLiteral("Ej: Terraza Exterior, Segundo Piso, Barra"));
    m_nombre->setStyleSheet(mesaFormFieldStyle());
    m_nombre->installEventFilter(new SelectAllOnTap(m_nombre));
    col->addWidget(m_nombre);
    col->addSpacing(14);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    col->addLayout(
        buttonsRow(this, QStringLiteral("Guardar Zona"), QStringLiteral("guardarZonaButton"), &ok, &cancel));
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        // A name of spaces alone trims to nothing and leaves the dialog open, so the caller never
        // receives an empty name.
        const QString nombre = m_nombre->text().trimmed();
        if (!nombre.isEmpty())
            done(nombre);
    });
}

QSize ZonaFormDialog::sizeHint() const {
    return {kMesaFormWidth, ModalDialog::sizeHint().height()};
}

} // namespace orvia
