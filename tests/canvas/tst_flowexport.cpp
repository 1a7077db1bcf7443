// The picture export against the canvas itself: the PNG drawing compared with the scene rendered
// into an image, the SVG read back for its groups, the selection and the refusals.

#include "canvas/flowexport.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "testdocument.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {

// Every kind of node, captions on the nodes and on a link, a link into a global flow's node.
const char *const kFlow = R"({"flow":{
  "Start":{"action":"start","position":{"x":400,"y":60},"subflow":{"F1":{}}},
  "F1":{"action":"cti_play_and_detect_speech","description":"问候","position":{"x":400,"y":200},
        "subflow":{"F2":{"description":"同意","priority":"1"},"F3":{}}},
  "F2":{"action":"hangup","description":"再见","position":{"x":250,"y":360}},
  "F3":{"action":"cti_acd","position":{"x":560,"y":360},"subflow":{"F4":{}}},
  "F4":{"action":"transfer","position":{"x":560,"y":500}},
  "G1":{"action":"global","position":{"x":800,"y":60},"subflow":{"F5":{}}},
  "F5":{"action":"return","position":{"x":800,"y":200}}
},"lock":false})";

struct Fixture
{
    explicit Fixture(const char *flow = kFlow) : doc(flow)
    {
        scene = std::make_unique<DiagramScene>(nullptr);
        note = new DiagramTextItem();
        note->setPlainText(QStringLiteral("备注：高峰时段"));
        note->setZValue(1000);
        note->setPos(600, 560);
        scene->addItem(note);
    }
    ~Fixture()
    {
        doc.lock();
        scene.reset();
    }
    DiagramItem *node(const QString &id) const
    {
        for (QGraphicsItem *item : scene->items())
            if (item->type() == DiagramItem::Type
                && static_cast<DiagramItem *>(item)->nodeId() == id)
                return static_cast<DiagramItem *>(item);
        return nullptr;
    }

    TestDocument doc;
    std::unique_ptr<DiagramScene> scene;
    DiagramTextItem *note = nullptr;
};

// The scene as a view draws it, into an image of the picture's size.
QImage sceneImage(QGraphicsScene *scene, const QRectF &area, qreal scale)
{
    QImage image(flowexport::pixelSize(area, scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    scene->render(&painter, QRectF(0, 0, area.width() * scale, area.height() * scale), area,
                  Qt::IgnoreAspectRatio);
    return image;
}

// Pixels whose colour differs by more than tolerance in a channel, and how many are not white.
struct Difference
{
    int differing = 0;
    int inked = 0;
};

Difference compareImages(const QImage &a, const QImage &b, int tolerance)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p != qRgb(255, 255, 255))
                ++d.inked;
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance
                || qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++d.differing;
        }
    }
    return d;
}

struct SvgGroups
{
    QStringList nodes;
    QStringList links; // "source>target"
    int notes = 0;
    bool wellFormed = false;
};

SvgGroups readSvg(const QByteArray &svg)
{
    SvgGroups g;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("g"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const auto kind = a.value(QLatin1String("class"));
        if (kind == QLatin1String("node"))
            g.nodes << a.value(QLatin1String("data-id")).toString();
        else if (kind == QLatin1String("link"))
            g.links << a.value(QLatin1String("data-source")).toString() + QLatin1Char('>')
                           + a.value(QLatin1String("data-target")).toString();
        else if (kind == QLatin1String("note"))
            ++g.notes;
    }
    g.wellFormed = !xml.hasError();
    g.nodes.sort();
    g.links.sort();
    return g;
}

} // namespace

class TestFlowExport : public QObject
{
    Q_OBJECT

private slots:
    void pngDrawsWhatTheCanvasDraws_data();
    void pngDrawsWhatTheCanvasDraws();
    void selectionMarksLeftOut();
    void svgDrawsWhatThePngDraws_data();
    void svgDrawsWhatThePngDraws();
    void svgHasOneGroupPerItem();
    void svgOfControlCharacters();
    void selection();
    void writesFiles_data();
    void writesFiles();
    void refusals();
    void sizeBounds_data();
    void sizeBounds();
    void farCoordinatesRefused_data();
    void farCoordinatesRefused();
    void writeFailureSaysWhy();
};

