#include "diagram/linkcache.h"

#include <QImage>
#include <QtTest>

#include <functional>

// What a view's picture of its links has to draw again after the view changed: a scroll by
// whole pixels moves the pixels along and marks only what came into sight; anything else that
// changes the look marks all of it. A mark left out shows stale links on screen; a whole mark
// where a strip would do redraws every line on each scroll step.
class TestLinkCache : public QObject
{
    Q_OBJECT

private slots:
    void firstLookMarksAll();
    void changedLook_data();
    void changedLook();
    void scrollMovesPixelsAndMarks();
    void marksStayInsideAndAreTakenOnce();
};

using Change = std::function<void(LinkCache::Look &)>;
Q_DECLARE_METATYPE(Change)

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;

LinkCache::Look baseLook()
{
    LinkCache::Look look;
    look.size = QSize(kWidth, kHeight);
    look.ratio = 1;
    // A view zoomed out and scrolled, as the editor's usually is.
    look.transform = QTransform(0.8, 0, 0, 0.8, -130, -45);
    look.hints = QPainter::TextAntialiasing;
    look.base = QBrush(Qt::white);
    look.sceneBrush = QBrush();
    return look;
}

QRegion all()
{
    return QRegion(0, 0, kWidth, kHeight);
}

} // namespace

void TestLinkCache::firstLookMarksAll()
{
    LinkCache cache;
    QVERIFY(cache.picture().isNull());
    cache.adapt(baseLook());
    QCOMPARE(cache.picture().size(), QSize(kWidth, kHeight));
    QVERIFY(cache.opaque());
    QVERIFY(!cache.picture().hasAlphaChannel());
    QCOMPARE(cache.takeMarked(), all());
    QVERIFY(!cache.isMarked());
}

void TestLinkCache::changedLook_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QRegion>("marked");

    auto shift = [](qreal dx, qreal dy) {
        return Change([dx, dy](LinkCache::Look &l) {
            l.transform = l.transform * QTransform::fromTranslate(dx, dy);
        });
    };
    QTest::newRow("same look") << Change([](LinkCache::Look &) {}) << QRegion();
    // The view's content moves right: the strip on the left came into sight.
    QTest::newRow("scrolled left by 10") << shift(10, 0) << QRegion(0, 0, 10, kHeight);
    QTest::newRow("scrolled right by 25") << shift(-25, 0) << QRegion(kWidth - 25, 0, 25, kHeight);
    QTest::newRow("scrolled down by 7") << shift(0, -7) << QRegion(0, kHeight - 7, kWidth, 7);
    QTest::newRow("scrolled both ways")
        << shift(4, 9) << QRegion(0, 0, 4, kHeight).united(QRegion(0, 0, kWidth, 9));
    QTest::newRow("scrolled by part of a pixel") << shift(0.5, 0) << all();
    QTest::newRow("scrolled farther than the view is wide") << shift(kWidth, 0) << all();
    QTest::newRow("zoomed") << Change([](LinkCache::Look &l) { l.transform.scale(1.25, 1.25); })
                            << all();
    QTest::newRow("rotated") << Change([](LinkCache::Look &l) { l.transform.rotate(90); }) << all();
    QTest::newRow("resized") << Change([](LinkCache::Look &l) {
        l.size = QSize(kWidth, kHeight + 1);
    }) << QRegion(0, 0, kWidth, kHeight + 1);
    QTest::newRow("antialiased") << Change([](LinkCache::Look &l) {
        l.hints |= QPainter::Antialiasing;
    }) << all();
    QTest::newRow("other viewport colour")
        << Change([](LinkCache::Look &l) { l.base = QBrush(QColor(250, 250, 240)); }) << all();
    QTest::newRow("scene background")
        << Change([](LinkCache::Look &l) { l.sceneBrush = QBrush(Qt::lightGray); }) << all();
    QTest::newRow("other pixel ratio") << Change([](LinkCache::Look &l) { l.ratio = 2; }) << all();
}

void TestLinkCache::changedLook()
{
    QFETCH(Change, change);
    QFETCH(QRegion, marked);
    LinkCache cache;
    LinkCache::Look look = baseLook();
    cache.adapt(look);
    cache.takeMarked();
    change(look);
    cache.adapt(look);
    QCOMPARE(cache.takeMarked(), marked);
    // What the picture now shows is taken as the look to compare with next time.
    cache.adapt(look);
    QVERIFY(!cache.isMarked());
}

void TestLinkCache::scrollMovesPixelsAndMarks()
{
    LinkCache cache;
    LinkCache::Look look = baseLook();
    cache.adapt(look);
    cache.takeMarked();
    {
        QPainter p(&cache.picture());
        p.fillRect(0, 0, kWidth, kHeight, Qt::white);
        p.fillRect(20, 30, 2, 2, Qt::red);
    }
    cache.invalidate(QRect(50, 50, 5, 5));
    // Content 10 to the right and 4 up.
    look.transform = look.transform * QTransform::fromTranslate(10, -4);
    cache.adapt(look);
    const QImage moved = cache.picture().toImage();
    QCOMPARE(moved.pixelColor(30, 26), QColor(Qt::red));
    QCOMPARE(moved.pixelColor(31, 27), QColor(Qt::red));
    QCOMPARE(moved.pixelColor(20, 30), QColor(Qt::white));
    const QRegion expected = QRegion(60, 46, 5, 5)
                                 .united(QRegion(0, 0, 10, kHeight))
                                 .united(QRegion(0, kHeight - 4, kWidth, 4));
    QCOMPARE(cache.takeMarked(), expected);
}

void TestLinkCache::marksStayInsideAndAreTakenOnce()
{
    LinkCache cache;
    cache.adapt(baseLook());
    cache.takeMarked();
    cache.invalidate(QRect(-20, -20, 10, 10));
    QVERIFY(!cache.isMarked());
    cache.invalidate(QRect(kWidth - 5, 10, 50, 4));
    cache.invalidate(QRect(3, 3, 4, 4));
    QCOMPARE(cache.takeMarked(), QRegion(kWidth - 5, 10, 5, 4).united(QRegion(3, 3, 4, 4)));
    QCOMPARE(cache.takeMarked(), QRegion());
    cache.invalidateAll();
    QCOMPARE(cache.takeMarked(), all());
}

QTEST_MAIN(TestLinkCache)
#include "tst_linkcache.moc"
