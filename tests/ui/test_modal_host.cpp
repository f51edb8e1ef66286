/*
 * Checks how dialogs open, stack, take focus and close over a Navigator's page. Most tests build a
 * Fixture, open a dialog through a small coroutine that waits for the answer, act on it with taps
 * or keys, and look at both the host's count and the stored result. The two change at different
 * moments: the dialog leaves the count at once, while the answer is written when the event loop
 * runs. Results are therefore polled, and a result variable has to outlive the coroutine that
 * writes into it.
 */
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui_test_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

using namespace orvia;
using namespace orvia::test;

namespace {

// A page with a button that counts the taps that reach it.
class CountingPage : public QWidget {
public:
    CountingPage() {
        setObjectName("countingPage");
        auto* layout = new QVBoxLayout(this);
        // With no margins the button covers the whole page, so a tap anywhere that gets past the
        // barrier is counted.
        layout->setContentsMargins(0, 0, 0, 0);
        button = new QPushButton("Página", this);
        button->setObjectName("pageButton");
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++taps; });
    }
    QPushButton* button;
    int taps = 0;
};

// A dialog with a label (which ignores taps) and a field.
class SampleDialog : public ModalDialog {
public:
    // The field is named after the dialog, for example "sampleField", so two dialogs open together
    // keep distinct names.
    explicit SampleDialog(const QString& name) {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        label = new QLabel("Texto del diálogo", this);
        field = new QLineEdit(this);
        field->setObjectName(name + "Field");
        layout->addWidget(label);
        layout->addWidget(field);
    }
    QSize sizeHint() const override { return hint; }
    // Kept as a member so that a test can ask for another size before the dialog is opened.
    QSize hint{360, 220};
    QLabel* label;
    QLineEdit* field;
};

// A dialog built from a list of parts, in tab order: "label", "button", "field", "spin",
// "hidden" (a hidden field) and "disabled" (a disabled field); each is named after its kind and place.
class PartsDialog : public ModalDialog {
public:
    // The number in a name is the place in the list, counting from 0: "label,field" gives "label0"
    // and "field1". Kinds that are not matched by name, including "hidden" and "disabled", become
    // line edits.
    explicit PartsDialog(const QStringList& parts) {
        setObjectName("parts");
        auto* layout = new QVBoxLayout(this);
        for (int i = 0; i < parts.size(); ++i) {
            const QString& kind = parts[i];
            QWidget* w = nullptr;
            if (kind == "label")
                w = new QLabel("Texto", this);
            else if (kind == "button")
                w = new QPushButton("Botón", this);
            else if (kind == "spin")
                w = new QSpinBox(this);
            else
                w = new QLineEdit(this);
            w->setObjectName(kind + QString::number(i));
            layout->addWidget(w);
            // An explicit hide survives the later show of the dialog, so the field stays hidden
            // when its parent appears.
            if (kind == "hidden")
                w->hide();
            if (kind == "disabled")
                w->setEnabled(false);
        }
    }
    QSize sizeHint() const override { return {360, 260}; }
};

// The coroutine starts at once and runs up to the wait, so the dialog is already open when the
// call returns. The returned task may be dropped and the coroutine still goes on. An empty out
// means no answer yet, while an invalid QVariant in it means the dialog closed without a value.
QCoro::Task<> collect(ModalHost* host, ModalDialog* dialog, ModalOptions options,
                      std::optional<QVariant>* out) {
    *out = co_await host->exec(dialog, options);
}

// The outer optional tells whether an answer has come, and the inner one whether that answer was
// an int.
QCoro::Task<> collectInt(ModalHost* host, ModalDialog* dialog, std::optional<std::optional<int>>* out) {
    *out = co_await host->execFor<int>(dialog);
}

// The first button gets no object name here and is found as "alertButton0", after its place. The
// second is found by the name it is given.
QCoro::Task<> collectAlert(QWidget* context, bool dismissible, std::optional<QVariant>* out) {
    AlertButton cancel;
    cancel.text = "Cancelar";
    cancel.value = false;
    AlertButton confirm;
    confirm.text = "Cerrar Sesión";
    confirm.value = true;
    confirm.background = Theme::RedDark;
    confirm.textColor = Theme::White;
    confirm.objectName = "logoutConfirm";
    const QString title = QStringLiteral("¿Cerrar sesión?");
    const QString text = QStringLiteral("Se cerrará la sesión actual en este terminal.");
    const QList<AlertButton> buttons{cancel, confirm};
    *out = co_await AlertDialog::ask(context, title, text, buttons, dismissible);
}

