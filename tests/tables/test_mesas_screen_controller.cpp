// The floor plan's logic without widgets: positions, clamps, columns, tap routing, permissions,
// zoom and pan, and the silent reload timer.

#include "viewmodels/tables/mesas_screen_controller.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace orvia;
using Ctrl = MesasScreenController;

// Checks the floor plan controller by calling it directly, with no window and no server: tables
// and users are built in memory, and results are read from return values, the transform and one
// signal. Permissions go in through setPermisos before move mode is switched on, because move mode
// is refused without the layout right. Move mode then decides most of the rest: it lets beginDrag
// start a drag, turns taps into no action, refuses panning and holds back the periodic reload.
// Table positions are in plan units, while drag and pan distances are in screen units, so the
// current zoom scale links the two.
Q_DECLARE_METATYPE(Ctrl::TapAction)

namespace {

// Builds a table as the server would describe it. The default position of 0, 0 counts as no stored
// position, so such a table falls into an automatic slot. The order's id is 900 plus the table's,
// so table 1 carries order 901 and the two ids can't be mistaken for each other.
MesaModel mesa(qint64 id, const QString& estado = QStringLiteral("disponible"), double x = 0, double y = 0,
               bool conComanda = false) {
    MesaModel m;
    m.id = id;
    m.numero = QStringLiteral("Mesa %1").arg(id);
    m.estado = estado;
    m.posX = x;
    m.posY = y;
    if (conComanda) {
        auto c = std::make_shared<ComandaModel>();
        c->id = 900 + id;
        m.comandaActiva = c;
    }
    return m;
}

// With the defaults the user has no role and type 2, and the "no permissions" row shows that this
// type alone grants nothing. Any right seen in the matrix therefore comes from the permission list
// or the role.
UserModel user(QStringList permisos, std::optional<QString> rol = std::nullopt,
               std::optional<qint64> type = 2) {
    UserModel u;
    u.id = 7;
    u.permisos = std::move(permisos);
    u.rol = std::move(rol);
    u.type = type;
    return u;
}

// Every right granted, for tests that need move mode or must rule out a missing permission as the
// cause of a result.
MesasPermisos todos() {
    return {.crear = true, .editar = true, .eliminar = true, .layout = true};
}

} // namespace

