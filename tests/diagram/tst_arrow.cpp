/*
 * Builds two nodes and a link in a graphics scene over a small JSON flow, then checks what the
 * link stores, shows, paints and answers to clicks. The fixture is handed no document, yet the
 * link's entry appears in the flow under source.subflow.target, so each test creates its
 * TestDocument before the fixture. Edits go in through the link's property model and are read back
 * from the flow or the caption. Geometry tests call the link directly, while painting tests count
 * pixels of an image by colour. Once a document is locked, removing links leaves its entries
 * alone.
 */
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/propertylabels.h"
#include "properties/flowactionitemmodel.h"
#include "testdocument.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

// Test data columns store their values in a QVariant, which can hold the enum only once it is a
// declared metatype.
Q_DECLARE_METATYPE(DiagramItem::DiagramType)

namespace {

// A scene with two nodes and the link between them, as the scene itself wires a link.
struct LinkFixture
{
    // The scene takes ownership of both nodes and the link and deletes them with the fixture. A
    // test that deletes the link itself must first take it off both nodes and out of the scene.
    explicit LinkFixture(DiagramItem::DiagramType sourceType = DiagramItem::Play,
                         QPointF sourcePos = QPointF(0, 0), QPointF targetPos = QPointF(300, 0),
                         DiagramItem::DiagramType targetType = DiagramItem::Play)
    {
        source = new DiagramItem("F1", sourceType, nullptr);
        target = new DiagramItem("F2", targetType, nullptr);
        for (DiagramItem *n : {source, target}) {
            n->setBrush(Qt::white);
            scene.addItem(n);
        }
        source->setPos(sourcePos);
        target->setPos(targetPos);
        link = new Arrow(source, target);
        link->setLinkColor(Qt::black);
        // Both ends must know the link: a node that moves refreshes only the links attached to it.
        source->attachLink(link);
        target->attachLink(link);
        // Far below zero, the depth an item has by default, so such items paint over the line.
        link->setZValue(-1000);
        scene.addItem(link);
        // The nodes were placed before the link was attached, so those moves did not reach it and
        // the line is set by hand.
        link->refreshLine();
    }

    QGraphicsScene scene;
    DiagramItem *source = nullptr;
    DiagramItem *target = nullptr;
    Arrow *link = nullptr;
};

// A row with a missing or empty name still adds an empty string, so positions in the result match
// the rows. mainRows relies on this for its second row.
QStringList names(const QList<QVariantMap> &rows)
{
    QStringList out;
    for (const QVariantMap &d : rows)
        out.append(d.value("name").toString());
    return out;
}

// Counts pixels with all three channels below 160, so black and its darker smoothed edges count
// but pure blue does not. The rectangle must lie inside the image; QRect's right and bottom are
// its last column and row, hence the inclusive loops.
int darkPixels(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() < 160 && c.green() < 160 && c.blue() < 160)
                ++n;
        }
    return n;
}

// Asks for strong blue with little red and green, so black, grey and white all fail and only a
// blue caption is counted.
int bluePixels(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 120 && c.green() < 120)
                ++n;
        }
    return n;
}

// The image is as large as the area, so one scene unit is one pixel and a scene point maps to a
// pixel by subtracting the area's corner.
QImage render(QGraphicsScene &scene, const QRectF &area)
{
    QImage img(area.size().toSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill the counts would be random.
    img.fill(Qt::white);
    QPainter p(&img);
    scene.render(&p, QRectF(img.rect()), area);
    return img;
}

} // namespace

class TestArrow : public QObject
{
    Q_OBJECT

private slots:
    void entryCreatedAndIdShown();
    void existingEntryReused();
    void conditionsBySourceType_data();
    void conditionsBySourceType();
    void mainRows();
    void rowLabelsKnownByKey();
    void caption_data();
    void caption();
    void editsReachDocument();
    void boundingRect_data();
    void boundingRect();
    void shapeHoldsArrowhead();
    void hitTestsFollowShape_data();
    void hitTestsFollowShape();
    void removalUnlessLocked();
    void overlappingNodesDrawNothing();
    void selectedLinkPaintsDashesAndBlueCaption();
};

