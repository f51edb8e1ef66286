/*
 * Drives the counter's customization, weighing and generic item dialogs through simulated taps and
 * key presses, then checks what they show and what they report when confirmed. A case builds a
 * Window, opens a dialog on its navigator, finds widgets by object name and reads labels, notices
 * and the confirmed result. Products and branch settings are parsed from small JSON texts, so the
 * cases also cover how the dialogs take catalogue data. Scale readings come from a fake that holds
 * its answer, which lets a case act while a capture is still pending. Row-driven cases take their
 * inputs and expected values from the slot with the same name plus "_data".
 */
#include "data/services/scale_reader.h"
#include "ui/common/keypad.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui/counter/generic_item_dialog.h"
#include "ui/counter/product_customization_dialog.h"
#include "ui/counter/weighing_dialog.h"
#include "ui_test_helpers.h"
#include "viewmodels/common/completion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace orvia;
using namespace orvia::test;

namespace {

// Follows the dialog's confirmation while the dialog lives.
template <class Dialog, class Slot> Dialog* whenConfirmed(Dialog* dialog, Slot slot) {
    // A null dialog is passed through unconnected, so the caller's own check can report it. The
    // dialog is also the context object of the connection: once it is destroyed, the slot, which
    // usually captures locals of the test by reference, can no longer run.
    if (dialog)
        QObject::connect(dialog, &Dialog::confirmed, dialog, std::move(slot));
    return dialog;
}

// The counter's window with its dialog and notice hosts.
// Pixels of a widget as drawn that are (nearly) white.
int whitePixels(QWidget* widget) {
    // Grabbing renders the widget itself, with its current palette and enabled state, so the count
    // reflects what a user would see rather than a style property.
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // All three channels must be at least 236. Pure white text or icons pass, as do their
            // lightest blended edges, while a pale tint such as (240, 240, 200) fails on blue.
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 235 && c.green() > 235 && c.blue() > 235)
                ++n;
        }
    return n;
}

// One fresh window per test, with helpers that address widgets by object name. The two references
// are bound from the navigator, so `widget` has to stay declared before them: members are
// initialised in declaration order. Dialogs opened on `widget` are found by the same search,
// because it covers the whole child tree.
struct Window {
    Navigator widget;
    ModalHost& modals = *widget.modalHost();
    SnackBarHost& snacks = *widget.snackBars();
    Window() {
        widget.resize(1366, 768);
        widget.show();
        // Taps, focus and grabs need a window that is really on screen. QVERIFY works by returning
        // from the enclosing function, which is allowed in a constructor because it returns
        // nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
    // Searches all descendants and gives null when no widget has both the name and the type T.
    // Tests use that null to assert absence, as with "scaleStrip", so a direct dereference is for
    // widgets that must exist.
    template <typename T = QWidget> T* find(const QString& name) const { return widget.findChild<T*>(name); }
    // Checks before it clicks: a disabled widget ignores mouse input, and the test would otherwise
    // fail later at an unrelated comparison. The name is the failure message. Tests that expect a
    // disabled button must therefore inspect it through find() instead of tapping it.
    void tap(const QString& name) const {
        QWidget* w = find(name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY2(w->isEnabled(), qPrintable(name + " is disabled"));
        tapOn(const_cast<Navigator*>(&widget), w);
    }
    // A tap on the dimmed window, away from the dialog.
    void tapOutside() const { tapAt(const_cast<Navigator*>(&widget), QPoint(8, 8)); }
    // Saves a picture of the whole window, dimmed background and dialog included.
    void shot(const QString& name) const {
        // Layouts asked for by the last taps settle first.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        saveScreenshot(const_cast<Navigator*>(&widget), name);
    }
    // Reads a label first and a push button second. A missing widget gives a readable placeholder
    // instead of a crash, so the failing comparison itself shows which name was not found.
    QString text(const QString& name) const {
        if (auto* l = find<QLabel>(name))
            return l->text();
        if (auto* b = find<QPushButton>(name))
            return b->text();
        return QStringLiteral("<missing %1>").arg(name);
    }
};

// Goes through the model's own JSON conversion, so the dialogs receive a product built from
// catalogue-shaped data and not one assembled field by field.
ProductoModel product(const char* json) {
    return ProductoModel::fromJson(Json::parse(json));
}

// The text is needed just for the duration of the call, since parsing finishes before it returns.
ConfigModel config(const char* json) {
    return ConfigModel::fromJson(Json::parse(json));
}

// A scale that answers each request when the test says so.
class HeldScale : public ScaleReader {
public:
    // A QCoro task starts running when called, so the request is counted and queued before the
    // caller gets the task back. The queued Completion is a copy of the awaited one and the two
    // share their state: completing the copy in answer() is what resumes this coroutine.
    QCoro::Task<std::optional<double>> leerPeso() override {
        ++requests;
        const Completion<std::optional<double>> pending;
        m_pending.push_back(pending);
        co_return co_await pending;
    }
    // Answers the oldest open request, first in, first out; an empty optional stands for a scale
    // that gave no reading. Calling it with nothing pending fails the test.
    void answer(std::optional<double> reading) {
        QVERIFY(!m_pending.empty());
        // Copied out and removed from the queue before completing. Completion may resume the
        // waiting code, which could ask for another reading and grow the vector, so no reference
        // into it may be held across that call.
        Completion<std::optional<double>> first = m_pending.front();
        m_pending.erase(m_pending.begin());
        first.complete(reading);
    }
    // Counts requests made, answered or not, so a test can tell whether opening the dialog
    // triggered a capture.
    int requests = 0;

private:
    // Requests waiting for an answer, oldest at the front.
    std::vector<Completion<std::optional<double>>> m_pending;
};

// Mixes the shapes the dialog has to accept: a group with "Tipo" whose extras are priced, one
// price as a number and one as the string "80", and a group of plain names without prices. The
// first is shown as check rows, the second as chips with a single choice.
const char* kCompleto = R"({"producto_id": 5, "producto_nombre": "Completo Italiano",
    "producto_descripcion": "Vienesa, tomate, palta y mayo casera", "producto_precio": 300,
    "cambios": [{"Tipo": "1", "Extras": [{"nombre": "Queso", "precio": 50}, {"nombre": "Palta", "precio": "80"}]},
                {"Salsa": ["Mayo", "Ketchup"]}]})";