// Each test builds its own controller on the stack, so zoom, pan, local positions and move mode
// start from their defaults and the tests can run in any order.
class MesasScreenControllerTest : public QObject {
    Q_OBJECT
private slots:
    // A table without a stored position takes a slot from its index, five to a row: x is 25 + 140
    // * (index % 5) and y is 25 + 115 * (index / 5). Index 7 gives column 2 of row 1, so x is 25 +
    // 280 = 305 and y is 25 + 115 = 140.
    void positions_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("posX");
        QTest::addColumn<double>("posY");
        QTest::addColumn<bool>("dragged");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("first slot") << 0 << 0.0 << 0.0 << false << QPointF(25, 25);
        QTest::newRow("fifth slot ends the row") << 4 << 0.0 << 0.0 << false << QPointF(585, 25);
        QTest::newRow("sixth table starts row two") << 5 << 0.0 << 0.0 << false << QPointF(25, 140);
        QTest::newRow("eighth table") << 7 << 0.0 << 0.0 << false << QPointF(305, 140);
        QTest::newRow("eleventh table") << 10 << 0.0 << 0.0 << false << QPointF(25, 255);
        // A slot is used only when both coordinates are zero. With y at 300 the table counts as
        // placed and keeps x at 0, instead of taking the slot for index 3.
        QTest::newRow("only y stored is placed") << 3 << 0.0 << 300.0 << false << QPointF(0, 300);
        QTest::newRow("only x stored is placed") << 3 << 80.0 << 0.0 << false << QPointF(80, 0);
        QTest::newRow("stored position") << 2 << 400.0 << 220.0 << false << QPointF(400, 220);
        QTest::newRow("dragged wins over stored") << 2 << 400.0 << 220.0 << true << QPointF(700, 500);
        QTest::newRow("dragged wins over slot") << 9 << 0.0 << 0.0 << true << QPointF(700, 500);
    }
    void positions() {
        QFETCH(int, index);
        QFETCH(double, posX);
        QFETCH(double, posY);
        QFETCH(bool, dragged);
        QFETCH(QPointF, expected);
        Ctrl c;
        const MesaModel m = mesa(1, QStringLiteral("disponible"), posX, posY);
        // The local position is set before the first read, so it has to win over both the stored
        // position and the slot. The value 700, 500 matches neither in any row.
        if (dragged)
            c.setLocalPosition(m.id, QPointF(700, 500));
        QCOMPARE(c.posicion(m, index), expected);
        // Another table's local position never moves this one.
        c.setLocalPosition(2, QPointF(1, 1));
        QCOMPARE(c.posicion(m, index), expected);
    }

    // A dragged table is kept inside the plan: x stays between 10 and 1450 and y between 10 and
    // 1080. The screen movement is divided by the scale before it is added, so the table keeps up
    // with the pointer at any zoom.
    void dragsAreClampedAndScaled_data() {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<int>("zoomIns");
        QTest::addColumn<QPointF>("screenDelta");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("plain move") << QPointF(100, 100) << 0 << QPointF(50, -20) << QPointF(150, 80);
        QTest::newRow("far past the right edge")
            << QPointF(1300, 100) << 0 << QPointF(5000, 0) << QPointF(1450, 100);
        QTest::newRow("past the top") << QPointF(300, 40) << 0 << QPointF(0, -400) << QPointF(300, 10);
        // Both axes hit a limit here: 30 - 90 would be -60 and stops at 10, while 1000 + 900 would
        // be 1900 and stops at 1080.
        QTest::newRow("past the left and bottom")
            << QPointF(30, 1000) << 0 << QPointF(-90, 900) << QPointF(10, 1080);
        // At 1.44 times a screen movement of 144 is 100 plan units.
        QTest::newRow("zoomed in moves less")
            << QPointF(100, 100) << 2 << QPointF(144, 72) << QPointF(200, 150);
    }
    void dragsAreClampedAndScaled() {
        QFETCH(QPointF, start);
        QFETCH(int, zoomIns);
        QFETCH(QPointF, screenDelta);
        QFETCH(QPointF, expected);
        Ctrl c;
        // The order matters: setModoMover(true) does nothing until the layout right is in place,
        // and without move mode beginDrag would start no drag.
        c.setPermisos(todos());
        c.setModoMover(true);
        // Each zoomIn multiplies the scale by 1.2, so two of them give 1.44, and a movement of
        // 144, 72 becomes 100, 50 in plan units.
        for (int i = 0; i < zoomIns; ++i)
            c.zoomIn();
        const MesaModel m = mesa(4, QStringLiteral("disponible"), start.x(), start.y());
        c.beginDrag(m, 0);
        // Moved in two steps, as a pointer does.
        c.dragBy(screenDelta / 2);
        const QPointF p = c.dragBy(screenDelta / 2);
        // Dividing by the scale leaves rounding residue, so the result is compared within a
        // tolerance and not for equality.
        QVERIFY(qAbs(p.x() - expected.x()) < 1e-6 && qAbs(p.y() - expected.y()) < 1e-6);
        QCOMPARE(c.localPosition(4).has_value(), true);
        // endDrag hands over the final position once, for the caller to save. The drag is over
        // after that, so the second call returns nothing and the same drop can't be saved twice.
        const std::optional<QPointF> saved = c.endDrag();
        QVERIFY(saved);
        QCOMPARE(*saved, p);
        QVERIFY(!c.endDrag());
    }

    // Having the layout right is not enough to drag; move mode must also be on. The later calls
    // must then be harmless: dragBy records no local position and endDrag has nothing to return.
    void dragNeedsMoveMode() {
        Ctrl c;
        c.setPermisos(todos());
        c.beginDrag(mesa(4), 0);
        QVERIFY(!c.draggingId());
        c.dragBy(QPointF(100, 100));
        QVERIFY(!c.hasLocalPosition(4));
        QVERIFY(!c.endDrag());
    }

    // A local position hides the stored one until it is dropped, and then the table goes back to
    // where the model puts it. The table's own data is never altered by either step.
    void droppedPositionCanBeDropped() {
        Ctrl c;
        const MesaModel m = mesa(3, QStringLiteral("disponible"), 500, 400);
        c.setLocalPosition(3, QPointF(900, 900));
        QCOMPARE(c.posicion(m, 0), QPointF(900, 900));
        c.dropLocalPosition(3);
        QCOMPARE(c.posicion(m, 0), QPointF(500, 400));
    }

    // The rows sit on both sides of each threshold. Columns follow one per 130 of width, held
    // between 2 and 6: 649 gives 4, 650 gives 5, and 40 still gives 2. The sidebar goes from 170
    // to 210 at 1100, and the header changes at 650 and again at 850.
    void sizes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("sidebar");
        QTest::addColumn<int>("header");
        QTest::newRow("200") << 200 << 2 << 170 << int(Ctrl::HeaderSize::Narrow);
        QTest::newRow("390") << 390 << 3 << 170 << int(Ctrl::HeaderSize::Narrow);
        QTest::newRow("649") << 649 << 4 << 170 << int(Ctrl::HeaderSize::Narrow);
        QTest::newRow("650") << 650 << 5 << 170 << int(Ctrl::HeaderSize::Compact);
        QTest::newRow("700") << 700 << 5 << 170 << int(Ctrl::HeaderSize::Compact);
        QTest::newRow("849") << 849 << 6 << 170 << int(Ctrl::HeaderSize::Compact);
        QTest::newRow("850") << 850 << 6 << 170 << int(Ctrl::HeaderSize::Full);
        QTest::newRow("1000") << 1000 << 6 << 170 << int(Ctrl::HeaderSize::Full);
        QTest::newRow("1099") << 1099 << 6 << 170 << int(Ctrl::HeaderSize::Full);
        QTest::newRow("1100") << 1100 << 6 << 210 << int(Ctrl::HeaderSize::Full);
        QTest::newRow("1200") << 1200 << 6 << 210 << int(Ctrl::HeaderSize::Full);
        QTest::newRow("very narrow") << 40 << 2 << 170 << int(Ctrl::HeaderSize::Narrow);
    }
    void sizes() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, sidebar);
        // The header size travels through the table as an int, so the enum needs no metatype
        // declaration of its own.
        QFETCH(int, header);
        QCOMPARE(Ctrl::gridColumns(width), columns);
        QCOMPARE(Ctrl::sidebarWidth(width), sidebar);
        QCOMPARE(int(Ctrl::headerSizeFor(width)), header);
    }

    // Only a free table without an order opens. An order outweighs a free state, and any other
    // state, even one the code doesn't know, leads to the order view, so an unfamiliar state can't
    // open a table by mistake. Move mode overrides all of it, so that a tap while arranging tables
    // does nothing.
    void tapRouting_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("comanda");
        QTest::addColumn<bool>("mover");
        QTest::addColumn<Ctrl::TapAction>("action");
        QTest::newRow("free opens") << "disponible" << false << false << Ctrl::TapAction::AbrirMesa;
        QTest::newRow("libre opens") << "libre" << false << false << Ctrl::TapAction::AbrirMesa;
        QTest::newRow("free with an order shows it")
            << "disponible" << true << false << Ctrl::TapAction::VerComanda;
        QTest::newRow("occupied") << "ocupada" << true << false << Ctrl::TapAction::VerComanda;
        QTest::newRow("pre-bill") << "precuenta" << true << false << Ctrl::TapAction::VerComanda;
        QTest::newRow("reserved") << "reservada" << false << false << Ctrl::TapAction::VerComanda;
        QTest::newRow("unknown state") << "bloqueada" << false << false << Ctrl::TapAction::VerComanda;
        QTest::newRow("free in move mode") << "disponible" << false << true << Ctrl::TapAction::Nada;
        QTest::newRow("occupied in move mode") << "ocupada" << true << true << Ctrl::TapAction::Nada;
    }
    void tapRouting() {
        QFETCH(QString, estado);
        QFETCH(bool, comanda);
        QFETCH(bool, mover);
        QFETCH(Ctrl::TapAction, action);
        Ctrl c;
        c.setPermisos(todos());
        c.setModoMover(mover);
        QCOMPARE(c.tapAction(mesa(1, estado, 0, 0, comanda)), action);
    }

    // Each row's expected text has one character per right, X for granted and a dash for refused,
    // in the order listed below. A new right has to be added at the same place in the texts, that
    // list and the loop that builds the result.
    void permissionMatrix_data() {
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<QStringList>("permisos");
        QTest::addColumn<QString>("rol");
        // crear, editar, eliminar, layout, manage zones, create zone, delete zone, edit option, delete free
        QTest::addColumn<QString>("expected");
        QTest::newRow("no user") << false << QStringList() << QString() << "---------";
        QTest::newRow("no permissions") << true << QStringList() << QString() << "---------";
        QTest::newRow("admin role") << true << QStringList() << "admin"
                                    << "XXXXXXXXX";
        QTest::newRow("wildcard") << true << QStringList{"*"} << QString() << "XXXXXXXXX";
        // A single permission can open more than its own right. Creating tables also gives zone
        // management and zone creation, so the first, fifth and sixth characters are set, but
        // deleting a zone stays refused.
        QTest::newRow("only crear") << true << QStringList{"mesas.crear"} << QString() << "X---XX---";
        QTest::newRow("only editar") << true << QStringList{"mesas.editar"} << QString() << "-X-----X-";
        QTest::newRow("only eliminar") << true << QStringList{"mesas.eliminar"} << QString() << "--X---X-X";
        // The layout right covers everything about zones, including deletion, but gives no right
        // to create, edit or delete tables.
        QTest::newRow("only layout") << true << QStringList{"mesas.layout"} << QString() << "---XXXX--";
        QTest::newRow("case matters")
            << true << QStringList{"Mesas.Crear", "mesas"} << QString() << "---------";
    }
    void permissionMatrix() {
        QFETCH(bool, hasUser);
        QFETCH(QStringList, permisos);
        QFETCH(QString, rol);
        QFETCH(QString, expected);
        std::optional<UserModel> u;
        // An empty role in the row stands for a user with no role at all, not for a role with an
        // empty name.
        if (hasUser)
            u = user(permisos, rol.isEmpty() ? std::nullopt : std::optional<QString>(rol));
        Ctrl c;
        c.setPermisos(MesasPermisos::of(u));
        const MesasPermisos& p = c.permisos();
        const Ctrl::Opciones libre = c.opciones(mesa(1));
        const Ctrl::Opciones ocupada = c.opciones(mesa(2, QStringLiteral("ocupada"), 0, 0, true));
        // A table in use can't be deleted by anyone, the admin and wildcard rows included, whereas
        // editing depends on the permission alone.
        QVERIFY(!ocupada.eliminar);
        QCOMPARE(ocupada.modificar, libre.modificar);
        QString got;
        for (bool b : {p.crear, p.editar, p.eliminar, p.layout, p.gestionarZonas(), p.crearZona(),
                       p.eliminarZona(), libre.modificar, libre.eliminar})
            got += b ? QLatin1Char('X') : QLatin1Char('-');
        QCOMPARE(got, expected);
        QCOMPARE(libre.titulo, QStringLiteral("GESTIÓN DE MESA 1"));
    }

    // Move mode can't outlive the right it depends on. Asking for it without the right is ignored,
    // and taking the right away later switches it off and abandons a drag in progress, so endDrag
    // gives nothing to save.
    void moveModeFollowsTheLayoutPermission() {
        Ctrl c;
        c.setModoMover(true);
        QVERIFY(!c.modoMover());
        c.setPermisos(todos());
        c.toggleModoMover();
        QVERIFY(c.modoMover());
        c.beginDrag(mesa(1), 0);
        QVERIFY(c.draggingId());
        // The next redraw for a user without the permission ends it, and the drag with it.
        c.setPermisos(MesasPermisos{.crear = true, .editar = true, .eliminar = true, .layout = false});
        QVERIFY(!c.modoMover());
        QVERIFY(!c.endDrag());
        // Views, zoom and local positions survive a switch of view and of move mode.
        c.setPermisos(todos());
        c.setLocalPosition(1, QPointF(300, 300));
        c.zoomIn();
        c.setVista(Ctrl::Vista::Grilla);
        c.setModoMover(true);
        c.setVista(Ctrl::Vista::Plano);
        c.setModoMover(false);
        QCOMPARE(c.posicion(mesa(1), 0), QPointF(300, 300));
        QVERIFY(qFuzzyCompare(c.scale(), 1.2));
    }

    // The zoom buttons have no limits, unlike the wheel and the pinch: six steps in reach 1.2 to
    // the sixth, about 2.99, which is beyond kMaxScale. They also keep the surface's top left
    // corner fixed, where the wheel keeps the point under the pointer.
    void zoomButtonsScaleAboutTheCornerUnclamped() {
        Ctrl c;
        QVERIFY(c.panBy(QPointF(-40, -30), QSizeF(800, 600)));
        for (int i = 0; i < 6; ++i)
            c.zoomIn();
        QVERIFY(c.scale() > Ctrl::kMaxScale);
        // The surface's corner stays where the pan put it.
        QCOMPARE(c.transform().map(QPointF(0, 0)), QPointF(-40, -30));
        // resetZoom clears the pan as well as the scale, since the whole transform must be the
        // identity again.
        c.resetZoom();
        QVERIFY(c.transform().isIdentity());
        for (int i = 0; i < 6; ++i)
            c.zoomOut();
        QVERIFY(c.scale() < Ctrl::kMinScale);
    }

    // The first two rows would overshoot without a limit: 1.5 to the fifth is about 7.6 and 0.5 to
    // the fifth is about 0.03. The last stays inside, 1.1 * 1.1 = 1.21.
    void wheelAndPinchStayWithinLimits_data() {
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("times");
        QTest::addColumn<double>("scale");
        QTest::newRow("in to the top") << 1.5 << 5 << Ctrl::kMaxScale;
        QTest::newRow("out to the bottom") << 0.5 << 5 << Ctrl::kMinScale;
        QTest::newRow("within") << 1.1 << 2 << 1.21;
    }
    void wheelAndPinchStayWithinLimits() {
        QFETCH(double, factor);
        QFETCH(int, times);
        QFETCH(double, scale);
        Ctrl c;
        const QPointF pointer(300, 200);
        // The plan point is taken before zooming and mapped back afterwards. This must hold in the
        // clamped rows too, so the shift has to follow the scale really reached and not the factor
        // asked for.
        const QPointF under = c.transform().inverted().map(pointer);
        for (int i = 0; i < times; ++i)
            c.zoomAt(factor, pointer);
        QVERIFY(qAbs(c.scale() - scale) < 1e-9);
        // The plan point under the pointer stays under it.
        const QPointF now = c.transform().map(under);
        QVERIFY(qAbs(now.x() - pointer.x()) < 1e-6 && qAbs(now.y() - pointer.y()) < 1e-6);
    }

    // Panning may show up to 200 of empty space past the surface. The surface is 1600 by 1200 at
    // scale 1, so in a view of 800 by 600 the offset ends at 200, 200 one way and at 600 - 1600 =
    // -1000, 400 - 1200 = -800 the other.
    void panStopsTwoHundredBeyondEachEdge() {
        Ctrl c;
        const QSizeF view(800, 600);
        c.panBy(QPointF(5000, 5000), view);
        QCOMPARE(c.transform().map(QPointF(0, 0)), QPointF(200, 200));
        c.panBy(QPointF(-50000, -50000), view);
        // The surface's far corner stops 200 inside the view's far corner.
        QCOMPARE(c.transform().map(QPointF(1600, 1200)), QPointF(600, 400));
        c.setPermisos(todos());
        c.setModoMover(true);
        const QTransform before = c.transform();
        // In move mode panBy returns false and leaves the transform untouched, so that a pointer
        // movement moves a table and not the plan. Zooming still works there.
        QVERIFY(!c.panBy(QPointF(30, 30), view));
        QCOMPARE(c.transform(), before);
        c.zoomAt(1.2, QPointF(10, 10));
        QVERIFY(c.transform() != before);
    }

    void refreshTimerIsSilentAndSkippedInMoveMode() {
        MesasScreenTimings t;
        // A short interval keeps the test quick; the default of 15 seconds is checked separately
        // on a fresh timings object.
        t.refreshIntervalMs = 15;
        Ctrl c(t);
        QCOMPARE(MesasScreenTimings{}.refreshIntervalMs, 15000);
        QSignalSpy reloads(&c, &Ctrl::reloadRequested);
        // The constructor leaves the timer stopped; only start sets it going.
        QVERIFY(!c.timerActive());
        c.start();
        QVERIFY(c.timerActive());
        QTRY_VERIFY(reloads.count() >= 2);
        // The signal's argument marks the reload as silent, and every periodic one must carry
        // true.
        for (const QList<QVariant>& args : reloads)
            QCOMPARE(args.at(0).toBool(), true);

        c.setPermisos(todos());
        c.setModoMover(true);
        // Cleared after move mode is on, so reloads counted earlier can't spoil the check for
        // zero.
        reloads.clear();
        // Ticks go on while moving, but none reloads.
        QSignalSpy ticks(&c.timerForTests(), &QTimer::timeout);
        // Waiting for three real ticks proves that the timer ran. Zero reloads alone would also be
        // the result of a stopped timer.
        QTRY_VERIFY(ticks.count() >= 3);
        QCOMPARE(reloads.count(), 0);
        c.setModoMover(false);
        QTRY_VERIFY(reloads.count() >= 1);
        c.stop();
        QVERIFY(!c.timerActive());
    }
};

// The timer needs an application object with an event loop but no display, which is what the
// guiless main provides. The moc file is included because the class with Q_OBJECT is defined in
// this source file.
QTEST_GUILESS_MAIN(MesasScreenControllerTest)
#include "test_mesas_screen_controller.moc"
