/*
 * Tests DiagramItem nodes against a small JSON document: which property rows each node type
 * offers, how building, editing, moving and destroying a node changes its entry under "flow", and
 * what the node paints. Nearly all slots create a TestDocument first and then a node with an id
 * and a type. The node is not handed the document, because it and the candidate providers work on
 * a shared current document root, so the document has to exist before the node and outlive it.
 * Node edits go through the property model and are read back from the JSON. The paint tests draw
 * into an image and search rectangles of it for dark, blue or non-white pixels.
 */
#include "base/propertydescriptor.h"
#include "diagram/diagramitem.h"
#include "diagram/nodepropertysets.h"
#include "properties/flowactionitemmodel.h"
#include "testdocument.h"

#include <QAbstractItemModelTester>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH store and
// check the "type" column.
Q_DECLARE_METATYPE(DiagramItem::DiagramType)

namespace {

// A row is identified by its "name", or by its "display" label when it has none, as with the
// argument rows. The order of the input is kept, so editsReachDocument can use an index in this
// list as a model row.
QStringList rowKeys(const QList<QVariantMap> &rows)
{
    QStringList out;
    for (const QVariantMap &d : rows)
        out.append(d.contains("name") ? d.value("name").toString() : d.value("display").toString());
    return out;
}

// The first match wins and an empty map means no match. The label counts only for rows without a
// name, so "描述" would not find the row named "description".
QVariantMap rowNamed(const QList<QVariantMap> &rows, const QString &key)
{
    for (const QVariantMap &d : rows) {
        if (d.value("name").toString() == key || (!d.contains("name") && d.value("display") == key))
            return d;
    }
    return {};
}

// Source area and image have the same size, so one scene unit becomes one pixel and only the
// origin shifts: with an area starting at (-60, -35), scene point (0, 0) lands on pixel (60, 35).
QImage renderAround(QGraphicsScene &scene, const QRectF &area)
{
    QImage img(area.size().toSize(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the colour checks would read
    // garbage wherever the scene paints nothing.
    img.fill(Qt::white);
    QPainter p(&img);
    scene.render(&p, QRectF(img.rect()), area);
    return img;
}

// Whether any pixel of the image rectangle is dark (all channels below 128).
bool anyDark(const QImage &img, const QRect &r)
{
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=:
    // QRect(9, 9, 3, 3) covers 9 to 11. Keep the rectangle inside the image, because pixelColor
    // returns an invalid colour beyond it, whose channels read 0 and would count as dark.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() < 128 && c.green() < 128 && c.blue() < 128)
                return true;
        }
    return false;
}

// Demands strong blue with weak red and green, so white fails on red and black fails on blue. No
// pixel satisfies both this and anyDark, since one needs blue above 150 and the other below 128.
bool anyBlue(const QImage &img, const QRect &r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
                return true;
        }
    return false;
}

// Leading rows of Play, Hangup, Acd, Transfer and Return, in the order shown. Start and Global
// spell out their own lists in rows_data.
const QStringList kCommonHead{"description",   "ID",        "potential", "potential_text",
                              "triggernotify", "repetition"};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake, which then runs once per table row. The class has no data members: each test builds
// its own document and nodes, so the tests do not depend on their order.
class TestDiagramItem : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void descriptorKeys_data();
    void descriptorKeys();
    void candidateProviders();
    void newEntry_data();
    void newEntry();
    void existingEntryKeepsMembersButRewritesAction();
    void startDescriptionIsFixed();
    void argumentFieldsFromEntry_data();
    void argumentFieldsFromEntry();
    void positionIsTruncated_data();
    void positionIsTruncated();
    void editsReachDocument();
    void destructionRemovesEntryUnlessLocked();
    void typeLookup();
    void paintsOutlineAndLabel_data();
    void paintsOutlineAndLabel();
    void paintsDescriptionAfterEdit();
    void paintsInsideBounds_data();
    void paintsInsideBounds();
};