void TestArrow::entryCreatedAndIdShown()
{
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f;
    QCOMPARE(f.link->type(), int(QGraphicsItem::UserType + 4));
    JsonObject *entry = jo_path_get_object(doc.flow(), "F1.subflow.F2");
    QVERIFY(entry != nullptr);
    // Making the link creates its entry but writes no default values into it.
    QCOMPARE(jo_count(entry), 0u);
    // The second row shows an id put together from the two node names.
    QCOMPARE(f.link->nodeProperties().at(1).value("value").toString(), QString("F1-F2"));
    QCOMPARE(f.link->line(), QLineF(0, 0, 300, 0));
    f.target->setPos(300, 100);
    QCOMPARE(f.link->line(), QLineF(0, 0, 300, 100)); // nodes refresh their links when moved
}

// The check and the comparison name a link's properties by key; they must find the label every
// row of the tree shows, the conditions of a play node's links (all three kinds) included.
void TestArrow::rowLabelsKnownByKey()
{
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f;
    int named = 0;
    // Both getters return references, so taking their addresses copies no list.
    for (const QList<QVariantMap> *rows :
         {&f.link->nodeProperties(), &f.link->argumentProperties()}) {
        for (const QVariantMap &d : *rows) {
            const QString name = d.value("name").toString();
            // The row that shows the id has no name and hence no key to look up.
            if (name.isEmpty())
                continue;
            ++named;
            QCOMPARE(linkPropertyLabel(name), d.value("display").toString());
        }
    }
    // Four named main rows (description, priority, keywordweight, cleaninput) and three
    // conditions. The count also catches rows that lose their name and would be skipped above.
    QCOMPARE(named, 7);
    // A key that is no property of a link gets an empty label.
    QCOMPARE(linkPropertyLabel(QStringLiteral("subflow")), QString());
    doc.lock();
}

void TestArrow::existingEntryReused()
{
    TestDocument doc(R"({"flow":{"F1":{"subflow":{"F2":{"description":"Yes","priority":"2",
        "condition":{"text":["ok","是"],"dtmf":["D1"]}}}}}})");
    LinkFixture f;
    const QList<QVariantMap> &conditions = f.link->argumentProperties();
    QCOMPARE(conditions.at(0).value("value").toStringList(), QStringList({"ok", "是"}));
    // The entry has no "complete" list; the row then holds an empty list.
    QCOMPARE(conditions.at(1).value("value").toStringList(), QStringList());
    QCOMPARE(conditions.at(2).value("value").toStringList(), QStringList({"D1"}));
    QCOMPARE(f.link->nodeProperties().at(0).value("value").toString(), QString("Yes"));
    // Only the node actions and positions are rewritten; the link entry stays as it was.
    QCOMPARE(doc.string("F1.subflow.F2.priority"), QString("2"));
    // The search text includes the order of the keys, so an entry rebuilt with its keys in another
    // order would fail here.
    QVERIFY(doc.compact().contains("\"subflow\":{\"F2\":{\"description\":\"Yes\""));
    doc.lock();
}

void TestArrow::conditionsBySourceType_data()
{
    QTest::addColumn<DiagramItem::DiagramType>("sourceType");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QString>("completeHelp");
    const QString rich = "填写匹配的完成原因,完成原因格式[BREAK|DONE|TIMEOUT|ERROR](具体原因)，ANY"
                         "匹配任意原因,如果配置了未匹配放音，只有未匹配次数超过了限制，才执行ANY,"
                         "如果没检测到声音就是TIMEOUT()。";
    // The order matters: the row names are compared as a list, and other tests address the
    // conditions by index.
    const QStringList all{"condition.text", "condition.complete", "condition.dtmf"};
    QTest::newRow("Play") << DiagramItem::Play << all << rich;
    QTest::newRow("Global") << DiagramItem::Global << all << rich;
    // Links from this type take a completion condition only, and their help text leaves BREAK out
    // of the reasons.
    QTest::newRow("Acd")
        << DiagramItem::Acd << QStringList{"condition.complete"}
        << "填写匹配的完成原因,完成原因格式[DONE|TIMEOUT|ERROR](具体原因)，ANY匹配任意原因";
    // With no condition rows the loop that compares help never runs, so the last column stays
    // empty here and below.
    QTest::newRow("Start") << DiagramItem::Start << QStringList{} << QString();
    QTest::newRow("Hangup") << DiagramItem::Hangup << QStringList{} << QString();
    QTest::newRow("Return") << DiagramItem::Return << QStringList{} << QString();
}