void TestFlowExport::pngDrawsWhatTheCanvasDraws_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("1") << 1.0;
    QTest::newRow("2") << 2.0;
    QTest::newRow("0.5") << 0.5;
}

void TestFlowExport::pngDrawsWhatTheCanvasDraws()
{
    QFETCH(double, scale);
    Fixture f;
    const QList<QGraphicsItem *> items = flowexport::itemsToDraw(f.scene.get(), false);
    const QRectF area = flowexport::areaOf(items);
    const QImage exported = flowexport::renderImage(items, area, scale);
    const QImage canvas = sceneImage(f.scene.get(), area, scale);
    QCOMPARE(exported.size(), canvas.size());
    const Difference d = compareImages(exported, canvas, 40);
    // Something is drawn at all, and at most a few pixels of antialiased edges differ.
    QVERIFY2(d.inked > exported.width() * exported.height() / 100,
             qPrintable(QString::number(d.inked)));
    QVERIFY2(d.differing <= exported.width() * exported.height() / 1000,
             qPrintable(QString::number(d.differing)));
}

void TestFlowExport::selectionMarksLeftOut()
{
    Fixture f;
    const QList<QGraphicsItem *> items = flowexport::itemsToDraw(f.scene.get(), false);
    const QRectF area = flowexport::areaOf(items);
    const QImage plain = flowexport::renderImage(items, area, 1.0);
    f.node(QStringLiteral("F1"))->setSelected(true);
    f.node(QStringLiteral("Start"))->setSelected(true);
    const QImage withSelection = flowexport::renderImage(items, area, 1.0);
    QCOMPARE(compareImages(plain, withSelection, 0).differing, 0);
    // The canvas itself shows the selection, so the pictures would differ without the care.
    QVERIFY(compareImages(sceneImage(f.scene.get(), area, 1.0), plain, 40).differing > 0);
}

void TestFlowExport::svgDrawsWhatThePngDraws_data()
{
    pngDrawsWhatTheCanvasDraws_data();
}

// The SVG text drawn by Qt's own SVG renderer against the PNG picture: the same shapes at the
// same places, the same texts in the same places and sizes.
void TestFlowExport::svgDrawsWhatThePngDraws()
{
    QFETCH(double, scale);
    Fixture f;
    const QList<QGraphicsItem *> items = flowexport::itemsToDraw(f.scene.get(), false);
    const QRectF area = flowexport::areaOf(items);
    const QImage png = flowexport::renderImage(items, area, scale);
    QSvgRenderer renderer(flowexport::svgText(items, area, scale));
    QVERIFY(renderer.isValid());
    QImage svg(png.size(), QImage::Format_ARGB32_Premultiplied);
    svg.fill(Qt::white);
    {
        QPainter painter(&svg);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), png.size()));
    }
    const Difference d = compareImages(svg, png, 40);
    QVERIFY2(d.inked > png.width() * png.height() / 100, qPrintable(QString::number(d.inked)));
    // Lines, shapes and the places of texts match; what differs is the edges of glyphs, which
    // the two draw each their own way (Qt's SVG renderer makes no bold of a font without one).
    QVERIFY2(d.differing <= d.inked / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(d.differing).arg(d.inked)));
}

void TestFlowExport::svgHasOneGroupPerItem()
{
    Fixture f;
    const QList<QGraphicsItem *> items = flowexport::itemsToDraw(f.scene.get(), false);
    const QByteArray svg = flowexport::svgText(items, flowexport::areaOf(items), 1.0);
    const SvgGroups g = readSvg(svg);
    QVERIFY(g.wellFormed);
    QCOMPARE(g.nodes, (QStringList{"F1", "F2", "F3", "F4", "F5", "G1", "Start"}));
    QCOMPARE(g.links, (QStringList{"F1>F2", "F1>F3", "F3>F4", "G1>F5", "Start>F1"}));
    QCOMPARE(g.notes, 1);
    // Texts stay texts: the captions and the note can be searched in the picture (a caption may
    // be split into runs where the font changes, as "1." and "同意").
    for (const char *text : {"问候", "再见", "备注：高峰时段", "同意"})
        QVERIFY2(QString::fromUtf8(svg).contains(QString::fromUtf8(text)), text);
}