// Order matters in both lists, because rows() compares them as whole string lists. Node rows are
// given by name, argument rows by label.
void TestDiagramItem::rows_data()
{
    QTest::addColumn<DiagramItem::DiagramType>("type");
    QTest::addColumn<QStringList>("nodeRows");
    QTest::addColumn<QStringList>("argumentRows");

    const QStringList tail{"playbacks_text", "playbacks"};
    QTest::newRow("Start") << DiagramItem::Start << QStringList{"description", "ID"}
                           << QStringList{};
    QTest::newRow("Global") << DiagramItem::Global << QStringList{"description",
                                                                  "ID",
                                                                  "timelimit",
                                                                  "asrcountlimit",
                                                                  "ignoredisablebreak",
                                                                  "disablelargemodel",
                                                                  "iskb"}
                            << QStringList{};
    // The position of an argument label is also the position of its field in the quoted "argument"
    // string. "录音" is the twelfth of the 14 labels, so its field has index 11, the one
    // editsReachDocument writes.
    QTest::newRow("Play")
        << DiagramItem::Play
        << (kCommonHead + QStringList{"nlpid", "largemodel", "largemodel_prompt"} + tail
            + QStringList{"replaybacks",        "thirdplaybacks",     "fourplaybacks",
                          "sourceflowdepth",    "globalflow",         "kb",
                          "kb_priority",        "kbplaybacks",        "returnplaybacks",
                          "kbswitchflow",       "timeoutplaybacks",   "timeoutaddplayback",
                          "timeoutrepetition",  "mismatchplaybacks",  "mismatchaddplayback",
                          "mismatchrepetition", "filter.dtmf",        "noiserule",
                          "disablebreak",       "ignoredisablebreak", "quickresponse"})
        << QStringList{"模式", "打断", "vad",  "滤噪", "地址", "开始", "停止",
                       "等待", "最大", "热词", "参数", "录音", "路径", "格式"};
    QTest::newRow("Hangup") << DiagramItem::Hangup << kCommonHead + tail << QStringList{"原因"};
    QTest::newRow("Acd") << DiagramItem::Acd << kCommonHead + tail
                         << QStringList{"名字", "等待", "优先级"};
    QTest::newRow("Transfer") << DiagramItem::Transfer << kCommonHead + tail
                              << QStringList{"分机", "拨号方案", "上下文"};
    QTest::newRow("Return") << DiagramItem::Return
                            << kCommonHead + tail + QStringList{"kbreplay", "blockplay"}
                            << QStringList{"返回值"};
}