void TestArrow::conditionsBySourceType()
{
    QFETCH(DiagramItem::DiagramType, sourceType);
    QFETCH(QStringList, conditions);
    QFETCH(QString, completeHelp);
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f(sourceType);
    const QList<QVariantMap> &rows = f.link->argumentProperties();
    QCOMPARE(names(rows), conditions);
    for (const QVariantMap &d : rows) {
        QCOMPARE(d.value("inputtype").toString(), QString("array"));
        // The comparison gives the expected flag: true for the text condition, false for the other
        // two.
        QCOMPARE(d.value("tool_w").toBool(), d.value("name") == "condition.text");
        if (d.value("name") == "condition.complete")
            QCOMPARE(d.value("help").toString(), completeHelp);
        // The help of the text and dtmf rows is checked by its beginning only; the completion help
        // is compared whole, since it varies with the source type.
        if (d.value("name") == "condition.text")
            QVERIFY(d.value("help").toString().startsWith("填写匹配的关键词,[asr识别结果"));
        if (d.value("name") == "condition.dtmf")
            QVERIFY(d.value("help").toString().startsWith("填写匹配的按键值,输入格式[d|D]"));
    }
    // The main rows do not depend on the source type.
    QCOMPARE(f.link->nodeProperties().size(), 5);
}

void TestArrow::mainRows()
{
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f;
    const QList<QVariantMap> &rows = f.link->nodeProperties();
    // Other tests reach these rows by number, such as 0 for the description and 2 for the
    // priority, so a new order here breaks them too.
    QCOMPARE(names(rows),
             QStringList({"description", "", "priority", "keywordweight", "cleaninput"}));
    QVERIFY(!rows[0].contains("help"));
    QVERIFY(rows[1].value("readonly").toBool());
    QVERIFY(rows[2].value("update").toBool());
    QCOMPARE(rows[3].value("candidate").toStringList(),
             QStringList({"0|0:中性", "1|1:积极", "-1|-1:消极"}));
    // Compared as a QVariant on purpose: a missing key gives an invalid QVariant, which toBool
    // would also turn into false.
    QCOMPARE(rows[3].value("editable"), QVariant(false));
    QCOMPARE(rows[4].value("candidate").toStringList(), QStringList({"0|0:NO", "1|1:YES"}));
}

void TestArrow::caption_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("caption");
    QTest::newRow("priority and description") << "Yes"
                                              << "2"
                                              << "2.Yes";
    QTest::newRow("description alone") << "Yes"
                                       << ""
                                       << "Yes";
    // A priority is shown only in front of a description, never alone.
    QTest::newRow("no description, no caption") << ""
                                                << "2"
                                                << "";
}

void TestArrow::caption()
{
    QFETCH(QString, description);
    QFETCH(QString, priority);
    QFETCH(QString, caption);
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f;
    // Column 1 of the model holds the value; setting it there is how a user's edit arrives.
    FlowActionItemModel *m = f.link->propertyModel();
    m->setData(m->index(0, 1), description);
    m->setData(m->index(2, 1), priority);
    QCOMPARE(f.link->caption(), caption);

    // Read back from a document that already holds them.
    TestDocument stored(R"({"flow":{}})");
    // Written straight into the flow before the second link is made, so this caption does not pass
    // through the model.
    jo_path_set_string(stored.flow(), "F1.subflow.F2.description", description.toUtf8());
    jo_path_set_string(stored.flow(), "F1.subflow.F2.priority", priority.toUtf8());
    LinkFixture g;
    QCOMPARE(g.link->caption(), caption);
    stored.lock();
}

void TestArrow::editsReachDocument()
{
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f;
    FlowActionItemModel *m = f.link->propertyModel();
    QVERIFY(m->setData(m->index(2, 1), "5"));
    QCOMPARE(doc.string("F1.subflow.F2.priority"), QString("5"));
    // The five main rows take indexes 0 to 4; row 5 is the group whose children are the
    // conditions, the text condition first.
    const QModelIndex args = m->index(5, 0);
    QVERIFY(m->setData(m->index(0, 1, args), QStringList{"yes", "ok"}));
    // The flow started empty, so the edit must also have created the "condition" object and the
    // array within it.
    JsonArray *text = jo_path_get_array(doc.flow(), "F1.subflow.F2.condition.text");
    QCOMPARE(ja_count(text), 2u);
    QCOMPARE(QString(ja_get_string(text, 1)), QString("ok"));
}

