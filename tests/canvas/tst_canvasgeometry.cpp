/*
 * Checks the canvas arithmetic with plain rectangles, sizes and zoom factors, without a view or a
 * scene. One part covers the scene's extent: the rectangle computed for a set of items, and how it
 * grows when something is shown near its edge. The other covers the zoom: fitting a flow into a
 * viewport, moving along fixed steps, turning the wheel, and the percentage shown to the user. The
 * tests share no state, and most of them take their cases from a data table.
 */
#include "canvas/canvasgeometry.h"

#include <QtTest>

using namespace canvasgeometry;

class TestCanvasGeometry : public QObject
{
    Q_OBJECT

private slots:
    void sceneRect_data();
    void sceneRect();
    void grownRect_data();
    void grownRect();
    void fit_data();
    void fit();
    void steps_data();
    void steps();
    void wheel();
    void percentText_data();
    void percentText();
};

// The result joins the base canvas with the items' bounds widened by 400 on each side. For the far
// item the right edge is 2000 + 20000 + 400 = 22400 and the bottom 3000 + 9000 + 400 = 12400.
void TestCanvasGeometry::sceneRect_data()
{
    QTest::addColumn<QRectF>("items");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("no items: the base canvas") << QRectF() << QRectF(0, 0, 5000, 5000);
    QTest::newRow("inside the base canvas")
        << QRectF(1000, 1000, 200, 50) << QRectF(0, 0, 5000, 5000);
    QTest::newRow("near the origin: the margin reaches past it")
        << QRectF(100, 100, 200, 50) << QRectF(-300, -300, 5300, 5300);
    QTest::newRow("far right and below")
        << QRectF(2000, 3000, 20000, 9000) << QRectF(0, 0, 22400, 12400);
    // Left is -3000 - 400 = -3400 and top -100 - 400 = -500. The base canvas still ends at 5000,
    // so the size is 8400 by 5500.
    QTest::newRow("left of and above the origin")
        << QRectF(-3000, -100, 50, 50) << QRectF(-3400, -500, 8400, 5500);
}

void TestCanvasGeometry::sceneRect()
{
    QFETCH(QRectF, items);
    QFETCH(QRectF, expected);
    QCOMPARE(sceneRectFor(items), expected);
}

// A side that grows ends up 800 beyond the shown area, and the other sides stay put.
void TestCanvasGeometry::grownRect_data()
{
    QTest::addColumn<QRectF>("shown");
    QTest::addColumn<QRectF>("expected");
    const QRectF base(0, 0, 5000, 5000);
    QTest::newRow("well inside stays") << QRectF(1000, 1000, 100, 50) << base;
    QTest::newRow("null stays") << QRectF() << base;
    // The area ends at 4800, still inside the canvas but too close to its edge, so the right side
    // moves to 4800 + 800 = 5600.
    QTest::newRow("within the margin of the right edge grows with room")
        << QRectF(4700, 1000, 100, 50) << QRectF(0, 0, 5600, 5000);
    QTest::newRow("past the bottom edge")
        << QRectF(1000, 6000, 100, 50) << QRectF(0, 0, 5000, 6850);
    // Both sides move to -500 - 800 = -1300, while right and bottom stay at 5000, which makes 6300
    // each way.
    QTest::newRow("past the top left corner")
        << QRectF(-500, -500, 100, 50) << QRectF(-1300, -1300, 6300, 6300);
}

void TestCanvasGeometry::grownRect()
{
    QFETCH(QRectF, shown);
    QFETCH(QRectF, expected);
    // Growth leaves more room than the margin that triggers it, so a second call for the same area
    // finds nothing to do and the scene does not creep outwards.
    const QRectF grown = grownSceneRect(QRectF(0, 0, 5000, 5000), shown);
    QCOMPARE(grown, expected);
    // A node never ends up cut off: what changed lies inside with the margin to spare.
    if (!shown.isNull())
        QVERIFY(grown.adjusted(kMargin, kMargin, -kMargin, -kMargin).contains(shown));
    // Growing again for the same area changes nothing.
    QCOMPARE(grownSceneRect(grown, shown), grown);
}