// Holds the descriptor lists, argumentFieldCount and the model's row counts against the same
// expected lists, so a field added in just one of these places makes the test fail.
void TestDiagramItem::rows()
{
    QFETCH(DiagramItem::DiagramType, type);
    QFETCH(QStringList, nodeRows);
    QFETCH(QStringList, argumentRows);

    TestDocument doc("{\"flow\":{}}");
    DiagramItem node(type == DiagramItem::Start ? "Start" : "F1", type, nullptr);
    QCOMPARE(rowKeys(node.nodeProperties()), nodeRows);
    QStringList labels;
    for (const QVariantMap &d : node.argumentProperties()) {
        labels.append(d.value("display").toString());
        // Without a "name", rowKeys and rowNamed fall back to the label for these rows.
        QVERIFY2(!d.contains("name"), "argument fields are written through \"argument\"");
        QVERIFY(!d.value("help").toString().isEmpty());
    }
    QCOMPARE(labels, argumentRows);
    QCOMPARE(argumentFieldCount(type), argumentRows.size());
    for (const QVariantMap &d : node.nodeProperties())
        QVERIFY2(!d.value("help").toString().isEmpty(), qPrintable(d.value("display").toString()));

    // The model shows them in that order, the arguments under the extra row.
    QAbstractItemModelTester tester(node.propertyModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The extra row is there even when a type has no arguments: Start gives 2 + 1 = 3 rows, the
    // last one without children.
    QCOMPARE(node.propertyModel()->rowCount(), nodeRows.size() + 1);
    const QModelIndex args = node.propertyModel()->index(nodeRows.size(), 0);
    QCOMPARE(node.propertyModel()->rowCount(args), argumentRows.size());
}

void TestDiagramItem::descriptorKeys_data()
{
    QTest::addColumn<DiagramItem::DiagramType>("type");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected"); // invalid: the key must be absent

    const QStringList listY{"0|0:NO", "1|1:YES"};
    QTest::newRow("description label") << DiagramItem::Play << "description"
                                       << "display" << QVariant("描述");
    QTest::newRow("description editable") << DiagramItem::Play << "description"
                                          << "editable" << QVariant(true);
    QTest::newRow("description help") << DiagramItem::Hangup << "description"
                                      << "help" << QVariant("给动作取一个名字");
    QTest::newRow("ID readonly") << DiagramItem::Acd << "ID"
                                 << "readonly" << QVariant(true);
    QTest::newRow("ID editable") << DiagramItem::Acd << "ID"
                                 << "editable" << QVariant(true);
    // The document starts with an empty flow, so this value can come only from the id "F1" that
    // descriptorKeys passes to the constructor.
    QTest::newRow("ID value") << DiagramItem::Acd << "ID"
                              << "value" << QVariant("F1");
    QTest::newRow("Global iskb list Y") << DiagramItem::Global << "iskb"
                                        << "candidate" << QVariant(listY);
    QTest::newRow("Global iskb not editable") << DiagramItem::Global << "iskb"
                                              << "editable" << QVariant(false);
    QTest::newRow("Global time limit label") << DiagramItem::Global << "timelimit"
                                             << "display" << QVariant("时间限制");
    QTest::newRow("triggernotify list Y") << DiagramItem::Transfer << "triggernotify"
                                          << "candidate" << QVariant(listY);
    QTest::newRow("playbacks_text array") << DiagramItem::Hangup << "playbacks_text"
                                          << "inputtype" << QVariant("array");
    QTest::newRow("playbacks_text no file tool") << DiagramItem::Hangup << "playbacks_text"
                                                 << "tool_f" << QVariant(false);
    // QVariant() is invalid and asks for the key to be missing altogether. That differs from
    // QVariant(false), as used for iskb above, which is compared with the stored value.
    QTest::newRow("playbacks_text edit not set") << DiagramItem::Hangup << "playbacks_text"
                                                 << "editable" << QVariant();
    QTest::newRow("playbacks file tool") << DiagramItem::Return << "playbacks"
                                         << "tool_f" << QVariant(true);
    QTest::newRow("playbacks label") << DiagramItem::Return << "playbacks"
                                     << "display" << QVariant("放音");
    QTest::newRow("largemodel list L")
        << DiagramItem::Play << "largemodel"
        << "candidate"
        << QVariant(QStringList{"0|0:禁用大模型匹配", "1|1:文本输入分支", "2|2:按键输入分支",
                                "4|4:完成输入分支", "8|8:知识库", "16|16:全局流程"});
    QTest::newRow("largemodel_prompt multiline") << DiagramItem::Play << "largemodel_prompt"
                                                 << "inputtype" << QVariant("multiline");
    QTest::newRow("noiserule synonym tool") << DiagramItem::Play << "noiserule"
                                            << "tool_w" << QVariant(true);
    QTest::newRow("noiserule array") << DiagramItem::Play << "noiserule"
                                     << "inputtype" << QVariant("array");
    QTest::newRow("globalflow array") << DiagramItem::Play << "globalflow"
                                      << "inputtype" << QVariant("array");
    QTest::newRow("ignoredisablebreak list B")
        << DiagramItem::Play << "ignoredisablebreak"
        << "candidate"
        << QVariant(QStringList{"0|0:禁用", "1|1:知识库返回时", "2|2:全局流程返回时",
                                "3|3:知识库和全局流程返回时"});
    QTest::newRow("kbswitchflow entries")
        << DiagramItem::Play << "kbswitchflow"
        << "candidate" << QVariant(QStringList{"", "top", "return"});
    QTest::newRow("dtmf entries") << DiagramItem::Play << "filter.dtmf"
                                  << "candidate"
                                  << QVariant(QStringList{"#", "any", "none", "max="});
    // "模式" is the label of an argument field, so descriptorKeys finds nothing among the node rows
    // and goes on to the argument rows.
    QTest::newRow("mode edit not set") << DiagramItem::Play << "模式"
                                       << "editable" << QVariant();
    QTest::newRow("record mode four entries")
        << DiagramItem::Play << "录音"
        << "candidate"
        << QVariant(QStringList{"|使用默认配置", "0|0:不录音", "1|1:检测到声音开始录音",
                                "2|2:全部录音"});
    QTest::newRow("interrupt editable") << DiagramItem::Play << "打断"
                                        << "editable" << QVariant(true);
    QTest::newRow("noise filter entries")
        << DiagramItem::Play << "滤噪"
        << "candidate"
        << QVariant(
               QStringList{"", "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"});
    QTest::newRow("queue priority entries")
        << DiagramItem::Acd << "优先级"
        << "candidate" << QVariant(QStringList{"", "0", "1", "2"});
    QTest::newRow("return value entries")
        << DiagramItem::Return << "返回值"
        << "candidate" << QVariant(QStringList{"", "text:", "dtmf:", "complete:"});
    QTest::newRow("queue wait help")
        << DiagramItem::Acd << "等待"
        << "help" << QVariant("最大等待时间，单位秒。默认不限制。不等待：nowait");
    QTest::newRow("blockplay help") << DiagramItem::Return << "blockplay"
                                    << "help" << QVariant("返回源流程后，不播放源流程的放音");
}

void TestDiagramItem::descriptorKeys()
{
    QFETCH(DiagramItem::DiagramType, type);
    QFETCH(QString, row);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    TestDocument doc("{\"flow\":{}}");
    DiagramItem node("F1", type, nullptr);
    // Node rows are searched first, then argument rows. A name found in neither fails below
    // instead of passing as a missing key.
    QVariantMap d = rowNamed(node.nodeProperties(), row);
    if (d.isEmpty())
        d = rowNamed(node.argumentProperties(), row);
    QVERIFY2(!d.isEmpty(), qPrintable(row));
    if (!expected.isValid()) {
        QVERIFY2(!d.contains(key), qPrintable(key));
        return;
    }
    QVariant actual = d.value(key);
    // "candidate" can hold a provider instead of a list, as candidateProviders shows for
    // globalflow, so descriptorCandidates turns it into a plain list before the comparison.
    if (key == "candidate")
        actual = descriptorCandidates(d);
    QCOMPARE(actual, expected);
}

void TestDiagramItem::candidateProviders()
{
    TestDocument doc(R"({"kb":{"C1":{"name":"售后"},"C2":{}},
        "flow":{"G1":{"action":"global","description":"Sales"},"F1":{"action":"hangup"},
                "G2":{"action":"global"},"X":{}}})");
    // F1 and X are left out because their action is not "global". G2 is listed although it has no
    // description, which leaves nothing after the colon.
    QCOMPARE(globalFlowCandidates(),
             QStringList({"all|all:所有全局流程", "G1|G1:Sales", "G2|G2:"}));
    QCOMPARE(knowledgeBaseCandidates(), QStringList({"", "C1|C1:售后", "C2|C2:"}));

    // The descriptors hold the providers themselves, so the lists follow the document.
    DiagramItem node("F2", DiagramItem::Play, nullptr);
    const QVariantMap global = rowNamed(node.nodeProperties(), "globalflow");
    QCOMPARE(QString(global.value("candidate").typeName()), QString("void*"));
    // Changes the document after the node and the copied descriptor were made. The new text shows
    // up because the descriptor holds a pointer to the provider, which reads the document when the
    // list is asked for; a list copied at construction would still end in "G2|G2:".
    jo_path_set_string(doc.flow(), "G2.description", "Late");
    QCOMPARE(descriptorCandidates(global).last(), QString("G2|G2:Late"));
    QCOMPARE(descriptorCandidates(rowNamed(node.nodeProperties(), "kb")).size(), 3);

    // Without a current document each provider still returns its fixed first entry. This has to
    // come last, since the checks above need the document's data.
    setCurrentDocumentRoot(nullptr);
    QCOMPARE(globalFlowCandidates(), QStringList{"all|all:所有全局流程"});
    QCOMPARE(knowledgeBaseCandidates(), QStringList{QString()});
}