void TestFlowExport::svgOfControlCharacters()
{
    // Ids, captions and notes may hold characters XML has no form for: the picture stays a
    // document a reader takes whole, those characters replaced, tabs and line feeds kept.
    Fixture f(R"({"flow":{
      "Start":{"action":"start","position":{"x":0,"y":0},"subflow":{"F\u00011":{}}},
      "F\u00011":{"action":"hangup","description":"a\u001b[2Jb\u000bc","position":{"x":0,"y":150},
                  "subflow":{"F\t2\n":{"description":"x\u0008y"}}},
      "F\t2\n":{"action":"hangup","position":{"x":0,"y":300}}}})");
    f.note->setPlainText(QStringLiteral("备注\u0002 & <b>"));
    const QList<QGraphicsItem *> items = flowexport::itemsToDraw(f.scene.get(), false);
    const QByteArray svg = flowexport::svgText(items, flowexport::areaOf(items), 1.0);
    const SvgGroups g = readSvg(svg);
    QVERIFY2(g.wellFormed, svg.constData());
    const QString replaced = QStringLiteral("F\ufffd1");
    const QString kept = QStringLiteral("F\t2\n");
    QCOMPARE(g.nodes, (QStringList{kept, replaced, QStringLiteral("Start")}));
    QCOMPARE(g.links, (QStringList{replaced + '>' + kept, QStringLiteral("Start>") + replaced}));
    QCOMPARE(g.notes, 1);
    for (char c = 1; c < 0x20; ++c) {
        if (c != '\t' && c != '\n' && c != '\r')
            QVERIFY2(!svg.contains(c), QByteArray::number(int(c)).constData());
    }
}

void TestFlowExport::selection()
{
    Fixture f;
    for (const char *id : {"F1", "F2", "F4"})
        f.node(QString::fromLatin1(id))->setSelected(true);
    const QList<QGraphicsItem *> items = flowexport::itemsToDraw(f.scene.get(), true);
    const SvgGroups g = readSvg(flowexport::svgText(items, flowexport::areaOf(items), 1.0));
    QCOMPARE(g.nodes, (QStringList{"F1", "F2", "F4"}));
    // Only the link between two selected nodes comes along.
    QCOMPARE(g.links, QStringList{"F1>F2"});
    QCOMPARE(g.notes, 0);
    const QRectF area = flowexport::areaOf(items);
    QVERIFY(area.contains(f.node("F4")->sceneBoundingRect()));
    QVERIFY(!area.contains(f.node("G1")->sceneBoundingRect()));
}

void TestFlowExport::writesFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("scale");
    QTest::newRow("png") << "flow.png" << 1.5;
    QTest::newRow("PNG upper case") << "FLOW.PNG" << 1.0;
    QTest::newRow("svg") << "flow.svg" << 0.5;
}

