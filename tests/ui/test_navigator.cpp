/*
 * Checks the page stack and what happens to dialogs when it changes. Pages are labels named by a
 * letter or word, so a whole stack can be compared as one string such as "A B C". The tests keep
 * apart two moments: a page leaves the stack at once, but its object is deleted later by the event
 * loop. They also check NavigatorKey, which leads to a navigator from outside the widget tree and
 * must go empty when that navigator is destroyed.
 */
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/snack_bar_host.h"
#include "ui_test_helpers.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace orvia;
using namespace orvia::test;

namespace {

// The caller gets a widget without a parent and passes it on to the navigator.
QWidget* page(const QString& name) {
    auto* w = new QLabel(name);
    w->setObjectName(name);
    return w;
}

// Names run from the bottom page to the current one, so the last word is the page on show.
QString stackText(const Navigator& nav) {
    QStringList names;
    for (QWidget* p : nav.pages())
        names << p->objectName();
    return names.join(' ');
}

// Writes through the pointer when the dialog closes, so the result has to live until then.
QCoro::Task<> collect(ModalHost* host, ModalDialog* dialog, std::optional<QVariant>* out) {
    *out = co_await host->exec(dialog);
}

} // namespace

class NavigatorTest : public QObject {
    Q_OBJECT
private slots:
    void stackOperations_data() {
        // Each step: "push X", "replace X", "clear X" or "pop"; the stack starts with page A.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("stack");
        QTest::addColumn<QStringList>("deleted");
        QTest::newRow("push") << QStringList{"push B", "push C"} << "A B C" << QStringList{};
        // Traced through: A, then A B, then A C. B is the one page deleted, and A stays untouched
        // below.
        QTest::newRow("replace the top only")
            << QStringList{"push B", "replace C"} << "A C" << QStringList{"B"};
        QTest::newRow("replace the home page") << QStringList{"replace B"} << "B" << QStringList{"A"};
        QTest::newRow("clear to one page")
            << QStringList{"push B", "push C", "clear L"} << "L" << QStringList{"A", "B", "C"};
        QTest::newRow("pop") << QStringList{"push B", "pop"} << "A" << QStringList{"B"};
        // Both pops are refused, since A is the last page, and A is not deleted either.
        QTest::newRow("last page never popped") << QStringList{"pop", "pop"} << "A" << QStringList{};
    }
    void stackOperations() {
        QFETCH(QStringList, steps);
        QFETCH(QString, stack);
        QFETCH(QStringList, deleted);

        Navigator nav;
        nav.resize(800, 600);
        // Guarded pointers turn null when their page is deleted, so the map can tell later which
        // pages are gone without touching freed memory.
        QHash<QString, QPointer<QWidget>> made;
        auto make = [&](const QString& name) {
            QWidget* w = page(name);
            made.insert(name, w);
            return w;
        };
        nav.push(make("A"));
        for (const QString& step : steps) {
            // "push B" splits into the operation and a page name. "pop" has one part and falls to
            // the last branch, which reads no name.
            const QStringList parts = step.split(' ');
            if (parts[0] == "push")
                nav.push(make(parts[1]));
            else if (parts[0] == "replace")
                nav.replace(make(parts[1]));
            else if (parts[0] == "clear")
                nav.clearTo(make(parts[1]));
            else
                nav.pop();
        }
        QCOMPARE(stackText(nav), stack);
        QCOMPARE(nav.depth(), int(stack.split(' ').size()));
        QCOMPARE(nav.currentPage()->objectName(), stack.split(' ').last());

        // Pages leave the stack at once but are deleted only later, so a page may replace itself.
        for (const QString& name : deleted)
            QVERIFY2(made.value(name), qPrintable(name + " deleted too early"));
        flushDeletes();
        // Checks both directions: the listed pages are gone and the others still exist. A page
        // deleted by mistake fails just as one that leaked does.
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            QCOMPARE(it.value().isNull(), deleted.contains(it.key()));
    }

    void clearToClosesEveryOverlay() {
        NavigatorKey key;
        QVERIFY(!key.navigator());
        Navigator nav(&key);
        QCOMPARE(key.navigator(), &nav);
        nav.resize(800, 600);
        nav.show();
        nav.push(page("A"));
        nav.push(page("B"));

        auto* first = new ModalDialog;
        first->setObjectName("first");
        auto* second = new ModalDialog;
        second->setObjectName("second");
        std::optional<QVariant> r1, r2;
        collect(nav.modalHost(), first, &r1);
        collect(nav.modalHost(), second, &r2);
        QCOMPARE(nav.modalHost()->count(), 2);

        // What the forced logout does: the login page alone, no dialog left.
        key.navigator()->clearTo(page("Login"));
        QCOMPARE(nav.modalHost()->count(), 0);
        QCOMPARE(stackText(nav), QString("Login"));
        QTRY_VERIFY(r1.has_value() && r2.has_value());
        QVERIFY(!r1->isValid());
        QVERIFY(!r2->isValid());
        flushDeletes();
        QCOMPARE(nav.findChildren<QWidget*>("modalBarrier").size(), 0);

        // A page pushed while a dialog is open goes under the dialog; the dialog stays.
        auto* third = new ModalDialog;
        nav.modalHost()->open(third);
        nav.push(page("C"));
        QCOMPARE(nav.modalHost()->count(), 1);
        // The barrier is the dialog's parent. If the new page had hidden it, the count would still
        // be 1, so visibility is checked separately.
        QVERIFY(third->parentWidget()->isVisible());
    }

    void keyForgetsDestroyedNavigator() {
        NavigatorKey key;
        {
            // The inner block ends the navigator's life while the key lives on, which is the case
            // where a plain pointer would dangle.
            Navigator nav(&key);
            QVERIFY(key.context());
        }
        QVERIFY(!key.navigator());
        QVERIFY(!key.context());
    }
};

QTEST_MAIN(NavigatorTest)
#include "test_navigator.moc"