// Play is the one type whose new entry starts with an "argument". Hangup, Acd, Transfer and Return
// have argument rows as well, but begin with the action alone.
void TestDiagramItem::newEntry_data()
{
    QTest::addColumn<DiagramItem::DiagramType>("type");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("hasArgument");
    QTest::newRow("Play") << DiagramItem::Play << "cti_play_and_detect_speech" << true;
    QTest::newRow("Hangup") << DiagramItem::Hangup << "hangup" << false;
    QTest::newRow("Acd") << DiagramItem::Acd << "cti_acd" << false;
    QTest::newRow("Transfer") << DiagramItem::Transfer << "transfer" << false;
    QTest::newRow("Global") << DiagramItem::Global << "global" << false;
    QTest::newRow("Return") << DiagramItem::Return << "return" << false;
}

void TestDiagramItem::newEntry()
{
    QFETCH(DiagramItem::DiagramType, type);
    QFETCH(QString, action);
    QFETCH(bool, hasArgument);

    TestDocument doc("{\"flow\":{}}");
    DiagramItem node("F4", type, nullptr);
    // type() identifies the item class, not the DiagramType, so the number is the same in every
    // table row. qgraphicsitem_cast depends on such a number.
    QCOMPARE(node.type(), int(QGraphicsItem::UserType + 5));
    QCOMPARE(node.nodeId(), QString("F4"));
    QCOMPARE(doc.string("F4.action"), action);
    QCOMPARE(doc.has("F4.argument"), hasArgument);
    // One pair of quotes for each of Play's 14 argument fields, so that every field has a fixed
    // position from the start.
    if (hasArgument)
        QCOMPARE(doc.string("F4.argument"), QString("'' '' '' '' '' '' '' '' '' '' '' '' '' ''"));
    // The member count shows that nothing besides the action, and for Play the argument, was
    // written into the new entry.
    QCOMPARE(jo_count(jo_get_object(doc.flow(), "F4")), hasArgument ? 2u : 1u);
}