// Has variants, one free and one priced at 600, over a base price of 450.
const char* kCafe = R"({"producto_id": 6, "producto_nombre": "Café de grano", "producto_precio": 450,
    "adicionales": [{"nombre": "Chico", "valor": 0}, {"nombre": "Grande", "valor": 600}]})";
// Sold by weight, so 600 is the price of one kilogram; the weighing totals below all derive from
// it.
const char* kQueso = R"({"producto_id": 9, "producto_nombre": "Queso Mantecoso", "producto_precio": 600,
    "es_pesable": 1, "unidad_medida": "kg"})";

} // namespace

// Qt Test calls the private slots in order of declaration and runs a slot once for each row of its
// "_data" partner. The cases share no state: each makes its own Window.
class ProductDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first case. The colour checks on the capture button depend on the theme
    // being in place when widgets are drawn.
    void initTestCase() { Theme::apply(*qApp); }

    // Follows one order from opening to result. Object names end in group and option index, both
    // from 0, so "optionCheck_0_1" is the second option of the first group.
    void customizationWorkedCase() {
        Window w;
        std::optional<CustomizationResult> got;
        int calls = 0;
        auto* dialog = whenConfirmed(ProductCustomizationDialog::open(w.widget, product(kCompleto), nullptr),
                                     [&](const CustomizationResult& r) {
                                         ++calls;
                                         got = r;
                                     });
        QVERIFY(dialog);
        QCOMPARE(w.text("customizationName"), QStringLiteral("Completo Italiano"));
        QCOMPARE(w.text("unitPriceLabel"), QStringLiteral("$ 300"));
        QCOMPARE(w.find<QLabel>("groupTitle_0")->text(), QStringLiteral("EXTRAS"));
        // Salsa starts at its first option; the minus button starts disabled.
        QVERIFY(w.find("optionChip_1_0")->property("chosen").toBool());
        // Chips in a group without "Tipo" exclude one another, so the preselected Mayo must leave
        // Ketchup unmarked.
        QVERIFY(!w.find("optionChip_1_1")->property("chosen").toBool());
        QVERIFY(!w.find("quantityMinus")->isEnabled());

        w.tap("optionCheck_0_1"); // Palta
        w.tap("optionCheck_0_0"); // Queso
        QVERIFY(w.find<QCheckBox>("optionCheck_0_1")->isChecked());
        // 300 base + 80 for Palta + 50 for Queso = 430. The 80 arrives as a string in the JSON and
        // still has to count as a number.
        QCOMPARE(w.text("unitPriceLabel"), QStringLiteral("$ 430"));
        w.tap("quantityPlus");
        w.tap("quantityPlus");
        QCOMPARE(w.text("quantityLabel"), QStringLiteral("3"));
        // The button carries the price for the whole quantity, 3 x 430 = 1290, with a point
        // between thousands. Just the end of the label is compared.
        QVERIFY(w.find<QPushButton>("customizationConfirm")
                    ->text()
                    .endsWith(QStringLiteral("AGREGAR ($ 1.290)")));
        // The blanks around the note are there to be trimmed; the result below is expected without
        // them.
        QTest::keyClicks(w.find("customizationNotes"), "  sin pepinillos ");
        w.shot("customization_dialog");

        w.tap("customizationConfirm");
        // The dialog counts as done as soon as the tap returns, whereas the host may need further
        // turns of the event loop to let go of it, hence the polling check at the end.
        QVERIFY(dialog->isDone());
        // Also guards the lines that follow: if no confirmation arrived, the test returns here and
        // the empty optional is not dereferenced.
        QCOMPARE(calls, 1);
        QCOMPARE(got->cantidad, 3);
        // The final price is per unit. The quantity travels separately and is not multiplied in.
        QCOMPARE(got->precioFinal, 430.0);
        QCOMPARE(got->indicaciones, std::optional<QString>(QStringLiteral("sin pepinillos")));
        // Compared as exact text, so key order and the decimal form of prices matter. The chip
        // choice comes first although its group is second in the product. The ticked extras merge
        // into one entry whose names follow the order of the taps, not that of the product, with
        // their prices summed: 80 + 50 = 130.
        QCOMPARE(QString::fromStdString(got->cambios.dump()),
                 QStringLiteral(R"([{"nombre":"Salsa","cambio":"Mayo","precio":0.0},)"
                                R"({"nombre":"Extras","cambio":"Palta, Queso","precio":130.0}])"));
        QCOMPARE(QString::fromStdString(got->adicionales.dump()), QStringLiteral("[]"));
        QTRY_VERIFY(!w.modals.hasOpenDialogs());
    }

    // Names from the catalogue show on chips and check rows as written and bind no Alt shortcut.
    void customizationNamesShowAsWritten_data() {
        // Qt buttons read a single ampersand as the mark of an Alt shortcut and draw a double one
        // as one character. A name passed unescaped would lose characters, which is why the rows
        // cover an ampersand inside, between spaces, doubled and at the end, plus a name without
        // one.
        QTest::addColumn<QString>("name");
        QTest::newRow("joined") << QStringLiteral("Mayo&Ketchup");
        QTest::newRow("spaced") << QStringLiteral("Pan & Queso");
        QTest::newRow("doubled") << QStringLiteral("Jamón&&Queso");
        QTest::newRow("last") << QStringLiteral("Ají&");
        QTest::newRow("plain") << QStringLiteral("Palta");
    }
    void customizationNamesShowAsWritten() {
        QFETCH(QString, name);
        const std::string n = name.toStdString();
        // Puts the same name in the three places where it ends up on a button: a variant, a ticked
        // extra and a chip option.
        const Json j = {{"producto_id", 7},
                        {"producto_nombre", "Sándwich"},
                        {"producto_precio", 3000},
                        {"adicionales", Json::array({{{"nombre", n}, {"valor", 0}}})},
                        {"cambios", Json::array({{{"Tipo", "1"}, {"Extras", Json::array({{{"nombre", n}}})}},
                                                 {{"Salsa", Json::array({n, "Sin salsa"})}}})}};
        Window w;
        auto* dialog = ProductCustomizationDialog::open(w.widget, ProductoModel::fromJson(j), nullptr);
        QVERIFY(dialog);
        for (const char* object : {"variantChip_0", "optionCheck_0_0", "optionChip_1_0"}) {
            auto* b = w.find<QAbstractButton>(object);
            QVERIFY2(b, object);
            // text() holds the form given to Qt, where ampersands may be doubled, so the
            // comparison is made on the text as drawn.
            QCOMPARE(drawnButtonText(b->text()), name);
            QVERIFY2(b->shortcut().isEmpty(), object);
        }
        // One picture is enough; the other rows differ just in the name.
        if (QTest::currentDataTag() == QByteArray("spaced"))
            w.shot("customization_names_with_ampersand");
    }

    // With variants present, confirming is refused until one is chosen. The button stays enabled
    // meanwhile, and the refusal is told through a notice.
    void customizationRequiresAVariant() {
        Window w;
        const ConfigModel branch = config("{\"EmphasisColor\": \"#2563EB\"}");
        std::optional<CustomizationResult> got;
        auto* dialog = whenConfirmed(ProductCustomizationDialog::open(w.widget, product(kCafe), &branch),
                                     [&](const CustomizationResult& r) { got = r; });
        // The branch's colour reaches the dialog as fully opaque: "#2563EB" has no alpha part, so
        // FF is expected for it.
        QCOMPARE(dialog->accent(), QColor::fromRgba(0xFF2563EB));
        QCOMPARE(w.text("variantHint"), QStringLiteral("(Obligatorio seleccionar 1)"));
        // A variant shows its price when it has one; the free "Chico" shows no amount at all.
        QVERIFY(w.find<QPushButton>("variantChip_1")->text().contains(QStringLiteral("$ 600")));
        QVERIFY(!w.find<QPushButton>("variantChip_0")->text().contains(u'$'));

        w.tap("customizationConfirm");
        QCOMPARE(w.snacks.currentText(),
                 QStringLiteral("Debes seleccionar una variante antes de agregar el producto."));
        QCOMPARE(w.snacks.currentDurationMs(), 3000);
        // The refusal leaves the dialog open and reports nothing, so the customer's choice can
        // still be completed.
        QVERIFY(!dialog->isDone());
        QVERIFY(!got);

        w.tap("variantChip_1");
        QCOMPARE(w.text("variantHint"), QStringLiteral("Selecciona 1 opción"));
        // The variant's price replaces the base price of 450. Adding them would have shown $
        // 1.050.
        QCOMPARE(w.text("unitPriceLabel"), QStringLiteral("$ 600"));
        // The chosen chip again clears the choice and the price.
        w.tap("variantChip_1");
        QCOMPARE(w.text("variantHint"), QStringLiteral("(Obligatorio seleccionar 1)"));
        QCOMPARE(w.text("unitPriceLabel"), QStringLiteral("$ 450"));
        w.tap("variantChip_1");
        w.shot("customization_dialog_variants");
        w.snacks.clear();
        w.tap("customizationConfirm");
        QVERIFY(got);
        // A variant is reported by bare name. Its price is already contained in the final price,
        // and the product has no change groups, so the other list stays empty.
        QCOMPARE(QString::fromStdString(got->adicionales.dump()), QStringLiteral(R"(["Grande"])"));
        QCOMPARE(QString::fromStdString(got->cambios.dump()), QStringLiteral("[]"));
        QCOMPARE(got->precioFinal, 600.0);
        // Untouched notes are reported as an absent value, not as an empty string.
        QVERIFY(!got->indicaciones);
    }

    // Ticks an extra first, so there is a choice to discard. A dismissed dialog is done as well,
    // which makes the call count the real proof that nothing was added.
    void customizationDismissedAddsNothing() {
        Window w;
        int calls = 0;
        auto* dialog = whenConfirmed(ProductCustomizationDialog::open(w.widget, product(kCompleto), nullptr),
                                     [&](const CustomizationResult&) { ++calls; });
        w.tap("optionCheck_0_0");
        w.tapOutside();
        QVERIFY(dialog->isDone());
        QTRY_VERIFY(!w.modals.hasOpenDialogs());
        QCOMPARE(calls, 0);
    }

    void weighingByKeypad_data() {
        QTest::addColumn<QStringList>("keys"); // keypad keys, or chip object names
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("canAdd");
        // 1.5 x 600 = 900.
        QTest::newRow("1.5 kg at 600") << QStringList{"key_1", "key_point", "key_5"} << "1.5 KG"
                                       << "$ 900" << true;
        QTest::newRow("opens at 0") << QStringList{} << "0 KG"
                                    << "$ 0" << false;
        // A point typed first keeps the opening zero, and a weight of zero cannot be added.
        QTest::newRow("0 and a point") << QStringList{"key_point"} << "0. KG"
                                       << "$ 0" << false;
        // Chips are in grams and add up: 500 + 250 + 100 = 850 g, shown as 0.85 kg, and 0.85 x 600
        // = 510.
        QTest::newRow("chips") << QStringList{"quickChip_500", "quickChip_250", "quickChip_100"} << "0.85 KG"
                               << "$ 510" << true;
        QTest::newRow("1.0 kg, then C") << QStringList{"quickChip_1000", "key_C"} << "0 KG"
                                        << "$ 0" << false;
        // The keys type 12.5. One backspace removes the 5 together with the point left at the end,
        // giving 12 and a total of 12 x 600 = 7200.
        QTest::newRow("backspace") << QStringList{"key_1", "key_2", "key_point", "key_5", "key_back"}
                                   << "12 KG"
                                   << "$ 7.200" << true;
    }
    void weighingByKeypad() {
        QFETCH(QStringList, keys);
        QFETCH(QString, display);
        QFETCH(QString, total);
        QFETCH(bool, canAdd);
        Window w;
        std::optional<double> got;
        auto* dialog = whenConfirmed(WeighingDialog::open(w.widget, product(kQueso), nullptr),
                                     [&](double peso) { got = peso; });
        QCOMPARE(w.text("weighingUnitPrice"), QStringLiteral("$ 600 por KG"));
        // Without a configuration the weight is typed: no scale strip.
        QVERIFY(!dialog->muestraBalanza());
        QVERIFY(!w.find("scaleStrip"));
        for (const QString& k : keys)
            w.tap(k);
        QCOMPARE(w.text("pesoLabel"), display);
        QCOMPARE(w.text("weighingTotal"), total);
        QCOMPARE(w.find<QPushButton>("weighingAdd")->text(), QStringLiteral(" Agregar (") + total + ")");
        QCOMPARE(w.find("weighingAdd")->isEnabled(), canAdd);
        // Rows with a zero weight end here, since tap() would fail on the disabled button.
        if (!canAdd)
            return;
        if (QTest::currentDataTag() == QLatin1String("1.5 kg at 600"))
            w.shot("weighing_dialog");
        w.tap("weighingAdd");
        QVERIFY(dialog->isDone());
        // Dropping the three characters of " KG" turns the display back into the expected number,
        // so "12 KG" gives 12. Optionals are compared with plain equality, without the tolerance
        // QCOMPARE grants to bare doubles.
        QCOMPARE(got, std::optional<double>(display.chopped(3).toDouble()));
    }

    void weighingClosedAddsNothing_data() {
        // Object name of the button that closes the dialog; empty stands for a tap outside it.
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "weighingCancel";
        QTest::newRow("close button") << "weighingClose";
        QTest::newRow("tap outside") << "";
    }
    void weighingClosedAddsNothing() {
        QFETCH(QString, how);
        Window w;
        int calls = 0;
        auto* dialog =
            whenConfirmed(WeighingDialog::open(w.widget, product(kQueso), nullptr), [&](double) { ++calls; });
        // A valid weight of 2 kg is on the display, so the missing confirmation is due to the way
        // of closing and not to an empty entry.
        w.tap("key_2");
        if (how.isEmpty())
            w.tapOutside();
        else
            w.tap(how);
        QVERIFY(dialog->isDone());
        QTRY_VERIFY(!w.modals.hasOpenDialogs());
        QCOMPARE(calls, 0);
    }

    void weighingScaleModes_data() {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<bool>("strip");
        // Whether opening the dialog requests a reading by itself. Of the two modes that show the
        // strip, "serial" does and "hibrido" waits for the button.
        QTest::addColumn<bool>("capturesAtOpening");
        QTest::newRow("manual") << "manual" << false << false;
        QTest::newRow("etiquetadora") << "etiquetadora" << false << false;
        QTest::newRow("serial") << "serial" << true << true;
        QTest::newRow("hibrido") << "hibrido" << true << false;
    }
    void weighingScaleModes() {
        QFETCH(QString, modo);
        QFETCH(bool, strip);
        QFETCH(bool, capturesAtOpening);
        Window w;
        HeldScale scale;
        // The byte array made by toUtf8() is a temporary that converts to a plain pointer. It
        // lives until the end of this statement, which is long enough because config() parses it
        // at once.
        const ConfigModel branch = config(
            QStringLiteral(R"({"balanza_modo": "%1", "balanza_protocolo": "dibal"})").arg(modo).toUtf8());
        auto* dialog = WeighingDialog::open(w.widget, product(kQueso), &branch, &scale);
        QCOMPARE(dialog->muestraBalanza(), strip);
        // Checked without waiting: the request is made while the dialog opens, before control
        // returns here.
        QCOMPARE(scale.requests, capturesAtOpening ? 1 : 0);
        if (!strip)
            return;
        // The strip's label shows the configured protocol in capitals.
        QCOMPARE(w.text("scaleLabel"), QStringLiteral("BALANZA DIBAL"));
        if (!capturesAtOpening) {
            // Nothing is read until "Capturar".
            QVERIFY(w.find("captureButton")->isEnabled());
            w.tap("captureButton");
            QCOMPARE(scale.requests, 1);
        }
        // One capture at a time: the button waits for the reading.
        QVERIFY(dialog->capturando());
        QVERIFY(!w.find("captureButton")->isEnabled());
        w.shot("weighing_dialog_" + modo);
        // A scale reading is shown with three decimals, unlike a typed weight, and sets the total
        // too: 0.5 x 600 = 300.
        scale.answer(0.5);
        // The waiting coroutine may resume through the event loop, so the end of the capture is
        // polled for.
        QTRY_VERIFY(!dialog->capturando());
        QCOMPARE(w.text("pesoLabel"), QStringLiteral("0.500 KG"));
        QCOMPARE(w.text("weighingTotal"), QStringLiteral("$ 300"));
        QVERIFY(w.find("captureButton")->isEnabled());
        // The enabled button must draw its text or icon in white again. The limit of 20 pixels
        // asks for more than a few stray ones.
        QVERIFY(whitePixels(w.find("captureButton")) > 20);
    }

    // Covers what happens when a reading arrives after the cashier has or has not entered a
    // weight.
    void weighingReadingRules_data() {
        QTest::addColumn<QStringList>("typedBefore");
        QTest::addColumn<std::optional<double>>("reading");
        QTest::addColumn<QString>("display");
        QTest::newRow("reading fills the display")
            << QStringList{} << std::optional<double>(1.2) << "1.200 KG";
        QTest::newRow("a typed weight wins") << QStringList{"key_3"} << std::optional<double>(0.5) << "3 KG";
        QTest::newRow("a chip wins") << QStringList{"quickChip_250"} << std::optional<double>(0.5)
                                     << "0.25 KG";
        // An empty optional is a failed reading: the capture ends and the display keeps its zero.
        QTest::newRow("no reading leaves the display") << QStringList{} << std::optional<double>() << "0 KG";
    }
    void weighingReadingRules() {
        QFETCH(QStringList, typedBefore);
        QFETCH(std::optional<double>, reading);
        QFETCH(QString, display);
        Window w;
        HeldScale scale;
        const ConfigModel branch = config(R"({"balanza_modo": "serial"})");
        // Serial mode requests a reading at opening, so the keys below are tapped while it is
        // pending and answer() has a request to complete.
        auto* dialog = WeighingDialog::open(w.widget, product(kQueso), &branch, &scale);
        // Keys and chips stay usable while the scale is read.
        for (const QString& k : typedBefore)
            w.tap(k);
        scale.answer(reading);
        QTRY_VERIFY(!dialog->capturando());
        // With key 3 typed and 0.5 read, the display stays at "3 KG": the late reading must not
        // overwrite what was entered by hand.
        QCOMPARE(w.text("pesoLabel"), display);
    }

    void weighingSerialWithoutAReader() {
        // The terminal has no reader of its own: the strip names the scale and the weight is typed.
        Window w;
        const ConfigModel branch = config(R"({"balanza_modo": "serial"})");
        std::optional<double> got;
        auto* dialog = whenConfirmed(WeighingDialog::open(w.widget, product(kQueso), &branch),
                                     [&](double p) { got = p; });
        QVERIFY(dialog->muestraBalanza());
        // The configuration names no protocol, and the label then falls back to TOLEDO.
        QCOMPARE(w.text("scaleLabel"), QStringLiteral("BALANZA TOLEDO"));
        // Serial mode would normally capture at opening; without a reader no capture may start, or
        // the dialog would wait for an answer that cannot come.
        QVERIFY(!dialog->capturando());
        QVERIFY(!w.find("captureButton")->isEnabled());
        // It looks off too: no white text or icon on it.
        QCOMPARE(whitePixels(w.find("captureButton")), 0);
        w.tap("key_2");
        w.tap("weighingAdd");
        QCOMPARE(got, std::optional<double>(2.0));
    }

    // Closes the dialog while a reading is outstanding, then lets the reading arrive. The
    // suspended code must not touch the destroyed dialog or confirm a weight.
    void weighingClosedDuringACapture() {
        Window w;
        HeldScale scale;
        const ConfigModel branch = config(R"({"balanza_modo": "serial"})");
        int calls = 0;
        // QPointer turns null when the dialog is destroyed, so the test can wait for the actual
        // deletion and not just for the closing.
        QPointer<WeighingDialog> dialog = whenConfirmed(
            WeighingDialog::open(w.widget, product(kQueso), &branch, &scale), [&](double) { ++calls; });
        w.tap("weighingCancel");
        QTRY_VERIFY(!dialog);
        // The late reading is dropped.
        scale.answer(0.5);
        // Gives whatever the answer resumed, and events it posted, a chance to run before the
        // count is checked.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }

    void genericItem_data() {
        QTest::addColumn<QString>("descripcion");
        QTest::addColumn<QString>("precio"); // as typed
        QTest::addColumn<QString>("cantidad");
        QTest::addColumn<QString>("unidad"); // the unit button tapped; empty: none
        QTest::addColumn<QString>("total");
        // expected; an empty description means refused
        QTest::addColumn<QString>("descOut");
        QTest::addColumn<double>("precioOut");
        QTest::addColumn<double>("cantidadOut");
        QTest::addColumn<QString>("unidadOut");

        // An empty quantity counts as 1, and without a tap on a unit the item is sold by "un".
        QTest::newRow("price 990, no quantity") << "Bolsa"
                                                << "990"
                                                << ""
                                                << ""
                                                << "$ 990"
                                                << "Bolsa" << 990.0 << 1.0 << "un";
        // The comma works as a decimal sign in the quantity: 1.5 x 1000 = 1500.
        QTest::newRow("1,5 kg is one and a half") << "Aceitunas"
                                                  << "1000"
                                                  << "1,5"
                                                  << "kg"
                                                  << "$ 1.500"
                                                  << "Aceitunas" << 1000.0 << 1.5 << "kg";
        // The point works as well, 2.5 x 300 = 750, and an empty description is replaced by
        // "Producto Varios".
        QTest::newRow("2.5 at 300") << ""
                                    << "300"
                                    << "2.5"
                                    << "lt"
                                    << "$ 750"
                                    << "Producto Varios" << 300.0 << 2.5 << "lt";
        // A description of blanks is treated like an empty one, and a quantity that is not a
        // number counts as 1.
        QTest::newRow("blank description, letters as quantity") << "   "
                                                                << "500"
                                                                << "abc"
                                                                << "gr"
                                                                << "$ 500"
                                                                << "Producto Varios" << 500.0 << 1.0 << "gr";
        QTest::newRow("description trimmed, quantity 0 counts 1") << "  Hielo  "
                                                                  << "1200"
                                                                  << "0"
                                                                  << ""
                                                                  << "$ 1.200"
                                                                  << "Hielo" << 1200.0 << 1.0 << "un";
        // In the price the point is dropped, not read as a decimal sign, so "-1.990" becomes 1990.
        // This differs from the quantity field.
        QTest::newRow("signs in the price are dropped") << "Flores"
                                                        << "-1.990"
                                                        << ""
                                                        << ""
                                                        << "$ 1.990"
                                                        << "Flores" << 1990.0 << 1.0 << "un";
        // In refused rows the empty expected description selects the refusal branch; the values
        // after it are placeholders that are not compared.
        QTest::newRow("empty price refused") << "Bolsa"
                                             << ""
                                             << "2"
                                             << ""
                                             << "$ 0"
                                             << "" << 0.0 << 0.0 << "";
        QTest::newRow("price 0 refused") << "Bolsa"
                                         << "0"
                                         << "2"
                                         << ""
                                         << "$ 0"
                                         << "" << 0.0 << 0.0 << "";
        QTest::newRow("letters only refused") << "Bolsa"
                                              << "abc"
                                              << "2"
                                              << ""
                                              << "$ 0"
                                              << "" << 0.0 << 0.0 << "";
    }
    void genericItem() {
        QFETCH(QString, descripcion);
        QFETCH(QString, precio);
        QFETCH(QString, cantidad);
        QFETCH(QString, unidad);
        QFETCH(QString, total);
        QFETCH(QString, descOut);
        QFETCH(double, precioOut);
        QFETCH(double, cantidadOut);
        QFETCH(QString, unidadOut);
        Window w;
        std::optional<GenericItem> got;
        int calls = 0;
        auto* dialog = whenConfirmed(GenericItemDialog::open(w.widget), [&](const GenericItem& item) {
            ++calls;
            got = item;
        });
        // The description has the focus at opening.
        QTRY_COMPARE(QApplication::focusWidget(), w.find("genericDescription"));
        QTest::keyClicks(w.find("genericDescription"), descripcion);
        QTest::keyClicks(w.find("genericPrice"), precio);
        QTest::keyClicks(w.find("genericQuantity"), cantidad);
        if (!unidad.isEmpty())
            w.tap("unit_" + unidad);
        // The total follows the typing, before any confirmation, and shows $ 0 while the price is
        // unusable.
        QCOMPARE(w.text("genericTotal"), total);
        if (QTest::currentDataTag() == QLatin1String("1,5 kg is one and a half"))
            w.shot("generic_item_dialog");
        // The button can be tapped even with a bad price; validation happens on confirming, as the
        // refused rows require.
        w.tap("genericConfirm");
        if (descOut.isEmpty()) {
            QCOMPARE(w.snacks.currentText(), QStringLiteral("Por favor ingresa un precio válido mayor a 0."));
            QCOMPARE(w.snacks.currentDurationMs(), 4000);
            QVERIFY(!dialog->isDone());
            QCOMPARE(calls, 0);
            // Nothing typed is lost.
            QCOMPARE(w.find<QLineEdit>("genericQuantity")->text(), cantidad);
            return;
        }
        QVERIFY(dialog->isDone());
        // Must come before the result is read, because `got` is empty when nothing was confirmed.
        QCOMPARE(calls, 1);
        QCOMPARE(got->descripcion, descOut);
        QCOMPARE(got->precio, precioOut);
        QCOMPARE(got->cantidad, cantidadOut);
        QCOMPARE(got->unidadMedida, unidadOut);
    }

    void genericPriceKeepsDigitsOnly() {
        Window w;
        GenericItemDialog::open(w.widget);
        auto* price = w.find<QLineEdit>("genericPrice");
        price->setFocus();
        // Pasting brings in the whole text at once, without key presses, so the field has to
        // filter its content and not just the keys. "$ 12.990" must end up as 12990.
        QApplication::clipboard()->setText(QStringLiteral("$ 12.990"));
        price->paste();
        QCOMPARE(price->text(), QStringLiteral("12990"));
        QCOMPARE(w.text("genericTotal"), QStringLiteral("$ 12.990"));
        // A tap on the filled field selects it, so typing replaces it.
        tapOn(&w.widget, price);
        // Polled because the selection may be made after the click has been handled.
        QTRY_COMPARE(price->selectedText(), QStringLiteral("12990"));
        // With the old text selected, the 5 replaces it; otherwise the field would hold the
        // earlier digits as well.
        QTest::keyClicks(price, "5");
        QCOMPARE(price->text(), QStringLiteral("5"));
    }

    void genericClosedAddsNothing_data() {
        // Names the closing button, or is empty for a tap outside, as in the weighing cases.
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "genericCancel";
        QTest::newRow("close button") << "genericClose";
        QTest::newRow("tap outside") << "";
    }
    void genericClosedAddsNothing() {
        QFETCH(QString, how);
        Window w;
        int calls = 0;
        auto* dialog = whenConfirmed(GenericItemDialog::open(w.widget), [&](const GenericItem&) { ++calls; });
        // A price alone is enough to confirm an item, so the form is valid here and the closing is
        // what keeps it from being added.
        QTest::keyClicks(w.find("genericPrice"), "990");
        if (how.isEmpty())
            w.tapOutside();
        else
            w.tap(how);
        QVERIFY(dialog->isDone());
        QCOMPARE(calls, 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The generated include after it is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(ProductDialogsTest)
#include "test_product_dialogs.moc"