// The texts are taken by value because a coroutine keeps copies of such parameters. References
// could point to strings that are gone by the time it resumes.
QCoro::Task<> askWithTexts(QWidget* context, QString title, QString text, std::optional<QVariant>* out) {
    AlertButton ok;
    ok.text = "Aceptar";
    ok.value = true;
    const QList<AlertButton> buttons{ok};
    *out = co_await AlertDialog::ask(context, title, text, buttons, true);
}

// Declared after a result and before the fixture: the answers that dialogs still open get when the
// fixture goes are delivered while the result they are written into still exists.
struct DeliverLateAnswers {
    ~DeliverLateAnswers() { QCoreApplication::sendPostedEvents(); }
};

struct Fixture {
    Navigator nav;
    // A guarded pointer, because the page is handed to the navigator and may be deleted by it.
    QPointer<CountingPage> page = new CountingPage;
    Fixture() {
        nav.resize(1024, 700);
        nav.push(page);
        nav.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&nav), "window not shown");
    }
    ModalHost* host() { return nav.modalHost(); }
    // A point that is over the page but outside a dialog. A 360x220 dialog centred in the 1024x700
    // window starts at (332, 240), and a bottom sheet sits at the other end.
    QPoint corner() const { return {6, 6}; }
};

} // namespace

class ModalHostTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Theme::loadFonts(); }

    void barrierTap_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<QString>("where"); // outside, label (inside, a widget that ignores taps), field
        QTest::addColumn<bool>("closes");
        QTest::newRow("dismissible, outside") << true << "outside" << true;
        QTest::newRow("dismissible, on a label") << true << "label" << false;
        QTest::newRow("dismissible, on a field") << true << "field" << false;
        QTest::newRow("not dismissible, outside") << false << "outside" << false;
        QTest::newRow("bottom sheet, outside") << true << "sheet-outside" << true;
    }
    void barrierTap() {
        QFETCH(bool, dismissible);
        QFETCH(QString, where);
        QFETCH(bool, closes);

        std::optional<QVariant> result;
        // Locals are destroyed in reverse order, so the fixture goes first, then the late answers
        // are delivered, and the result goes last. Changing the order of these three lines would
        // let an answer be written to a dead variable.
        DeliverLateAnswers deliver;
        Fixture f;
        auto* dialog = new SampleDialog("sample");
        // The row's text is read from both ends: "sheet-outside" selects the bottom sheet by its
        // start and the tap outside by its end.
        const bool sheet = where.startsWith("sheet");
        collect(f.host(), dialog,
                sheet ? ModalOptions::bottomSheet(dismissible) : ModalOptions::dialog(dismissible), &result);
        QCOMPARE(f.host()->count(), 1);
        if (sheet)
            QCOMPARE(dialog->geometry().bottom(), f.nav.rect().bottom());

        if (where.endsWith("outside"))
            tapAt(&f.nav, f.corner());
        else if (where == "label")
            tapOn(&f.nav, dialog->label);
        else
            tapOn(&f.nav, dialog->field);

        // The page under the barrier never takes the tap.
        QCOMPARE(f.page->taps, 0);
        QCOMPARE(f.host()->count(), closes ? 0 : 1);
        if (closes) {
            QTRY_VERIFY(result.has_value());
            QVERIFY(!result->isValid());
            // The barrier is still waiting to be deleted after the dialog closes. Once it is gone,
            // the same tap must reach the page, which also proves that the zero counted earlier
            // was the barrier's doing.
            flushDeletes();
            tapAt(&f.nav, f.corner());
            QCOMPARE(f.page->taps, 1);
        } else {
            // Gives an answer sent by mistake the chance to arrive before its absence is checked.
            QCoreApplication::processEvents();
            QVERIFY(!result.has_value());
            QVERIFY(f.host()->topDialog() == dialog);
        }
    }

    void resultDelivered() {
        Fixture f;
        // Typed results: a matching value, a dismissal and a value of another kind.
        std::optional<std::optional<int>> a, b, c;
        auto* da = new ModalDialog;
        auto* db = new ModalDialog;
        auto* dc = new ModalDialog;
        da->setObjectName("a");
        collectInt(f.host(), da, &a);
        collectInt(f.host(), db, &b);
        collectInt(f.host(), dc, &c);
        // A text that is no number cannot be read as an int, so the typed wait gives an empty
        // value, the same as a dismissal.
        dc->done(QVariant(QStringLiteral("no es número")));
        db->dismiss();
        f.host()->findDialog("a")->done(42);
        QVERIFY(!f.host()->findDialog("a")); // closed at once
        QTRY_VERIFY(a && b && c);
        QCOMPARE(*a, std::optional<int>(42));
        QCOMPARE(*b, std::optional<int>());
        QCOMPARE(*c, std::optional<int>());

        // A second answer to a finished dialog changes nothing.
        auto* dd = new ModalDialog;
        std::optional<QVariant> d;
        collect(f.host(), dd, {}, &d);
        // Both calls come before the event loop runs, so the first value must be fixed at the time
        // of the call: the waiter gets 1, not 2.
        dd->done(1);
        dd->done(2);
        QTRY_VERIFY(d.has_value());
        QCOMPARE(d->toInt(), 1);
    }

    // The action is the object name of the button to tap, or "outside". A tap outside gives an
    // invalid value, which keeps it apart from the false of the cancel button.
    void alertAnswersChosenButton_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("confirm") << "logoutConfirm" << QVariant(true);
        QTest::newRow("cancel") << "alertButton0" << QVariant(false);
        QTest::newRow("tap outside") << "outside" << QVariant();
    }
    void alertAnswersChosenButton() {
        QFETCH(QString, action);
        QFETCH(QVariant, expected);
        Fixture f;
        std::optional<QVariant> result;
        // The alert is given the page, not the host. Finding it in the navigator's host shows that
        // the host is looked up from the widget.
        collectAlert(f.page, true, &result);
        QPointer alert = f.host()->findDialog<AlertDialog>();
        QVERIFY(alert);
        QCOMPARE(alert->findChild<QLabel*>("alertTitle")->text(), QString("¿Cerrar sesión?"));
        if (action == "outside")
            tapAt(&f.nav, f.corner());
        else
            tapOn(&f.nav, alert->findChild<QPushButton*>(action));
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, expected);
    }

    // A title or message from the server is shown as the characters it is, tags and all.
    void serverTextShownAsText() {
        Fixture f;
        const QString title = QStringLiteral("Error <b>grave</b>");
        const QString text =
            QStringLiteral(R"(Respuesta: <img src="/etc/orvia.png"> & <a href="x">aquí</a>)");
        std::optional<QVariant> result;
        askWithTexts(f.page, title, text, &result);
        QPointer alert = f.host()->findDialog<AlertDialog>();
        QVERIFY(alert);
        for (const auto& [name, shown] :
             {std::pair<const char*, QString>{"alertTitle", title}, {"alertText", text}}) {
            QPointer label = alert->findChild<QLabel*>(name);
            QVERIFY(label);
            QCOMPARE(label->text(), shown);
            QVERIFY2(label, "held widget label closed while the test waited");
            // The text alone proves little, because a label returns its source string in any
            // format. With the default format Qt would detect the tags and draw them as rich text,
            // so plain text has to be set.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY2(alert, "held widget alert closed while the test waited");
        tapOn(&f.nav, alert->findChild<QPushButton*>("alertButton0"));
        QTRY_VERIFY(result.has_value());
    }

    void firstFieldTakesTheFocus_data() {
        QTest::addColumn<QString>("parts");
        QTest::addColumn<QString>("focused"); // "parts": the dialog itself
        QTest::newRow("label then field") << "label,field"
                                          << "field1";
        QTest::newRow("button before the field") << "button,field,field"
                                                 << "field1";
        QTest::newRow("number field") << "label,spin,field"
                                      << "spin1";
        QTest::newRow("hidden and disabled fields skipped") << "hidden,disabled,button,field"
                                                            << "field3";
        QTest::newRow("buttons only") << "label,button,button"
                                      << "parts";
    }
    void firstFieldTakesTheFocus() {
        QFETCH(QString, parts);
        QFETCH(QString, focused);
        Fixture f;
        // The focus starts on the page, so a dialog that failed to take it would be caught.
        f.page->button->setFocus();
        auto* dialog = new PartsDialog(parts.split(','));
        f.host()->open(dialog);
        // Asks the window for its own focus widget, which works even when the window is not the
        // active one.
        QWidget* now = f.nav.focusWidget();
        QVERIFY(now);
        // A spin box takes the focus through its own line edit.
        if (now->parentWidget() && qobject_cast<QSpinBox*>(now->parentWidget()))
            now = now->parentWidget();
        QCOMPARE(now->objectName(), focused);
    }

    void escapeDoesWhatATapOutsideDoes_data() {
        QTest::addColumn<QString>("kind"); // dialog (with a field), sheet, alert (buttons only)
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dialog, tap outside closes") << "dialog" << true;
        QTest::newRow("dialog, tap outside does not close") << "dialog" << false;
        QTest::newRow("sheet, tap outside closes") << "sheet" << true;
        QTest::newRow("sheet, tap outside does not close") << "sheet" << false;
        QTest::newRow("alert, tap outside closes") << "alert" << true;
        QTest::newRow("alert, tap outside does not close") << "alert" << false;
    }
    void escapeDoesWhatATapOutsideDoes() {
        QFETCH(QString, kind);
        QFETCH(bool, dismissible);
        std::optional<QVariant> result;
        DeliverLateAnswers deliver;
        Fixture f;
        QPointer<ModalDialog> dialog = nullptr;
        if (kind == "alert") {
            // The alert creates its dialog itself, so the pointer is fetched from the host
            // afterwards.
            collectAlert(f.page, dismissible, &result);
            dialog = f.host()->topDialog();
        } else {
            dialog = new SampleDialog("sample");
            collect(f.host(), dialog,
                    kind == "sheet" ? ModalOptions::bottomSheet(dismissible)
                                    : ModalOptions::dialog(dismissible),
                    &result);
        }
        QWidget* focused = f.nav.focusWidget();
        QVERIFY2(dialog, "held widget dialog closed while the test waited");
        // With buttons only, the dialog itself holds the focus, and a widget does not count as its
        // own ancestor. Both cases need their own test.
        QVERIFY(focused == dialog || dialog->isAncestorOf(focused));
        // The key goes to the focused widget, as a real one would. In the dialog and sheet rows
        // that is a line edit, so Escape has to pass through it to the dialog.
        QTest::keyClick(focused, Qt::Key_Escape);
        QCOMPARE(f.host()->count(), dismissible ? 0 : 1);
        if (dismissible) {
            QTRY_VERIFY(result.has_value());
            QVERIFY(!result->isValid());
        } else {
            QCoreApplication::processEvents();
            QVERIFY(!result.has_value());
            // Closing ends the wait, and the answer this produces is delivered while the result
            // still exists.
            f.host()->closeAll();
        }
    }

    void stacking() {
        Fixture f;
        auto* lower = new SampleDialog("lower");
        auto* upper = new SampleDialog("upper");
        std::optional<QVariant> r1, r2;
        collect(f.host(), lower, ModalOptions::dialog(true), &r1);
        // The lower dialog may be dismissed and the upper one may not, so a tap or key handed down
        // by mistake would close the lower one and change the count.
        collect(f.host(), upper, ModalOptions::dialog(false), &r2);
        QCOMPARE(f.host()->dialogs(), (QList<ModalDialog*>{lower, upper}));
        QCOMPARE(f.host()->findDialog("lower"), lower);

        // The upper one does not allow a tap outside; the lower one is covered and keeps open.
        tapAt(&f.nav, f.corner());
        QCOMPARE(f.host()->count(), 2);

        QTest::keyClick(upper->field, Qt::Key_Escape);
        QCOMPARE(f.host()->count(), 2);

        upper->done("listo");
        QCOMPARE(f.host()->topDialog(), lower);
        // Closing the top dialog gives the focus back to the field that had it in the dialog
        // below.
        QCOMPARE(f.nav.focusWidget(), lower->field);
        // The same tap that did nothing before now closes the lower dialog, because it has become
        // the top one.
        tapAt(&f.nav, f.corner());
        QCOMPARE(f.host()->count(), 0);
        QTRY_VERIFY(r1 && r2);
        QCOMPARE(r2->toString(), QString("listo"));
        QVERIFY(!r1->isValid());
    }

    void destroyedDialogDeliversNothing() {
        Fixture f;
        auto* dialog = new SampleDialog("gone");
        std::optional<QVariant> result;
        collect(f.host(), dialog, {}, &result);
        // Deletes the dialog without done or dismiss. The waiter must still be resumed, with an
        // invalid value, or its coroutine would hang, and the barrier must go too or it would keep
        // blocking the page.
        delete dialog;
        QCOMPARE(f.host()->count(), 0);
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->isValid());
        flushDeletes();
        QCOMPARE(f.nav.findChildren<QWidget*>("modalBarrier").size(), 0);
        tapAt(&f.nav, f.corner());
        QCOMPARE(f.page->taps, 1);
    }

    void keysStayInsideDialog() {
        Fixture f;
        f.nav.activateWindow();
        // The application reports a focus widget only while one of its windows is active.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        f.page->button->setFocus();
        auto* dialog = new SampleDialog("focus");
        f.host()->open(dialog);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog);
        // The dialog has a single field that takes the focus, so ordinary tab order would move on
        // to the page's button. Four presses show that the focus keeps coming back.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(dialog->isAncestorOf(QApplication::focusWidget()), "focus left the dialog");
        }
        dialog->dismiss();
        // The focus returns to the widget that held it before the dialog opened.
        QCOMPARE(QApplication::focusWidget(), f.page->button);
    }

    void followsWindowSize() {
        Fixture f;
        auto* dialog = new SampleDialog("resize");
        f.host()->open(dialog);
        f.nav.resize(1280, 800);
        QCoreApplication::processEvents();
        // The host places the dialog inside its barrier, so the parent is the barrier that must
        // cover the window.
        QWidget* barrier = dialog->parentWidget();
        QCOMPARE(barrier->geometry(), f.nav.rect());
        QCOMPARE(dialog->geometry().center(), f.nav.rect().center());
        // Never larger than the window, less the inset.
        f.nav.resize(300, 200);
        QCoreApplication::processEvents();
        // Taking 23 pixels off each side of 300x200 leaves 254x154, less than the dialog's 360x220
        // hint, so the dialog must shrink as well as move.
        QVERIFY(f.nav.rect().adjusted(23, 23, -23, -23).contains(dialog->geometry()));

        // A tall dialog kept to a share of the window's height.
        f.nav.resize(1000, 1000);
        auto* tall = new SampleDialog("tall");
        tall->hint = QSize(360, 900);
        ModalOptions options;
        options.maxHeightFraction = 0.5;
        f.host()->open(tall, options);
        // The dialog asks for 900, but half of the 1000 pixel window is 500, so the share decides.
        QCOMPARE(tall->height(), 500);
    }

    void screenshotOfDialogOverPage() {
        Theme::loadFonts();
        Fixture f;
        f.nav.setStyleSheet(Theme::styleSheet());
        std::optional<QVariant> result;
        collectAlert(f.page, false, &result);
        // A snack bar is shown together with the alert so that the picture has both overlays in
        // it.
        f.nav.snackBars()->show("Servidor actualizado: http://127.0.0.1:8080", Theme::SnackBackground, 4000);
        QCoreApplication::processEvents();
        const QString file = saveScreenshot(&f.nav, "modal_alert_over_page");
        QVERIFY(QFile::exists(file));
        const QImage shot(file);
        // The barrier dims the page: a corner of the window is darker than the page's own colour.
        QVERIFY(qGray(shot.pixel(3, 3)) < 120);
        f.host()->closeAll();
        // The waiter resumes from the event loop and writes into this frame's result.
        QTRY_VERIFY(result.has_value());
    }
};

QTEST_MAIN(ModalHostTest)
#include "test_modal_host.moc"