// Building a node over an existing entry brings the action in line with the node's type and keeps
// the rest, unknown members included. The one-field argument stays "'1'" and is not padded to 14
// fields.
void TestDiagramItem::existingEntryKeepsMembersButRewritesAction()
{
    TestDocument doc(R"({"flow":{"F2":{"action":"old","argument":"'1'","custom":[1,2],
                      "description":"Hi"}}})");
    DiagramItem node("F2", DiagramItem::Play, nullptr);
    QCOMPARE(doc.string("F2.action"), QString("cti_play_and_detect_speech"));
    QCOMPARE(doc.string("F2.argument"), QString("'1'"));
    QVERIFY(doc.has("F2.custom"));
    QCOMPARE(node.description(), QString("Hi"));
    QCOMPARE(node.nodeProperties().first().value("value").toString(), QString("Hi"));
}

// The model shows the fixed text instead of the stored "mine" and does not allow editing it, yet
// the stored description is left as it was. The missing action is still added.
void TestDiagramItem::startDescriptionIsFixed()
{
    TestDocument doc(R"({"flow":{"Start":{"description":"mine"}}})");
    DiagramItem node("Start", DiagramItem::Start, nullptr);
    FlowActionItemModel *model = node.propertyModel();
    QCOMPARE(model->data(model->index(0, 1)).toString(), QString("系统入口"));
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    QCOMPARE(doc.string("Start.description"), QString("mine"));
    QCOMPARE(doc.string("Start.action"), QString("start"));
}

void TestDiagramItem::argumentFieldsFromEntry_data()
{
    QTest::addColumn<DiagramItem::DiagramType>("type");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("values"); // "<none>" marks a field without a value
    QStringList play{"1", "3"};
    // Covers indexes 2 to 13, which together with the two given values makes 14 fields.
    for (int i = 2; i < 14; ++i)
        play.append("<none>");
    QTest::newRow("Play with two fields") << DiagramItem::Play << "'1' '3'" << play;
    QTest::newRow("Transfer bare words")
        << DiagramItem::Transfer << "1001 XML default" << QStringList{"1001", "XML", "default"};
    // Hangup has a single field, so surplus words are joined to it with a space rather than
    // dropped.
    QTest::newRow("Hangup extra field joins the cause")
        << DiagramItem::Hangup << "'NORMAL_CLEARING' 'x'" << QStringList{"NORMAL_CLEARING x"};
    // QString() is null, not merely empty. The test checks isNull() and then writes no "argument"
    // member at all.
    QTest::newRow("Acd without argument")
        << DiagramItem::Acd << QString() << QStringList{"<none>", "<none>", "<none>"};
}

void TestDiagramItem::argumentFieldsFromEntry()
{
    QFETCH(DiagramItem::DiagramType, type);
    QFETCH(QString, argument);
    QFETCH(QStringList, values);

    TestDocument doc("{\"flow\":{\"F1\":{}}}");
    if (!argument.isNull())
        jo_path_set_string(doc.flow(), "F1.argument", argument.toUtf8().constData());
    DiagramItem node("F1", type, nullptr);
    const QList<QVariantMap> &args = node.argumentProperties();
    // QCOMPARE leaves the function on failure, so args[i] below cannot run past the end of the
    // list.
    QCOMPARE(args.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        // A field the argument string does not supply has no "value" key at all, which is
        // different from holding an empty text.
        if (values[i] == "<none>")
            QVERIFY2(!args[i].contains("value"), qPrintable(QString::number(i)));
        else
            QCOMPARE(args[i].value("value").toString(), values[i]);
    }
}