void TestFlowExport::writesFiles()
{
    QFETCH(QString, name);
    QFETCH(double, scale);
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QCOMPARE(flowexport::exportFlow(f.scene.get(), path, scale, false), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QSize expected = flowexport::pixelSize(
        flowexport::areaOf(flowexport::itemsToDraw(f.scene.get(), false)), scale);
    if (name.endsWith(QLatin1String("svg"), Qt::CaseInsensitive)) {
        QCOMPARE(readSvg(bytes).nodes.size(), 7);
        QVERIFY(bytes.contains(QStringLiteral("width=\"%1\"").arg(expected.width()).toUtf8()));
    } else {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        QCOMPARE(image.size(), expected);
    }
}

void TestFlowExport::refusals()
{
    Fixture f;
    QTemporaryDir dir;
    QVERIFY(!flowexport::exportFlow(f.scene.get(), dir.filePath("a.gif"), 1, false).isEmpty());
    QVERIFY(!flowexport::exportFlow(f.scene.get(), dir.filePath("a.png"), 0, false).isEmpty());
    QVERIFY(
        !flowexport::exportFlow(f.scene.get(), dir.filePath("a.png"), qQNaN(), false).isEmpty());
    // Nothing selected: nothing to draw.
    QCOMPARE(flowexport::exportFlow(f.scene.get(), dir.filePath("a.svg"), 1, true),
             QString("没有选中的内容"));
    // Far beyond the pixel limit: refused before any memory is taken, no file left.
    f.node("F5")->setPos(40000, 30000);
    const QString error = flowexport::exportFlow(f.scene.get(), dir.filePath("big.png"), 16, false);
    QVERIFY(error.startsWith(QStringLiteral("图片太大")));
    QVERIFY(!QFile::exists(dir.filePath("big.png")));
    // A folder that does not exist.
    QVERIFY(!flowexport::exportFlow(f.scene.get(), dir.filePath("none/a.svg"), 1, false).isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestFlowExport::sizeBounds_data()
{
    QTest::addColumn<bool>("svg");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("refusal");

    const QString big = QStringLiteral("图片太大（%1×%2像素），请选择更小的比例");
    QTest::newRow("svg at the int limit") << true << 2147483647.0 << 1.0 << QString();
    QTest::newRow("svg past the int limit")
        << true << 2147483648.0 << 1.0 << big.arg("2147483648", "1");
    QTest::newRow("svg far past it, both sides")
        << true << 5e12 << 3e10 << big.arg("5000000000000", "30000000000");
    QTest::newRow("png at the pixel limit") << false << 10000.0 << 10000.0 << QString();
    QTest::newRow("png one row past it")
        << false << 10000.0 << 10001.0 << big.arg("10000", "10001");
    QTest::newRow("png long and thin past the side limit")
        << false << 3e9 << 0.0 << big.arg("3000000000", "0");
    QTest::newRow("not a number") << true << qQNaN() << 1.0 << big.arg("nan", "1");
}

void TestFlowExport::sizeBounds()
{
    QFETCH(bool, svg);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QString, refusal);
    QCOMPARE(flowexport::sizeRefusal(svg ? flowexport::Format::Svg : flowexport::Format::Png,
                                     QSizeF(width, height)),
             refusal);
}

void TestFlowExport::farCoordinatesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("svg") << "far.svg";
    QTest::newRow("png") << "far.png";
}

void TestFlowExport::farCoordinatesRefused()
{
    // A node near the int limit makes a picture wider than any int: refused with its real size,
    // never written with a wrapped-round one.
    QFETCH(QString, name);
    Fixture f;
    f.node("F5")->setPos(2147483000.0, 200);
    QTemporaryDir dir;
    const QList<QGraphicsItem *> items = flowexport::itemsToDraw(f.scene.get(), false);
    const QSizeF size = flowexport::pictureSize(flowexport::areaOf(items), 2.0);
    QVERIFY(size.width() > 4e9);
    const QString error = flowexport::exportFlow(f.scene.get(), dir.filePath(name), 2.0, false);
    QCOMPARE(error, QStringLiteral("图片太大（%1×%2像素），请选择更小的比例")
                        .arg(QString::number(size.width(), 'f', 0),
                             QString::number(size.height(), 'f', 0)));
    QVERIFY(!QFile::exists(dir.filePath(name)));
}

void TestFlowExport::writeFailureSaysWhy()
{
    // A file size limit stands in for a full disk: the write fails part way with an errno, and
    // the message gives that reason, as the save does.
    Fixture f;
    QTemporaryDir dir;
    rlimit before{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    const sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 512;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const QString path = dir.filePath(QStringLiteral("flow.svg"));
    const QString error = flowexport::exportFlow(f.scene.get(), path, 1.0, false);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(error, QStringLiteral("无法写入文件 %1：文件超出允许的大小").arg(path));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestFlowExport)
#include "tst_flowexport.moc"
