/*
 * Checks the on-screen keypad in its decimal and PIN forms: what its keys report, which keys
 * exist, and how large they are. The first test clicks keys beside a focused line edit and
 * compares the reported texts with the clicked ones. The second puts the application's style sheet
 * over a pad with a fixed key size.
 */
#include "ui/common/keypad.h"
#include "ui/common/theme.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace orvia;

class KeypadTest : public QObject {
    Q_OBJECT
private slots:
    void keysReportWithoutTakingFocus_data() {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("decimal") << false << QStringList{"7", "0", ".", "⌫", "C", "3"};
        QTest::newRow("pin") << true << QStringList{"1", "9", "0", "C", "⌫"};
    }
    void keysReportWithoutTakingFocus() {
        QFETCH(bool, pin);
        QFETCH(QStringList, keys);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        Keypad* pad = pin ? Keypad::pin(&window) : Keypad::decimal(&window);
        layout->addWidget(field);
        layout->addWidget(pad);
        window.show();
        window.activateWindow();
        // Focus is given only in an active window, so without this wait the focus checks below
        // would fail whatever the keys do.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QSignalSpy pressed(pad, &Keypad::keyPressed);
        for (const QString& key : keys) {
            QPushButton* b = pad->findChild<QPushButton*>(Keypad::objectNameFor(key));
            QVERIFY2(b, qPrintable(key));
            QTest::mouseClick(b, Qt::LeftButton);
            // The field being edited keeps the focus.
            QCOMPARE(QApplication::focusWidget(), field);
        }
        // The signal's first argument is the key's text, so order and repeats are compared along
        // with the values.
        QStringList got;
        for (const auto& args : pressed)
            got << args.at(0).toString();
        QCOMPARE(got, keys);
        // The decimal pad has one key more than the PIN pad, and the point key exists only there.
        QCOMPARE(pad->findChildren<QPushButton*>().size(), pin ? 12 : 13);
        QVERIFY(pin ? !pad->button(".") : pad->button(".") != nullptr);
    }

    // Under the application's style, centred in a column, fixed keys keep their touch size.
    void fixedKeySizeHoldsUnderTheAppStyle() {
        qApp->setStyleSheet(Theme::styleSheet());
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        Keypad* pad = Keypad::pin(&window);
        pad->setKeySize(QSize(76, 60));
        pad->setAccent(Theme::Navy);
        layout->addWidget(pad, 0, Qt::AlignHCenter);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (QPushButton* b : pad->findChildren<QPushButton*>())
            QCOMPARE(b->size(), QSize(76, 60));
        // The style sheet belongs to the shared application object, so it is taken off again
        // before another test runs.
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(KeypadTest)
#include "test_keypad.moc"