void TestDiagramItem::positionIsTruncated_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QByteArray>("stored");
    // Fractions are cut towards zero: -3.5 becomes -3, where rounding down would give -4.
    QTest::newRow("positive and negative fractions")
        << QPointF(10.75, -3.5) << QByteArray("{\"x\":10,\"y\":-3}");
    // Cutting -0.5 can leave a negative zero in floating point; the stored text must read 0 and
    // not -0.
    QTest::newRow("small negative fraction is a plain zero")
        << QPointF(-0.5, 0.7) << QByteArray("{\"x\":0,\"y\":0}");
}

void TestDiagramItem::positionIsTruncated()
{
    QFETCH(QPointF, pos);
    QFETCH(QByteArray, stored);
    TestDocument doc("{\"flow\":{}}");
    QGraphicsScene scene;
    auto *node = new DiagramItem("F1", DiagramItem::Hangup, nullptr);
    // From here the scene owns the node and deletes it in its destructor, which is why the node is
    // on the heap. The scene is declared after the document and so goes first, while the document
    // still exists.
    scene.addItem(node);
    node->setPos(pos);
    // The serialized text has to be released with jv_free_text, so it is copied into a QByteArray
    // before that call.
    char *text = jv_serialize(jo_path_get_value(doc.flow(), "F1.position"));
    const QByteArray actual(text);
    jv_free_text(text);
    QCOMPARE(actual, stored);
    // Set while the node still exists, because the scene deletes it when the function ends.
    jo_set_boolean(doc.root(), "lock", 1);
}

void TestDiagramItem::editsReachDocument()
{
    TestDocument doc("{\"flow\":{}}");
    QGraphicsScene scene;
    auto *node = new DiagramItem("F3", DiagramItem::Play, nullptr);
    scene.addItem(node);
    FlowActionItemModel *m = node->propertyModel();
    const QStringList keys = rowKeys(node->nodeProperties());

    QVERIFY(m->setData(m->index(0, 1), "Welcome"));
    QCOMPARE(doc.string("F3.description"), QString("Welcome"));
    QCOMPARE(node->description(), QString("Welcome"));

    // The row name contains a dot and is read back under the same dotted path below the entry, so
    // the name doubles as the path within F3.
    QVERIFY(m->setData(m->index(keys.indexOf("filter.dtmf"), 1), "max=16"));
    QCOMPARE(doc.string("F3.filter.dtmf"), QString("max=16"));

    // An "array" row takes a string list and stores it as a JSON array with one string per element
    // and in the same order.
    QVERIFY(m->setData(m->index(keys.indexOf("noiserule"), 1), QStringList{"^嗯$", "^啊$"}));
    JsonArray *rules = jo_path_get_array(doc.flow(), "F3.noiserule");
    QCOMPARE(ja_count(rules), 2u);
    QCOMPARE(QString::fromUtf8(ja_get_string(rules, 1)), QString("^啊$"));

    // The argument fields are children of the row after the last node row, whose index therefore
    // equals the number of node rows.
    const QModelIndex args = m->index(keys.size(), 0);
    // The blanks around the value are trimmed, so the field is stored as '2'.
    QVERIFY(m->setData(m->index(0, 1, args), " 2 "));
    QVERIFY(m->setData(m->index(11, 1, args), "2"));
    // Each edit changes its own field and keeps the other positions. Had the empty fields been
    // dropped, the second value would no longer stand at index 11.
    QCOMPARE(doc.string("F3.argument"), QString("'2' '' '' '' '' '' '' '' '' '' '' '2' '' ''"));
    // A node built again over the same entry reads the edited fields back.
    DiagramItem again("F3", DiagramItem::Play, nullptr);
    QCOMPARE(again.argumentProperties().at(0).value("value").toString(), QString("2"));
    QCOMPARE(again.argumentProperties().at(11).value("value").toString(), QString("2"));
    // Both nodes over F3 are destroyed after this line, first "again" and then "node" along with
    // its scene, so the lock must be set now.
    jo_set_boolean(doc.root(), "lock", 1);
}