// The rectangle is the line's box widened by 11 on each side, at least 160 by 60. For the target
// (-400, 300) that gives x from -411, width 400 + 22 = 422 and height 300 + 22 = 322. For (30, 10)
// the sums are 52 and 32, so both minimums apply; they extend right and down, and the corner stays
// at -11.
void TestArrow::boundingRect_data()
{
    QTest::addColumn<QPointF>("targetPos");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("short link gets the minimum size")
        << QPointF(30, 10) << QRectF(-11, -11, 160, 60);
    QTest::newRow("long link spans its line plus a margin")
        << QPointF(-400, 300) << QRectF(-411, -11, 422, 322);
    QTest::newRow("flat long link keeps the minimum height")
        << QPointF(400, 0) << QRectF(-11, -11, 422, 60);
}

void TestArrow::boundingRect()
{
    QFETCH(QPointF, targetPos);
    QFETCH(QRectF, expected);
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f(DiagramItem::Play, QPointF(0, 0), targetPos);
    QCOMPARE(f.link->boundingRect(), expected);
}

void TestArrow::shapeHoldsArrowhead()
{
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f;
    // The target's left edge is at x 250; the head reaches about 17 units back from there with a
    // 10-unit half base, well off the 2-unit line.
    QVERIFY(f.link->shape().contains(QPointF(240, 4)));
    // 14 units back from the tip the head is about 14 * 10 / 17 = 8.2 units to each side, so 7 is
    // inside. At x 240 it is about 5.9, so 4 is inside.
    QVERIFY(f.link->shape().contains(QPointF(236, -7)));
    // Midway only the thin line is left, and 6 units off it is outside the shape.
    QVERIFY(!f.link->shape().contains(QPointF(150, 6)));
}

void TestArrow::removalUnlessLocked()
{
    TestDocument doc("{\"flow\":{}}");
    {
        // The inner scope destroys the fixture before the last check, which shows that the nodes'
        // own entries outlive it in a locked document.
        LinkFixture f;
        // Both nodes let go of the link before it is deleted, or they would keep a dangling
        // pointer.
        f.source->detachLink(f.link);
        f.target->detachLink(f.link);
        f.scene.removeItem(f.link);
        delete f.link;
        QVERIFY(!doc.has("F1.subflow.F2"));
        // Only the link's own entry goes; the object that held it stays, even when empty.
        QVERIFY(jo_path_get_object(doc.flow(), "F1.subflow") != nullptr);
        QVERIFY(f.source->links().isEmpty() && f.target->links().isEmpty());

        // A new link creates the entry again, so the locked removal below has something to leave
        // in place.
        f.link = new Arrow(f.source, f.target);
        f.source->attachLink(f.link);
        f.target->attachLink(f.link);
        f.scene.addItem(f.link);
        doc.lock();
        // One call on the source clears the link from both nodes and from the scene, where only
        // the two nodes remain.
        f.source->removeAllLinks();
        QVERIFY(doc.has("F1.subflow.F2"));
        QVERIFY(f.source->links().isEmpty() && f.target->links().isEmpty());
        QVERIFY(f.scene.items().size() == 2);
    }
    QVERIFY(doc.has("F1") && doc.has("F2"));
}

void TestArrow::overlappingNodesDrawNothing()
{
    TestDocument doc("{\"flow\":{}}");
    doc.lock();
    // A box reaches 50 units either side of its centre, so centres 60 apart overlap and leave no
    // stretch for a line.
    LinkFixture f(DiagramItem::Play, QPointF(0, 0), QPointF(60, 0));
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Puts the source's centre at pixel (70, 50) and the target's at (130, 50), so anything drawn
    // between them would land in the image.
    p.translate(70, 50);
    QStyleOptionGraphicsItem option;
    // Painting the link directly leaves the nodes out, so every dark pixel is the link's.
    f.link->paint(&p, &option);
    p.end();
    QCOMPARE(darkPixels(img, img.rect()), 0);

    // Apart, the same link paints its line and head.
    f.target->setPos(200, 0);
    img.fill(Qt::white);
    QPainter q(&img);
    q.translate(0, 50);
    f.link->paint(&q, &option);
    q.end();
    // Between the box edges at x 50 and 150, a 2-unit line covers up to 180 pixels of this
    // rectangle's 90 columns; asking for 100 leaves room for smoothed edges.
    QVERIFY(darkPixels(img, QRect(20, 45, 120, 10)) > 100);
}

