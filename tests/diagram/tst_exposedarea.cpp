/*
 * Checks the rectangle index against a plain pass over the same rectangles, on random data and on
 * one small case worked out by hand. Random lines and probes go through both ways, and the
 * stretches and yes-or-no answers must agree. The pieces laid along a line are checked apart, by
 * their number and by sampling points across the band they have to hold.
 */
#include "diagram/exposedarea.h"
#include "diagram/linegeometry.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

// Qt Test runs each private slot as a test, and first calls the slot of the same name ending in
// _data to fill the rows it is run with.
class TestExposedArea : public QObject
{
    Q_OBJECT

private slots:
    void matchesEveryRectangleTested_data();
    void matchesEveryRectangleTested();
    void spansAreMergedAndOrdered();
    void coverLineHoldsTheBand_data();
    void coverLineHoldsTheBand();
};

namespace {

using Span = ExposedArea::Span;

// The answer without the grid: every rectangle tested, the stretches merged.
std::vector<Span> spansByHand(const std::vector<QRectF> &grown, const QLineF &l)
{
    std::vector<Span> spans;
    for (const QRectF &r : grown) {
        qreal t0, t1;
        if (clipSpanToRect(l, r, &t0, &t1))
            spans.push_back({t0, t1});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span &a, const Span &b) { return a.from < b.from; });
    std::vector<Span> merged;
    for (const Span &s : spans) {
        // Sorting by start means only the last merged stretch can reach the next one. Stretches
        // that merely touch are joined too, and qMax keeps the longer end when one lies inside the
        // other.
        if (!merged.empty() && s.from <= merged.back().to)
            merged.back().to = qMax(merged.back().to, s.to);
        else
            merged.push_back(s);
    }
    return merged;
}

// Edges count as touching and a probe may have no width or height. QRectF::intersects() says no in
// both cases, so the comparison is written out.
bool touchesByHand(const std::vector<QRectF> &grown, const QRectF &r)
{
    for (const QRectF &g : grown) {
        if (g.left() <= r.right() && r.left() <= g.right() && g.top() <= r.bottom()
            && r.top() <= g.bottom())
            return true;
    }
    return false;
}

} // namespace

void TestExposedArea::matchesEveryRectangleTested_data()
{
    QTest::addColumn<int>("rects");
    QTest::addColumn<bool>("thin");   // thin strips, as the repaint of a moved line gives
    QTest::addColumn<bool>("onGrid"); // corners and lines on whole numbers, as pixels are
    for (int n : {1, 8, 9, 40, 300}) {
        for (bool thin : {false, true}) {
            for (bool onGrid : {false, true}) {
                QTest::addRow("%d %s %s", n, thin ? "thin" : "square", onGrid ? "whole" : "any")
                    << n << thin << onGrid;
            }
        }
    }
}

// The grid only spares tests: the answers are those of testing every rectangle, for lines of
// every slant, along the axes, through corners, and of no length.
void TestExposedArea::matchesEveryRectangleTested()
{
    QFETCH(int, rects);
    QFETCH(bool, thin);
    QFETCH(bool, onGrid);
    // The seed differs for each row and is the same on every run, so a failure can be repeated: 8
    // rects, thin, not on the grid gives 8 * 4 + 2 + 0 = 34.
    QRandomGenerator random(uint(rects * 4 + thin * 2 + onGrid));
    auto coordinate = [&](qreal from, qreal to) {
        const qreal v = from + random.generateDouble() * (to - from);
        return onGrid ? qreal(qRound(v)) : v;
    };
    const qreal margin = 1.5;
    std::vector<QRectF> given;
    for (int i = 0; i < rects; ++i) {
        const qreal x = coordinate(0, 1000);
        const qreal y = coordinate(0, 800);
        const qreal w = thin ? coordinate(1, 12) : coordinate(0, 150);
        const qreal h = thin ? coordinate(1, 12) : coordinate(0, 150);
        given.push_back(QRectF(x, y, w, h));
    }
    // The margin moves every side outwards, so even a rectangle of no size becomes 3 by 3 here.
    // The area gets the ungrown ones and the margin instead.
    std::vector<QRectF> grown;
    for (const QRectF &r : given)
        grown.push_back(r.adjusted(-margin, -margin, margin, margin));
    const ExposedArea area(given, margin);

    // One vector serves every call, so spansOf() has to replace what the last line left in it.
    std::vector<Span> spans;
    for (int i = 0; i < 3000; ++i) {
        QLineF l(coordinate(-200, 1200), coordinate(-200, 1000), coordinate(-200, 1200),
                 coordinate(-200, 1000));
        switch (i % 6) {
        case 0:
            l.setP2(QPointF(l.x2(), l.y1()));
            break; // along x
        case 1:
            l.setP2(QPointF(l.x1(), l.y2()));
            break; // along y
        case 2:
            l.setP2(l.p1());
            break; // a point
        case 3:
            l.setP1(grown[size_t(i) % grown.size()].topLeft());
            break; // from a corner
        default:
            break;
        }
        area.spansOf(l, &spans);
        const std::vector<Span> expected = spansByHand(grown, l);
        // A failed QCOMPARE leaves the function, so the loop below can index both vectors by the
        // same k.
        QCOMPARE(spans.size(), expected.size());
        for (size_t k = 0; k < spans.size(); ++k) {
            QCOMPARE(spans[k].from, expected[k].from);
            QCOMPARE(spans[k].to, expected[k].to);
        }
        const QRectF probe(coordinate(-100, 1100), coordinate(-100, 900), coordinate(0, 30),
                           coordinate(0, 30));
        QCOMPARE(area.meets(probe), touchesByHand(grown, probe));
    }
}