void TestDiagramItem::destructionRemovesEntryUnlessLocked()
{
    // "F2" occurs both inside F1's subflow and at the top level. Removing F1 takes the nested one
    // with it and must leave the top-level entry alone.
    TestDocument doc(R"({"flow":{"F1":{"action":"hangup","subflow":{"F2":{}}},"F2":{}}})");
    {
        // The inner block ends the node's life here, so the checks after it see the effect of the
        // destructor.
        DiagramItem node("F1", DiagramItem::Play, nullptr);
    }
    QVERIFY(!doc.has("F1"));
    QVERIFY(doc.has("F2"));

    doc.lock();
    {
        DiagramItem node("F2", DiagramItem::Hangup, nullptr);
    }
    // The lock protects the entry from the destructor but does not stop the constructor from
    // writing the action: F2 was empty before.
    QCOMPARE(doc.string("F2.action"), QString("hangup"));
    const QByteArray before = doc.compact();
    {
        // With the action already in place, building and destroying a node under the lock leaves
        // the whole document unchanged.
        DiagramItem node("F2", DiagramItem::Hangup, nullptr);
    }
    QCOMPARE(doc.compact(), before);
}

void TestDiagramItem::typeLookup()
{
    QCOMPARE(DiagramItem::typeOfAction("cti_acd"), DiagramItem::Acd);
    QCOMPARE(DiagramItem::typeOfAction("return"), DiagramItem::Return);
    // Matching is case-sensitive, and whatever does not match, a null pointer included, yields
    // Start. A caller cannot tell from Start alone that the action was known.
    QCOMPARE(DiagramItem::typeOfAction("Return"), DiagramItem::Start);
    QCOMPARE(DiagramItem::typeOfAction("abc"), DiagramItem::Start);
    QCOMPARE(DiagramItem::typeOfAction(nullptr), DiagramItem::Start);
    QCOMPARE(QString(DiagramItem::actionOf(DiagramItem::Global)), QString("global"));
}

void TestDiagramItem::paintsOutlineAndLabel_data()
{
    QTest::addColumn<DiagramItem::DiagramType>("type");
    QTest::addColumn<int>("halfWidth");     // where the outline crosses the horizontal axis
    QTest::addColumn<bool>("squareCorner"); // whether the outline runs through (-50, -25)
    QTest::newRow("Start circle") << DiagramItem::Start << 25 << false;
    QTest::newRow("Play rectangle") << DiagramItem::Play << 50 << true;
    QTest::newRow("Hangup rounded") << DiagramItem::Hangup << 50 << false;
    QTest::newRow("Acd rectangle") << DiagramItem::Acd << 50 << true;
    QTest::newRow("Transfer rounded") << DiagramItem::Transfer << 50 << false;
    QTest::newRow("Global circle") << DiagramItem::Global << 25 << false;
    QTest::newRow("Return rounded") << DiagramItem::Return << 50 << false;
}

void TestDiagramItem::paintsOutlineAndLabel()
{
    QFETCH(DiagramItem::DiagramType, type);
    QFETCH(int, halfWidth);
    QFETCH(bool, squareCorner);

    TestDocument doc("{\"flow\":{}}");
    doc.lock();
    QGraphicsScene scene;
    auto *node = new DiagramItem("F1", type, nullptr);
    // A white fill leaves the outline and the text as the dark parts, so the interior check below
    // means something.
    node->setBrush(Qt::white);
    scene.addItem(node);
    const QRectF area(-60, -35, 120, 70); // scene point (x, y) is pixel (x + 60, y + 35)
    QImage img = renderAround(scene, area);

    // The outline crosses the horizontal axis in pixel row 35. With a half width of 50 the two 3
    // by 3 squares cover columns 9 to 11 and 108 to 110; with 25 they cover 34 to 36 and 83 to 85.
    QVERIFY(anyDark(img, QRect(60 - halfWidth - 1, 34, 3, 3)));
    QVERIFY(anyDark(img, QRect(60 + halfWidth - 2, 34, 3, 3)));
    QVERIFY(!anyDark(img, QRect(60 - halfWidth - 8, 34, 5, 3))); // just outside: nothing
    // This square is centred on pixel (10, 10), which is scene point (-50, -25). A rounded corner
    // or a circle stays clear of it.
    QCOMPARE(anyDark(img, QRect(9, 9, 3, 3)), squareCorner);
    QVERIFY(!anyDark(img, QRect(50, 50, 20, 6))); // the white inside
    // Covers scene x from -15 to 14 and y from -18 to -8. Its farthest corner is about 23.4 from
    // the centre, inside even the circle of radius 25, so dark pixels here belong to the label and
    // not to the outline.
    const QRect label(45, 17, 30, 11);
    QVERIFY(anyDark(img, label));
    QVERIFY(!anyBlue(img, label));

    // Qt ignores setSelected on an item without the ItemIsSelectable flag, so the blue label also
    // shows that the node can be selected.
    node->setSelected(true);
    img = renderAround(scene, area);
    QVERIFY(anyBlue(img, label));
}