// The smaller of the two ratios decides, then the limits apply. The wide flow gives 1000 / 10000 =
// 0.1 against 744 / 100 = 7.44, so 0.1 wins.
void TestCanvasGeometry::fit_data()
{
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<double>("maxZoom");
    QTest::addColumn<double>("expected");
    QTest::newRow("wide flow: width decides")
        << QSizeF(1024, 768) << QRectF(0, 0, 10000, 100) << 1.0 << 0.1;
    // The height gives 744 / 7440 = 0.1. The bounds start at -500, which must not matter: only
    // their size counts.
    QTest::newRow("tall flow: height decides")
        << QSizeF(1024, 768) << QRectF(-500, 0, 100, 7440) << 1.0 << 0.1;
    QTest::newRow("small flow: no larger than the maximum")
        << QSizeF(1024, 768) << QRectF(0, 0, 100, 50) << 1.0 << 1.0;
    // 1000 / 1e9 would be a zoom of 0.000001, so the lower limit takes over.
    QTest::newRow("huge flow: the minimum zoom")
        << QSizeF(1024, 768) << QRectF(0, 0, 1e9, 10) << 1.0 << kMinZoom;
    QTest::newRow("empty bounds: the maximum") << QSizeF(1024, 768) << QRectF() << 1.5 << 1.5;
    // The padding leaves 10 - 24 = -14 pixels. A negative zoom must not come out of that, so the
    // maximum is used, as for empty bounds.
    QTest::newRow("viewport smaller than its padding")
        << QSizeF(10, 10) << QRectF(0, 0, 100, 100) << 1.0 << 1.0;
}

void TestCanvasGeometry::fit()
{
    QFETCH(QSizeF, viewport);
    QFETCH(QRectF, bounds);
    QFETCH(double, maxZoom);
    QFETCH(double, expected);
    // Padding of 12 on each side: 1024 - 24 = 1000 and 768 - 24 = 744 pixels for the flow.
    QCOMPARE(fitZoom(viewport, bounds, 12, maxZoom), expected);
}

void TestCanvasGeometry::steps_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("expected");
    QTest::newRow("100% in") << 1.0 << 1 << 1.25;
    QTest::newRow("100% out") << 1.0 << -1 << 0.75;
    QTest::newRow("between steps in") << 1.1 << 1 << 1.25;
    QTest::newRow("between steps out") << 1.1 << -1 << 1.0;
    // 0.3333 goes straight to 0.5: a value that rounding left just short of a step must not be
    // sent to that same step, where the user would see no change.
    QTest::newRow("almost a step counts as it") << 0.3333 << 1 << 0.5;
    QTest::newRow("a fitted 2.6% in") << 0.026 << 1 << 0.05;
    QTest::newRow("top stays") << 5.0 << 1 << 5.0;
    QTest::newRow("bottom stays") << kMinZoom << -1 << kMinZoom;
    // From above the range, one step out lands on 4.0, the step below the top, and not on 5.0.
    QTest::newRow("beyond the top comes back") << 9.0 << -1 << 4.0;
}

void TestCanvasGeometry::steps()
{
    QFETCH(double, from);
    QFETCH(int, direction);
    QFETCH(double, expected);
    QCOMPARE(steppedZoom(from, direction), expected);
}

void TestCanvasGeometry::wheel()
{
    // One notch is 120 units and multiplies by 1.25; a notch back divides by it, 1 / 1.25 = 0.8,
    // unlike the fixed steps, which go from 1.0 to 0.75.
    QCOMPARE(wheelZoom(1.0, 120), 1.25);
    QCOMPARE(wheelZoom(1.0, -120), 0.8);
    QCOMPARE(wheelZoom(1.0, 0), 1.0);
    // Two notches would give 4.5 * 1.25 * 1.25, about 7.03, so the upper limit holds.
    QCOMPARE(wheelZoom(4.5, 240), kMaxZoom);
    QCOMPARE(wheelZoom(0.0011, -1200), kMinZoom);
    // A fine-grained wheel: a quarter notch in, then out again, returns to the same zoom.
    QVERIFY(qFuzzyCompare(wheelZoom(wheelZoom(1.0, 30), -30), 1.0));
}

// Three significant digits at most, without trailing zeros: 104.167 becomes 104%, while 0.83 keeps
// its decimals, since rounding to whole percent would hide small zooms.
void TestCanvasGeometry::percentText_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("text");
    QTest::newRow("100") << 1.0 << "100%";
    QTest::newRow("fraction") << 0.375 << "37.5%";
    QTest::newRow("small") << 0.0083 << "0.83%";
    QTest::newRow("three digits") << 1.04167 << "104%";
    QTest::newRow("top") << 5.0 << "500%";
}

void TestCanvasGeometry::percentText()
{
    QFETCH(double, zoom);
    QFETCH(QString, text);
    QCOMPARE(zoomPercentText(zoom), text);
}

QTEST_APPLESS_MAIN(TestCanvasGeometry)
#include "tst_canvasgeometry.moc"