void TestExposedArea::spansAreMergedAndOrdered()
{
    // Two overlapping rectangles and one apart, across a horizontal line from 0 to 100.
    const ExposedArea area({QRectF(60, -5, 20, 10), QRectF(10, -5, 20, 10), QRectF(25, -5, 10, 10)},
                           0);
    std::vector<Span> spans;
    area.spansOf(QLineF(0, 0, 100, 0), &spans);
    // 10 to 30 and 25 to 35 join into 10 to 35, and the rectangle at 60, given first, comes out
    // last. Positions are fractions of the line's length of 100.
    QCOMPARE(spans.size(), size_t(2));
    QCOMPARE(spans[0].from, 0.10);
    QCOMPARE(spans[0].to, 0.35);
    QCOMPARE(spans[1].from, 0.60);
    QCOMPARE(spans[1].to, 0.80);
    // This line passes below the rectangles, which end at y 5, so the two stretches found before
    // must be gone.
    area.spansOf(QLineF(0, 20, 100, 20), &spans);
    QVERIFY(spans.empty());
    QVERIFY(ExposedArea().isEmpty());
    ExposedArea().spansOf(QLineF(0, 0, 1, 1), &spans);
    QVERIFY(spans.empty());
}

void TestExposedArea::coverLineHoldsTheBand_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<qreal>("piece");
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("pieces");
    QTest::newRow("short") << QLineF(0, 0, 10, 5) << qreal(32) << 1024 << 1;
    // The length is 500, and 500 / 32 = 15.6 is rounded up to 16 pieces. The next row caps the
    // same line at 4.
    QTest::newRow("slanting") << QLineF(0, 0, 300, 400) << qreal(32) << 1024 << 16;
    QTest::newRow("at most 4 pieces") << QLineF(0, 0, 300, 400) << qreal(32) << 4 << 4;
    QTest::newRow("backwards") << QLineF(500, 90, -20, 30) << qreal(50) << 1024 << 11;
    QTest::newRow("a point") << QLineF(7, 7, 7, 7) << qreal(32) << 1024 << 1;
}

// Every point within half of the line lies in one of the rectangles, and a slanting line's
// rectangles cover far less than its bounding rectangle.
void TestExposedArea::coverLineHoldsTheBand()
{
    QFETCH(QLineF, line);
    QFETCH(qreal, piece);
    QFETCH(int, most);
    QFETCH(int, pieces);
    const qreal half = 3;
    std::vector<QRectF> rects;
    coverLine(line, half, piece, most, &rects);
    QCOMPARE(int(rects.size()), pieces);
    // The unit normal of the line. For a point it stays zero, which avoids dividing by zero and
    // puts all three samples on the point itself.
    QPointF n(-line.dy(), line.dx());
    if (line.length() > 0)
        n /= line.length();
    for (int i = 0; i <= 200; ++i) {
        for (qreal side : {-half, 0.0, half}) {
            const QPointF p = line.pointAt(i / 200.0) + side * n;
            // The tolerance allows for rounding where a sample falls right on a rectangle's edge.
            const bool held = std::any_of(rects.begin(), rects.end(), [&](const QRectF &r) {
                return r.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p);
            });
            QVERIFY2(held, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
    }
    // Of the rows, only the slanting one has 16 pieces. Its bounding rectangle is 300 by 400, so
    // the pieces must sum to less than 30000, overlaps counted twice.
    if (pieces >= 16) {
        qreal area = 0;
        for (const QRectF &r : rects)
            area += r.width() * r.height();
        const QRectF whole = QRectF(line.p1(), line.p2()).normalized();
        QVERIFY(area < whole.width() * whole.height() / 4);
    }
}

QTEST_APPLESS_MAIN(TestExposedArea)
#include "tst_exposedarea.moc"