void TestDiagramItem::paintsDescriptionAfterEdit()
{
    TestDocument doc("{\"flow\":{}}");
    doc.lock();
    QGraphicsScene scene;
    auto *node = new DiagramItem("F1", DiagramItem::Play, nullptr);
    node->setBrush(Qt::white);
    scene.addItem(node);
    const QRectF area(-60, -35, 120, 70);
    // This band lies inside the outline and below the label area, which ends at row 27. It is
    // blank at first, so dark pixels after the edit can come only from the description.
    const QRect caption(20, 32, 80, 18);
    QVERIFY(!anyDark(renderAround(scene, area), caption));
    node->propertyModel()->setData(node->propertyModel()->index(0, 1), "Welcome");
    QVERIFY(anyDark(renderAround(scene, area), caption));
}

void TestDiagramItem::paintsInsideBounds_data()
{
    QTest::addColumn<DiagramItem::DiagramType>("type");
    QTest::addColumn<bool>("selected");
    // Relies on the enum values running without gaps from Start to Return. A type placed outside
    // that range would not be tested.
    for (int t = DiagramItem::Start; t <= DiagramItem::Return; ++t) {
        const auto type = static_cast<DiagramItem::DiagramType>(t);
        const QByteArray name = DiagramItem::labelOf(type).toUtf8();
        QTest::newRow(name + " plain") << type << false;
        QTest::newRow(name + " selected") << type << true;
    }
}

// Whatever a node paints must lie inside its bounding rectangle: the view repaints only that
// area, so anything outside it (a circle's wide caption) stays behind as a trail on the canvas
// when the node moves or its description changes.
void TestDiagramItem::paintsInsideBounds()
{
    QFETCH(DiagramItem::DiagramType, type);
    QFETCH(bool, selected);

    TestDocument doc("{\"flow\":{}}");
    doc.lock();
    QGraphicsScene scene;
    auto *node = new DiagramItem(type == DiagramItem::Start ? "Start" : "F1", type, nullptr);
    node->setBrush(Qt::white);
    scene.addItem(node);
    node->propertyModel()->setData(node->propertyModel()->index(0, 1),
                                   QStringLiteral("确认客户身份并介绍业务"));
    node->setSelected(selected);

    QImage img(240, 160, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        // paint() is called directly, with no clip set and on an image with room around the node,
        // so stray pixels become visible. The translation puts the item's origin at the centre of
        // the image.
        QPainter p(&img);
        p.translate(120, 80);
        QStyleOptionGraphicsItem option;
        // No scene fills in the option here, so state and exposed area are set by hand. The
        // selection is set on the node as well, so both sources agree whichever one paint() reads.
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        option.exposedRect = QRectF(-120, -80, 240, 160);
        node->paint(&p, &option, nullptr);
    }
    // Moves the bounds to image coordinates, rounds them outwards to whole pixels and allows one
    // more pixel on each side. A left edge at -50.5 would become 69.5, then 69, then 68.
    const QRect bounds =
        node->boundingRect().translated(120, 80).toAlignedRect().adjusted(-1, -1, 1, 1);
    QVERIFY(anyDark(img, bounds)); // something was painted at all
    // Every pixel outside has to be exactly white, so even a faint antialiased edge fails. The
    // message subtracts 120 and 80 to report the spot in item coordinates.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!bounds.contains(x, y) && img.pixelColor(x, y) != QColor(Qt::white))
                QFAIL(qPrintable(QStringLiteral("painted outside the bounds at %1,%2")
                                     .arg(x - 120)
                                     .arg(y - 80)));
}

// Creates the application object that scenes and text drawing need, then runs the slots. The moc
// include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDiagramItem)
#include "tst_diagramitem.moc"
