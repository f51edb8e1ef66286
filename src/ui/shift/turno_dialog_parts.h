#pragma once

// Pieces the three shift dialogs share: their field labels and fields, the submit button with its
// progress ring, and carrying out a controller's outcome.

#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/shell.h"
#include "viewmodels/shift/turno_dialog_outcome.h"

#include <QPushButton>
#include <functional>
#include <utility>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orvia {

class Spinner;

namespace turno_ui {

QLabel* fieldLabel(const QString& text, QWidget* parent);

// A money field: "$ " before it, hint "0", a numeric keyboard, and a tap selects all of it so a new
// figure replaces the old one.
QLineEdit* amountField(QVBoxLayout* col, const QString& name, QWidget* parent);
QLineEdit* textField(QVBoxLayout* col, const QString& hint, const QString& name, QWidget* parent);

// A money field and a text field below it, each under its label.
struct AmountAndTextSpec {
    QString amountLabel;
    QString amountName;
    QString textLabel;
    QString textHint;
    QString textName;
};
// The two fields, the money one first.
std::pair<QLineEdit*, QLineEdit*> amountAndText(QVBoxLayout* col, const AmountAndTextSpec& spec,
                                                QWidget* parent);

// The dialog's heading: an icon in a tinted box, the title and an optional line below it.
QWidget* heading(const QIcon& icon, const QColor& tint, const QString& title, const QString& subtitle,
                 QWidget* parent);

// What the dialog does with an outcome, in this order: it closes, the refresh runs, the notice shows.
void apply(ModalDialog* dialog, Shell& shell, const TurnoDialogOutcome& outcome,
           const std::function<void()>& onRefresh = {});

// Opens the dialog `make` builds, unless one of its kind is shown already: then that one is returned.
template <class Dialog, class Make> Dialog* openOnce(Shell& shell, bool dismissible, Make make) {
    ModalHost* host = shell.navigator().modalHost();
    if (auto* shown = qobject_cast<Dialog*>(host->findDialog(Dialog::kObjectName)))
        return shown;
    Dialog* dialog = make();
    ModalOptions options = ModalOptions::dialog(dismissible);
    options.maxHeightFraction = 0.88;
    host->open(dialog, options);
    return dialog;
}

} // namespace turno_ui

// A filled button that shows a small progress ring in place of its text (or icon) while busy and
// takes no presses then.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setFill(const QColor& background, const QColor& text);
    // An icon shown before the text; while busy the ring stands in its place and the text stays.
    void setRestingIcon(const QIcon& icon);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeSpinner();

    QString m_text;
    QIcon m_icon;
    Spinner* m_spinner;
    bool m_busy = false;
};

} // namespace orvia