void TestArrow::selectedLinkPaintsDashesAndBlueCaption()
{
    TestDocument doc("{\"flow\":{}}");
    doc.lock();
    LinkFixture f;
    FlowActionItemModel *m = f.link->propertyModel();
    m->setData(m->index(0, 1), "Yes");
    const QRectF area(-50, -50, 400, 100); // scene point (x, y) is pixel (x + 50, y + 50)
    const QRect caption(225, 53, 50, 14);  // below the line, from 30 % along (x 175)

    QImage img = render(f.scene, area);
    // The line runs at pixel row 50. Unselected, the rows just above it are blank, so what shows
    // there later comes from the selection.
    QCOMPARE(darkPixels(img, QRect(150, 44, 120, 3)), 0);
    QVERIFY(darkPixels(img, caption) > 0);
    QCOMPARE(bluePixels(img, caption), 0);

    f.link->setSelected(true);
    img = render(f.scene, area);
    // Each strip is 120 by 2 pixels. A solid line would fill at least one row, 120 pixels, so a
    // count between 20 and 120 means dashes with gaps.
    const int dashAbove = darkPixels(img, QRect(150, 45, 120, 2));
    // This strip crosses the caption, but the caption is blue by now and darkPixels does not count
    // it.
    const int dashBelow = darkPixels(img, QRect(150, 53, 120, 2));
    QVERIFY2(dashAbove > 20 && dashAbove < 120, qPrintable(QString::number(dashAbove)));
    QVERIFY2(dashBelow > 20 && dashBelow < 120, qPrintable(QString::number(dashBelow)));
    QVERIFY(bluePixels(img, caption) > 0);
}

void TestArrow::hitTestsFollowShape_data()
{
    QTest::addColumn<QPointF>("targetPos");
    // Kept as a plain int, so the test casts it back to the enum when it builds the fixture.
    QTest::addColumn<int>("targetType");
    QTest::newRow("level, into a box") << QPointF(300, 0) << int(DiagramItem::Play);
    QTest::newRow("steep, into a rounded box") << QPointF(40, 260) << int(DiagramItem::Hangup);
    QTest::newRow("diagonal, into a circle") << QPointF(-200, -170) << int(DiagramItem::Global);
}

// Clicks test a link's area without building its shape; what they find must be the shape: the
// stroked line and the arrowhead, nothing more.
void TestArrow::hitTestsFollowShape()
{
    QFETCH(QPointF, targetPos);
    QFETCH(int, targetType);
    TestDocument doc("{\"flow\":{}}");
    LinkFixture f(DiagramItem::Play, QPointF(0, 0), targetPos,
                  DiagramItem::DiagramType(targetType));
    const QPainterPath shape = f.link->shape();
    // The margin brings in points outside the bounding rectangle, where the link must not be hit.
    const QRectF area = f.link->boundingRect().adjusted(-5, -5, 5, 5);
    int inside = 0;
    int mismatches = 0;
    QString first;
    for (qreal y = area.top(); y < area.bottom(); y += 0.75) {
        for (qreal x = area.left(); x < area.right(); x += 0.75) {
            const QPointF p(x, y);
            const bool want = shape.contains(p);
            // Adds one for each point inside the shape; the total guards against an empty shape
            // below.
            inside += want;
            // Right on the stroke's edge the two may round differently.
            const bool edge = shape.contains(p + QPointF(0.2, 0)) != want
                              || shape.contains(p - QPointF(0.2, 0)) != want
                              || shape.contains(p + QPointF(0, 0.2)) != want
                              || shape.contains(p - QPointF(0, 0.2)) != want;
            // A point whose answer changes within 0.2 units in any of four directions lies on the
            // edge and is left out.
            if (edge)
                continue;
            // A half-unit square around the point stands in for the small area a click tests.
            QPainterPath box;
            box.addRect(QRectF(p - QPointF(0.25, 0.25), QSizeF(0.5, 0.5)));
            const bool hitRect = f.link->collidesWithPath(box);
            if (f.link->contains(p) != want || hitRect != shape.intersects(box.boundingRect())) {
                // The counter rises for each mismatch, but only the first six are described, to
                // keep the message short.
                if (mismatches++ < 6)
                    first += QStringLiteral(" %1,%2 c%3/%4 r%5/%6")
                                 .arg(x)
                                 .arg(y)
                                 .arg(f.link->contains(p))
                                 .arg(want)
                                 .arg(hitRect)
                                 .arg(shape.intersects(box.boundingRect()));
            }
        }
    }
    // An empty shape would agree with a link that is never hit, so enough points must lie inside
    // for the comparison to mean anything.
    QVERIFY(inside > 100);
    QVERIFY2(mismatches == 0, qPrintable(QString::number(mismatches) + " from " + first));
    doc.lock();
}

// Scenes, fonts and painting need an application object, which this macro creates.
QTEST_MAIN(TestArrow)
#include "tst_arrow.moc"
