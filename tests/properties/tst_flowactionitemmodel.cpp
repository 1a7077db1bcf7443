/*
 * Tests the item model that shows and edits the property rows of a flow node or link, checking the
 * rows and the JSON document behind them together. init() parses a fresh document, makes it the
 * current root and fills two descriptor lists; a model is built on pointers to those lists and a
 * scene item, and is not handed the document itself. Edits go in through setData() and are checked
 * in the lists, in the JSON tree through the path helpers, and in the dataChanged signals. Tests
 * with a _data() partner run once per table row, with init() and cleanup() around each run. The
 * document has to outlive its time as current root, so the root is switched before a tree is
 * freed.
 */
#include "base/documentaccess.h"
#include "model/argumentfields.h"
#include "model/json.h"
#include "model/jsonedit.h"
#include "properties/flowactionitemmodel.h"

#include <QAbstractItemModelTester>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QtTest>

namespace {

// The fixture is uneven on purpose: F1's "argument" holds two fields while the tests show
// fourteen, and its "playbacks" is a string where the edits write an array. The link F1-F2 has no
// entry of its own under "flow"; it lives in F1's "subflow" under the target's id.
const char *const kDocument = R"({
    "version": 3,
    "flow": {
        "Start": {"action": "start"},
        "F1": {"action": "cti_play_and_detect_speech", "description": "old",
               "argument": "'1' '3'", "playbacks": "not an array",
               "subflow": {"F2": {"priority": "1"}}},
        "F2": {"action": "hangup"}
    },
    "synonym": {}
})";

// Builds one row descriptor. Without a name the "name" key is left out altogether rather than set
// empty, which is how the tests make a row that has no place in the document. The help text
// follows from the label, so "意向" gives the "意向 help" that roles_data() expects.
QVariantMap prop(const QString &display, const QVariant &value, const QString &name = QString())
{
    QVariantMap d{{"display", display}, {"value", value}, {"help", display + " help"}};
    if (!name.isEmpty())
        d.insert(QStringLiteral("name"), name);
    return d;
}

// The property lists of a Play node F1, cut down to the rows the tests need.
void playNode(QList<QVariantMap> *nodeProps, QList<QVariantMap> *argProps)
{
    *nodeProps = {prop("描述", "old", "description"),
                  prop("ID", "F1"),
                  prop("意向", "", "potential"),
                  prop("按键", "", "filter.dtmf"),
                  prop("放音文本", QStringList{}, "playbacks_text"),
                  prop("放音", QStringList{}, "playbacks"),
                  prop("无名", "")};
    (*nodeProps)[1].insert(QStringLiteral("readonly"), true);
    (*nodeProps)[2].insert(QStringLiteral("update"), true);
    // Only the two list rows, 4 and 5, carry this mark. The list row of linkF1F2() has none and
    // its edits are still written as an array, so the kind of the value counts there.
    for (int i = 4; i <= 5; ++i)
        (*nodeProps)[i].insert(QStringLiteral("inputtype"), QStringLiteral("array"));
    // The test object is reused from test to test and the rows below are appended, so rows of the
    // previous run have to go first.
    argProps->clear();
    // Fields 0 and 1 hold "1" and "3", the same as '1' '3' in the fixture's argument string;
    // fields 2 to 13 start empty.
    for (int i = 0; i < 14; ++i)
        argProps->append(prop(QStringLiteral("字段%1").arg(i), i == 0 ? "1" : i == 1 ? "3" : ""));
    // A field never read from the argument string has no "value" at all.
    (*argProps)[13].remove(QStringLiteral("value"));
}

// The property lists of the link F1-F2.
void linkF1F2(QList<QVariantMap> *nodeProps, QList<QVariantMap> *argProps)
{
    *nodeProps = {prop("描述", "", "description"), prop("ID", "F1-F2"),
                  prop("优先级", "1", "priority")};
    *argProps = {prop("文本条件", QStringList{}, "condition.text"),
                 prop("完成条件", "", "condition.complete")};
}

// Reads a string array by dotted path. A missing array, or a member of another kind that yields no
// array, comes back as the one entry "<no array>", so a comparison with an empty list passes only
// if an empty array is really there.
QStringList arrayAt(JsonObject *obj, const char *path)
{
    JsonArray *arr = jo_path_get_array(obj, path);
    if (arr == nullptr)
        return {QStringLiteral("<no array>")};
    QStringList out;
    for (uint32_t i = 0; i < ja_count(arr); ++i)
        out.append(QString::fromUtf8(ja_get_string(arr, i)));
    return out;
}

QString stringAt(JsonObject *obj, const char *path)
{
    const char *s = jo_path_get_string(obj, path);
    return s == nullptr ? QStringLiteral("<none>") : QString::fromUtf8(s);
}

// Stands for a link on the canvas: the model tells links from nodes by this item type.
class LinkItem : public QGraphicsLineItem
{
public:
    // Without this override the item would report Qt's built-in line type. The number has to agree
    // with the one the model looks for, or the link tests would run as node tests.
    int type() const override { return UserType + 4; }
};

// Ids that a split at the first '-' or a dotted path would misread, with decoy entries where such
// a misreading would write: "F" for "F-1", "a" for "a.b", "x" and "y-z" for the link x-y -> z.
const char *const kOddIds = R"({"flow":{
    "Start":{"action":"start","subflow":{"a.b":{}}},
    "a":{"action":"hangup"},
    "a.b":{"action":"cti_play_and_detect_speech"},
    "F":{"action":"hangup"},
    "F-1":{"action":"hangup"},
    "节点":{"action":"transfer"},
    "x":{"action":"hangup"},
    "x-y":{"action":"hangup","subflow":{"z":{}}},
    "y-z":{"action":"hangup"},
    "z":{"action":"hangup"}}})";

// The compact text of the document with the string value put at the path, each step a plain
// member name, missing objects created on the way.
QByteArray withString(const char *json, const QStringList &path, const QString &value)
{
    // Works on its own parsed copy and goes through the same serializer as the document under
    // test, so the two texts can be compared byte for byte, member order included.
    JsonValue *doc = jv_parse(json);
    JsonObject *obj = jv_object(doc);
    // Stops before the last step, which is the member to set. For flow, F-1, subflow, a.b,
    // description it enters "flow" and "F-1", creates "subflow" and "a.b", and leaves
    // "description" to the call below.
    for (int i = 0; i + 1 < path.size() && obj != nullptr; ++i) {
        const QByteArray name = path.at(i).toUtf8();
        // Looks the step up as a plain member name. A dotted-path call would take "a.b" for a
        // member "b" inside "a" and build the expected text in the wrong place.
        if (jo_get_object(obj, name.constData()) == nullptr)
            jo_set_value(obj, name.constData(), jv_init_object());
        obj = jo_get_object(obj, name.constData());
    }
    // The path must have at least one step, since last() may not be called on an empty list; the
    // caller checks for that first.
    jo_set_string(obj, path.last().toUtf8().constData(), value.toUtf8().constData());
    // The serializer hands over a buffer that the caller must give back with jv_free_text(), so
    // the text is copied into the QByteArray before it is freed.
    char *t = jv_serialize(doc);
    const QByteArray out(t);
    jv_free_text(t);
    jv_free(doc);
    return out;
}

// Gives the whole object as text. Tests take it before and after an edit: equal bytes show that no
// member was added, changed or moved anywhere, which reading single paths could not show.
QByteArray serialized(JsonObject *obj)
{
    char *text = jv_serialize(jo_wrapping_value(obj));
    QByteArray out(text);
    jv_free_text(text);
    return out;
}

} // namespace

// QtTest calls the private slots by itself, so a new test needs only a declaration here and a
// body. A slot whose name ends in _data is not run as a test but fills the table for the slot
// named without that ending.
class TestFlowActionItemModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passesModelTester();
    void startNodeShape();
    void treeShapeAndIdentity();
    void roles_data();
    void roles();
    void headers();
    void flagsFollowReadonly();
    void refusedEdits_data();
    void refusedEdits();
    void nodeStringWrites_data();
    void nodeStringWrites();
    void nodeArrayReplacesOtherKind();
    void nodeArrayKeepsItsPlace();
    void playbacksFillPromptTexts();
    void argumentIsRecomposed();
    void argumentValuesAreEscaped();
    void elementKindFindsTheEntry_data();
    void elementKindFindsTheEntry();
    void unchangedValueWritesNothing_data();
    void unchangedValueWritesNothing();
    void linkWrites();
    void linkConditionList();
    void missingEntryChangesOnlyTheRow();
    void announcesTheRowsItChanged_data();
    void announcesTheRowsItChanged();
    void repaintRules_data();
    void repaintRules();

private:
    // Owns the parsed tree. m_root points into it and is valid only until cleanup() frees this
    // value.
    JsonValue *m_doc = nullptr;
    JsonObject *m_root = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsRectItem *m_item = nullptr; // owned by the scene
    LinkItem *m_link = nullptr;          // owned by the scene
    // The models keep the addresses of these two lists instead of copies, as
    // treeShapeAndIdentity() checks through the internal pointers. The lists must therefore
    // outlive each model, and an edit can be read back from them directly.
    QList<QVariantMap> m_nodeProps;
    QList<QVariantMap> m_argProps;
};

// Builds everything anew, so an edit made by one test or table row can't reach the next.
void TestFlowActionItemModel::init()
{
    m_doc = jv_parse(kDocument);
    QVERIFY(m_doc != nullptr);
    m_root = jv_object(m_doc);
    // The model constructor takes no document, so this call is what connects its edits to the tree
    // that the tests inspect.
    setCurrentDocumentRoot(m_root);
    m_scene = new QGraphicsScene(0, 0, 1000, 1000);
    m_item = m_scene->addRect(100, 100, 100, 50);
    m_link = new LinkItem;
    m_link->setLine(0, 0, 300, 300);
    // The scene takes ownership here, so the link must not be deleted on its own.
    m_scene->addItem(m_link);
    playNode(&m_nodeProps, &m_argProps);
}

// Deleting the scene also deletes both items. The current root is cleared before the tree is
// freed, so that it does not point at released memory between tests. The item pointers and m_root
// are not reset here; init() assigns them again.
void TestFlowActionItemModel::cleanup()
{
    delete m_scene;
    m_scene = nullptr;
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
}

void TestFlowActionItemModel::passesModelTester()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Edits do not change the shape; the tester rechecks the model after each.
    QVERIFY(model.setData(model.index(0, 1), "new"));
    // This single edit changes two rows, because "hi" is also copied to the prompt texts in row 4.
    // The tester thus sees two change signals from one setData() call.
    QVERIFY(model.setData(model.index(5, 1), QStringList{"a.wav", "hi"}));
    QVERIFY(model.setData(model.index(0, 1, model.index(7, 0)), "2"));

    QList<QVariantMap> noNode, noArgs;
    FlowActionItemModel empty(&noNode, &noArgs, nullptr);
    QAbstractItemModelTester emptyTester(&empty,
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The arguments row is there even when both lists are empty: 0 properties + 1 = 1 row.
    QCOMPARE(empty.rowCount(), 1);
}

void TestFlowActionItemModel::startNodeShape()
{
    // A node with two properties and no argument fields. The arguments row follows the properties,
    // so it is row 2 of 3; it stays visible but has no children, and index 3 is already past the
    // end.
    QList<QVariantMap> nodeProps{prop("描述", "系统入口", "description"), prop("ID", "Start")};
    QList<QVariantMap> argProps;
    FlowActionItemModel model(&nodeProps, &argProps, m_item);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("系统入口"));
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("Start"));
    const QModelIndex args = model.index(2, 0);
    QCOMPARE(args.data().toString(), QStringLiteral("参数"));
    QCOMPARE(model.rowCount(args), 0);
    QVERIFY(!model.index(0, 0, args).isValid());
    QVERIFY(!model.index(3, 0).isValid());
}

void TestFlowActionItemModel::treeShapeAndIdentity()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    // The arguments row comes right after the last property, so its number follows from the list
    // size, here 7. Tests that write 7 directly depend on playNode() keeping its seven rows.
    const int argsRow = m_nodeProps.size();
    QCOMPARE(model.rowCount(), argsRow + 1);
    QCOMPARE(model.columnCount(), 2);

    const QModelIndex args = model.index(argsRow, 0);
    // The internal pointer tells the three kinds of index apart: null for the arguments row, the
    // address of the property list for other top-level rows, and the address of the argument list
    // for the children.
    QVERIFY(args.internalPointer() == nullptr);
    QCOMPARE(model.rowCount(args), 14);
    // Only column 0 of the arguments row has children, as is usual for Qt tree models; its value
    // cell reports none.
    QCOMPARE(model.rowCount(model.index(argsRow, 1)), 0);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);

    const QModelIndex top = model.index(3, 1);
    QVERIFY(top.internalPointer() == &m_nodeProps);
    QVERIFY(!model.parent(top).isValid());

    const QModelIndex child = model.index(2, 1, args);
    QVERIFY(child.internalPointer() == &m_argProps);
    QCOMPARE(model.parent(child), args);
    QCOMPARE(child.data().toString(), QStringLiteral(""));
    QCOMPARE(model.index(1, 0, args).data().toString(), QStringLiteral("字段1"));
    // Both are one past the end: the fields run from 0 to 13 and the columns from 0 to 1.
    QVERIFY(!model.index(14, 0, args).isValid());
    QVERIFY(!model.index(0, 2).isValid());
}

void TestFlowActionItemModel::roles_data()
{
    // Rows 0 to 6 are the properties from playNode(), row 7 is the arguments row. An expected
    // QVariant() means that the model returns no data at all, which is not the same as an empty
    // string.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("label display") << 2 << 0 << int(Qt::DisplayRole) << QVariant("意向");
    QTest::newRow("label edit") << 2 << 0 << int(Qt::EditRole) << QVariant("意向");
    QTest::newRow("value display") << 0 << 1 << int(Qt::DisplayRole) << QVariant("old");
    QTest::newRow("list value joined") << 5 << 1 << int(Qt::DisplayRole) << QVariant("a|b");
    QTest::newRow("list value edit stays a list")
        << 5 << 1 << int(Qt::EditRole) << QVariant(QStringList{"a", "b"});
    // An empty list joins to an empty but valid string, so the cell counts as having a value.
    // Compare "arguments value" below, which expects an invalid QVariant.
    QTest::newRow("empty list shows empty")
        << 4 << 1 << int(Qt::DisplayRole) << QVariant(QString());
    QTest::newRow("tool tip label") << 2 << 0 << int(Qt::ToolTipRole) << QVariant("意向 help");
    QTest::newRow("tool tip value") << 2 << 1 << int(Qt::ToolTipRole) << QVariant("意向 help");
    QTest::newRow("other role") << 2 << 1 << int(Qt::DecorationRole) << QVariant();
    QTest::newRow("arguments label") << 7 << 0 << int(Qt::DisplayRole) << QVariant("参数");
    QTest::newRow("arguments label edit") << 7 << 0 << int(Qt::EditRole) << QVariant("参数");
    QTest::newRow("arguments value") << 7 << 1 << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("arguments tool tip") << 7 << 0 << int(Qt::ToolTipRole) << QVariant();
    QTest::newRow("arguments user") << 7 << 0 << int(Qt::UserRole) << QVariant();
}

void TestFlowActionItemModel::roles()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    // Replaces the empty list from playNode() so that the joined text "a|b" can be told from a
    // single entry.
    m_nodeProps[5][QStringLiteral("value")] = QStringList{"a", "b"};
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    const QVariant got = model.index(row, column).data(role);
    // Comparing QVariants can convert between types, so validity, and for lists the type, is
    // checked first. Otherwise a list already joined to a string might be hard to tell from a
    // wrong value.
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.userType() == QMetaType::QStringList)
        QCOMPARE(got.userType(), int(QMetaType::QStringList));
    QCOMPARE(got, expected);
}

void TestFlowActionItemModel::headers()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("值"));
    // Calls without a role ask for Qt::DisplayRole. A third section, the vertical header and
    // another role must each give an invalid QVariant.
    QVERIFY(!model.headerData(2, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // The whole descriptor comes back under the user role, in both columns.
    const QVariantMap d = model.index(2, 0).data(Qt::UserRole).toMap();
    QCOMPARE(d, m_nodeProps.at(2));
    QCOMPARE(model.index(2, 1).data(Qt::UserRole).toMap(), m_nodeProps.at(2));
}

void TestFlowActionItemModel::flagsFollowReadonly()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    // The flags that each valid index checked here has. Editing is added only in the value column,
    // and row 1 stays without it because playNode() marks that row "readonly".
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    QCOMPARE(model.flags(model.index(0, 0)), base);
    QCOMPARE(model.flags(model.index(0, 1)), base | Qt::ItemIsEditable);
    QCOMPARE(model.flags(model.index(1, 1)), base); // the read-only id row
    QCOMPARE(model.flags(model.index(7, 1)), base); // the arguments row
    QCOMPARE(model.flags(model.index(0, 1, model.index(7, 0))), base | Qt::ItemIsEditable);
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::NoItemFlags));
}

void TestFlowActionItemModel::refusedEdits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::newRow("display role") << 0 << 1 << int(Qt::DisplayRole);
    QTest::newRow("user role") << 0 << 1 << int(Qt::UserRole);
    QTest::newRow("label column") << 0 << 0 << int(Qt::EditRole);
    QTest::newRow("arguments row") << 7 << 1 << int(Qt::EditRole);
    // Row -1 is a marker: refusedEdits() turns it into a default QModelIndex instead of asking the
    // model for such a row.
    QTest::newRow("invalid index") << -1 << -1 << int(Qt::EditRole);
}

void TestFlowActionItemModel::refusedEdits()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    // Taken before the attempt, so a refused edit must leave the whole document alone and not just
    // the member of the chosen row.
    const QByteArray before = serialized(m_root);
    const QModelIndex index = row < 0 ? QModelIndex() : model.index(row, column);
    QVERIFY(!model.setData(index, "changed", role));
    QCOMPARE(serialized(m_root), before);
    QCOMPARE(m_nodeProps.at(0).value("value").toString(), QStringLiteral("old"));
}

void TestFlowActionItemModel::nodeStringWrites_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("description") << 0 << "Welcome"
                                 << "flow.F1.description"
                                 << "Welcome";
    QTest::newRow("utf-8 value") << 2 << "高意向"
                                 << "flow.F1.potential"
                                 << "高意向";
    // F1 has no "filter" in the fixture. The name "filter.dtmf" is a path, so the write has to
    // create the object "filter" and put "dtmf" inside it.
    QTest::newRow("dotted name creates objects") << 3 << "123"
                                                 << "flow.F1.filter.dtmf"
                                                 << "123";
    // Node properties keep their outer spaces in the document. Argument fields differ:
    // argumentIsRecomposed() sets " 2 " and finds '2' in the string.
    QTest::newRow("value kept untrimmed") << 2 << " a "
                                          << "flow.F1.potential"
                                          << " a ";
}

void TestFlowActionItemModel::nodeStringWrites()
{
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    QVERIFY(model.setData(model.index(row, 1), value));
    // The paths in the table are plain ASCII, so toLatin1() loses nothing; the values may hold any
    // text and are compared as QStrings.
    QCOMPARE(stringAt(m_root, path.toLatin1().constData()), expected);
    QCOMPARE(model.index(row, 1).data().toString(), value);
    // The id row and the argument string are not touched by a node property.
    QCOMPARE(stringAt(m_root, "flow.F1.argument"), QStringLiteral("'1' '3'"));
}

void TestFlowActionItemModel::nodeArrayReplacesOtherKind()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    // "playbacks" holds a string in the fixture; the edit puts an array in its place.
    QVERIFY(model.setData(model.index(5, 1), QStringList{"a.wav", "b.wav"}));
    QCOMPARE(arrayAt(m_root, "flow.F1.playbacks"), (QStringList{"a.wav", "b.wav"}));

    // A row without "name" writes nothing, whatever its value.
    const QByteArray before = serialized(m_root);
    // A true result means that the edit was accepted, not that the document changed. Both a list
    // and a string are tried, as the two kinds could be written in different ways.
    QVERIFY(model.setData(model.index(6, 1), QStringList{"x"}));
    QVERIFY(model.setData(model.index(6, 1), "y"));
    QCOMPARE(serialized(m_root), before);
}

// A list written again stays where the entry holds it: the saved bytes keep their order.
void TestFlowActionItemModel::nodeArrayKeepsItsPlace()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    // The first write turns the fixture's string into an array, so the position taken below
    // belongs to an array and the next edits replace like with like.
    QVERIFY(model.setData(model.index(5, 1), QStringList{"a", "b", "c"}));
    const JsonObject *entry = jo_path_get_object(m_root, "flow.F1");
    // The position of the member among the entry's members. A write that removed the member and
    // added it again would move it to the end and change the order of the saved text.
    const int64_t place = jo_index_of(entry, "playbacks");
    QVERIFY(place >= 0);
    QVERIFY(model.setData(model.index(5, 1), QStringList{"z"}));
    QCOMPARE(jo_index_of(entry, "playbacks"), place);
    QCOMPARE(arrayAt(m_root, "flow.F1.playbacks"), QStringList{"z"});
    // An empty list must leave an empty array behind. Had the member been removed, arrayAt() would
    // return "<no array>" and the comparison would fail.
    QVERIFY(model.setData(model.index(5, 1), QStringList{}));
    QCOMPARE(arrayAt(m_root, "flow.F1.playbacks"), QStringList{});
}

void TestFlowActionItemModel::playbacksFillPromptTexts()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QStringList list{"a.wav", "hello", "x://y.mp3", "ab.cd", "1.5"};
    QVERIFY(model.setData(model.index(5, 1), list));
    QCOMPARE(arrayAt(m_root, "flow.F1.playbacks"), list);
    QCOMPARE(arrayAt(m_root, "flow.F1.playbacks_text"), (QStringList{"hello", "ab.cd"}));
    QCOMPARE(model.index(4, 1).data().toString(), QStringLiteral("hello|ab.cd"));
    QCOMPARE(m_nodeProps.at(4).value("value").toStringList(), (QStringList{"hello", "ab.cd"}));
    // The edited row, then the prompt-text row it rewrote.
    QCOMPARE(changed.count(), 2);
    // Argument 0 of dataChanged is the top-left index. The order matters: the edited row is
    // announced first, then the row derived from it.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(5, 1));
    QCOMPARE(changed.at(1).at(0).toModelIndex(), model.index(4, 1));

    // Only files: the prompt texts become an empty array, not a missing member.
    QVERIFY(model.setData(model.index(5, 1), QStringList{"a.wav"}));
    QCOMPARE(arrayAt(m_root, "flow.F1.playbacks_text"), QStringList{});
    QCOMPARE(model.index(4, 1).data().toString(), QString());

    // Editing the prompt texts themselves is an ordinary array write.
    QVERIFY(model.setData(model.index(4, 1), QStringList{"t1", "t2.wav"}));
    // The derivation runs one way. "t2.wav" is kept as written although it would be left out if it
    // came from "playbacks", and "playbacks" keeps its own list.
    QCOMPARE(arrayAt(m_root, "flow.F1.playbacks_text"), (QStringList{"t1", "t2.wav"}));
    QCOMPARE(arrayAt(m_root, "flow.F1.playbacks"), QStringList{"a.wav"});
}

void TestFlowActionItemModel::argumentIsRecomposed()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    const QModelIndex args = model.index(m_nodeProps.size(), 0);
    // The spaces are trimmed for the argument string only; the row keeps " 2 " as typed, as the
    // check further down shows.
    QVERIFY(model.setData(model.index(0, 1, args), " 2 "));
    QString expected = QStringLiteral("'2' '3'");
    // One edit rewrites all fourteen fields: two with values and twelve empty pairs of quotes.
    // Trailing empty fields are not dropped, and field 13, which has no "value" at all, is written
    // as '' too.
    for (int i = 0; i < 12; ++i)
        expected += QStringLiteral(" ''");
    QCOMPARE(stringAt(m_root, "flow.F1.argument"), expected);
    QCOMPARE(model.index(0, 1, args).data().toString(), QStringLiteral(" 2 "));

    QCOMPARE(stringAt(m_root, "flow.F1.description"), QStringLiteral("old"));
}

void TestFlowActionItemModel::argumentValuesAreEscaped()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    const QModelIndex args = model.index(m_nodeProps.size(), 0);
    // Fields 9 and 12 both lie inside the string, so each has a space and a neighbour on either
    // side, and the checks below can include those spaces.
    QVERIFY(model.setData(model.index(9, 1, args), "it's"));
    QVERIFY(model.setData(model.index(12, 1, args), "D:\\rec\\new"));
    const QString argument = stringAt(m_root, "flow.F1.argument");
    // Without the C++ escapes the text looked for is 'it\'s', with one backslash before the quote.
    // In the next check each single backslash of D:\rec\new appears doubled.
    QVERIFY2(argument.contains(QStringLiteral(" 'it\\'s' ")), qPrintable(argument));
    QVERIFY2(argument.contains(QStringLiteral(" 'D:\\\\rec\\\\new' ")), qPrintable(argument));

    // The splitter gives back every field as it was set, the neighbours of both included.
    const QByteArray bytes = argument.toUtf8();
    QStringList fields;
    // Reads the string back with the splitter, asking for fourteen fields. A quote that ended
    // field 9 too early would shift the fields after it, so the whole list is compared, not just
    // the two edited ones.
    for (const std::string &f : splitArgumentFields(bytes.constData(), size_t(bytes.size()), 14))
        fields.append(QString::fromStdString(f));
    QStringList expected{"1", "3"};
    for (int i = 2; i < 14; ++i)
        expected.append(i == 9 ? "it's" : i == 12 ? "D:\\rec\\new" : "");
    QCOMPARE(fields, expected);
}

void TestFlowActionItemModel::elementKindFindsTheEntry_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("path"); // plain member names under the root; empty: no write
    QTest::newRow("node with a dash")
        << false << "F-1" << QStringList{"flow", "F-1", "description"};
    QTest::newRow("node with a dot") << false << "a.b" << QStringList{"flow", "a.b", "description"};
    QTest::newRow("non-ASCII node")
        << false << QString::fromUtf8("节点")
        << QStringList{"flow", QString::fromUtf8("节点"), "description"};
    QTest::newRow("link to a dotted id")
        << true << "Start-a.b" << QStringList{"flow", "Start", "subflow", "a.b", "description"};
    // The id can be cut as F and 1-a.b, as F-1 and a.b. Only the second cut names two entries of
    // the document. F-1 has no "subflow" yet, so the write must create it along with the link.
    QTest::newRow("link from a dashed id")
        << true << "F-1-a.b" << QStringList{"flow", "F-1", "subflow", "a.b", "description"};
    QTest::newRow("link to a dashed id")
        << true << "a.b-F-1" << QStringList{"flow", "a.b", "subflow", "F-1", "description"};
    QTest::newRow("link between non-ASCII and dashed ids")
        << true << QString::fromUtf8("节点-F-1")
        << QStringList{"flow", QString::fromUtf8("节点"), "subflow", "F-1", "description"};
    // Here both cuts name existing nodes: x with y-z, and x-y with z. Only x-y already has a
    // "subflow" holding z, and that decides.
    QTest::newRow("the split that names an existing link wins")
        << true << "x-y-z" << QStringList{"flow", "x-y", "subflow", "z", "description"};
    // "F" exists in the document but "F-2" does not. The edit must write nothing, neither a new
    // entry nor a link under F.
    QTest::newRow("node that is not in the document") << false << "F-2" << QStringList{};
    QTest::newRow("link between ids that name no nodes") << true << "p-q" << QStringList{};
}

// The three-argument model asks the element what it is: a node's id is one member name whatever it
// holds, and a link's id row is split where it names entries of the document.
void TestFlowActionItemModel::elementKindFindsTheEntry()
{
    QFETCH(bool, link);
    QFETCH(QString, id);
    QFETCH(QStringList, path);
    // A second document takes the fixture's place as current root for this test only; m_doc stays
    // alive meanwhile.
    JsonValue *doc = jv_parse(kOddIds);
    QVERIFY(doc != nullptr);
    setCurrentDocumentRoot(jv_object(doc));
    QList<QVariantMap> nodeProps{prop("描述", "", "description"), prop("ID", id)};
    QList<QVariantMap> argProps;
    // The cast is needed because the two branches have different item types and the conditional
    // operator finds no common one by itself.
    FlowActionItemModel model(&nodeProps, &argProps,
                              link ? static_cast<QGraphicsItem *>(m_link) : m_item);
    const QByteArray before = serialized(jv_object(doc));
    QVERIFY(model.setData(model.index(0, 1), QString::fromUtf8("新描述")));
    // Without a path the document stays as it was.
    const QByteArray expected =
        path.isEmpty() ? QByteArray() : withString(kOddIds, path, QString::fromUtf8("新描述"));
    const QByteArray got = serialized(jv_object(doc));
    // The root goes back to the fixture before the second document is freed. Both steps come
    // before the last comparison, because a failing QCOMPARE returns from the function at once.
    setCurrentDocumentRoot(m_root);
    jv_free(doc);
    QCOMPARE(got, path.isEmpty() ? before : expected);
}

void TestFlowActionItemModel::unchangedValueWritesNothing_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("inArguments");
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("node description") << false << false << 0 << QVariant("old");
    // The fixture's "playbacks" holds a string; an unchanged list leaves it.
    QTest::newRow("list row") << false << false << 5 << QVariant(QStringList{});
    // Row 6 holds an empty string and has no "name", so there is neither a change nor a place to
    // write one.
    QTest::newRow("row without a value") << false << false << 6 << QVariant(QString());
    // "'1' '3'" is not what recomposing the fourteen fields would write.
    QTest::newRow("argument field") << false << true << 0 << QVariant("1");
    // Field 13 has no "value" key. An empty string coming back from an editor must count as equal
    // to that, or merely opening and closing the editor would rebuild the argument string.
    QTest::newRow("argument field without a value") << false << true << 13 << QVariant(QString());
    QTest::newRow("link priority") << true << false << 2 << QVariant("1");
    // The fixture has no "condition" under the link, so an unwanted write would show up as a newly
    // created object.
    QTest::newRow("link condition") << true << true << 0 << QVariant(QStringList{});
}

// An editor that closes without a change hands the value back; that writes nothing at all.
void TestFlowActionItemModel::unchangedValueWritesNothing()
{
    QFETCH(bool, link);
    QFETCH(bool, inArguments);
    QFETCH(int, row);
    QFETCH(QVariant, value);
    if (link)
        linkF1F2(&m_nodeProps, &m_argProps);
    FlowActionItemModel model(&m_nodeProps, &m_argProps,
                              link ? static_cast<QGraphicsItem *>(m_link) : m_item);
    // The size must be read after linkF1F2() has refilled the lists: the arguments row is row 7
    // for the node but row 3 for the link.
    const QModelIndex parent = inArguments ? model.index(m_nodeProps.size(), 0) : QModelIndex();
    const QByteArray before = serialized(m_root);
    // Returns true even though nothing is written, so an unchanged value is not reported as a
    // refused edit.
    QVERIFY(model.setData(model.index(row, 1, parent), value));
    QCOMPARE(serialized(m_root), before);
}

void TestFlowActionItemModel::linkWrites()
{
    linkF1F2(&m_nodeProps, &m_argProps);
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_link);
    QVERIFY(model.setData(model.index(2, 1), "5"));
    // The id row "F1-F2" leads to this place: the part before the dash picks the node, the part
    // after it the member of that node's "subflow".
    QCOMPARE(stringAt(m_root, "flow.F1.subflow.F2.priority"), QStringLiteral("5"));
    QVERIFY(model.setData(model.index(0, 1), "路线"));
    QCOMPARE(stringAt(m_root, "flow.F1.subflow.F2.description"), QStringLiteral("路线"));
    // The node itself keeps its own description.
    QCOMPARE(stringAt(m_root, "flow.F1.description"), QStringLiteral("old"));
    const QModelIndex args = model.index(3, 0);
    // For a link the child rows have names and are written one by one under the link's entry. They
    // are not joined into an argument string as a node's fields are.
    QVERIFY(model.setData(model.index(1, 1, args), "1"));
    QCOMPARE(stringAt(m_root, "flow.F1.subflow.F2.condition.complete"), QStringLiteral("1"));
}

void TestFlowActionItemModel::linkConditionList()
{
    linkF1F2(&m_nodeProps, &m_argProps);
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_link);
    const QModelIndex args = model.index(3, 0);
    // Makes sure that the first edit starts without a "condition" object and has to create it. The
    // second edit then must replace the list, not append to it.
    QVERIFY(!jo_path_has(m_root, "flow.F1.subflow.F2.condition"));
    QVERIFY(model.setData(model.index(0, 1, args), QStringList{"yes", "ok"}));
    QCOMPARE(arrayAt(m_root, "flow.F1.subflow.F2.condition.text"), (QStringList{"yes", "ok"}));
    QVERIFY(model.setData(model.index(0, 1, args), QStringList{"好"}));
    QCOMPARE(arrayAt(m_root, "flow.F1.subflow.F2.condition.text"), QStringList{"好"});
    QCOMPARE(stringAt(m_root, "flow.F1.subflow.F2.priority"), QStringLiteral("1"));
}

void TestFlowActionItemModel::missingEntryChangesOnlyTheRow()
{
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    // Zero means that the entry was found and removed. The snapshot on the next line is taken
    // after this, so it shows the document without F1, and a write that brought F1 back would be
    // noticed.
    QCOMPARE(jo_path_remove(m_root, "flow.F1"), 0);
    const QByteArray before = serialized(m_root);
    QVERIFY(model.setData(model.index(0, 1), "Welcome"));
    QVERIFY(model.setData(model.index(5, 1), QStringList{"hello"}));
    QVERIFY(model.setData(model.index(0, 1, model.index(7, 0)), "9"));
    QCOMPARE(serialized(m_root), before);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Welcome"));

    // A link whose source node is gone behaves the same.
    linkF1F2(&m_nodeProps, &m_argProps);
    // linkF1F2() refilled the very lists that the first model points to, so only this second model
    // is used from here on.
    FlowActionItemModel link(&m_nodeProps, &m_argProps, m_link);
    QVERIFY(link.setData(link.index(2, 1), "5"));
    QCOMPARE(serialized(m_root), before);

    // And with no document at all nothing breaks.
    setCurrentDocumentRoot(nullptr);
    // A null root must be accepted too: the row takes "6" although there is no place to write it.
    // The tree itself is still held by m_doc and freed in cleanup().
    QVERIFY(link.setData(link.index(2, 1), "6"));
    QCOMPARE(link.index(2, 1).data().toString(), QStringLiteral("6"));
}

void TestFlowActionItemModel::announcesTheRowsItChanged_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("withEntry");
    QTest::addColumn<bool>("inArguments");
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("value");
    // Each announced cell as its row, "args/" in front for an argument row.
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("node string row")
        << false << true << false << 0 << QVariant("new") << QStringList{"0"};
    QTest::newRow("list row of its own")
        << false << true << false << 4 << QVariant(QStringList{"t"}) << QStringList{"4"};
    // Row 5 comes before row 4, because the list keeps the order of the signals and the derived
    // row follows the edited one.
    QTest::newRow("playbacks rewrite the prompt-text row")
        << false << true << false << 5 << QVariant(QStringList{"a.wav", "hi"})
        << QStringList{"5", "4"};
    QTest::newRow("row without a name")
        << false << true << false << 6 << QVariant("x") << QStringList{"6"};
    // The argument string is rebuilt, but no row shows it.
    QTest::newRow("argument field")
        << false << true << true << 2 << QVariant("7") << QStringList{"args/2"};
    QTest::newRow("unchanged value")
        << false << true << false << 0 << QVariant("old") << QStringList{};
    QTest::newRow("label column refused")
        << false << true << false << -1 << QVariant("x") << QStringList{};
    // Without an entry nothing is written, so the prompt texts stay as they were.
    QTest::newRow("playbacks of a node without an entry")
        << false << false << false << 5 << QVariant(QStringList{"hi"}) << QStringList{"5"};
    QTest::newRow("link priority")
        << true << true << false << 2 << QVariant("5") << QStringList{"2"};
    QTest::newRow("link condition list")
        << true << true << true << 0 << QVariant(QStringList{"yes"}) << QStringList{"args/0"};
}

// An edit announces exactly the cells whose value it changed, each on its own, so a view
// repaints those and nothing else.
void TestFlowActionItemModel::announcesTheRowsItChanged()
{
    QFETCH(bool, link);
    QFETCH(bool, withEntry);
    QFETCH(bool, inArguments);
    QFETCH(int, row);
    QFETCH(QVariant, value);
    QFETCH(QStringList, announced);
    if (link)
        linkF1F2(&m_nodeProps, &m_argProps);
    // Removes the node's entry before the model is built, which leaves rows to edit but nothing in
    // the document to write to.
    if (!withEntry)
        QCOMPARE(jo_path_remove(m_root, "flow.F1"), 0);
    FlowActionItemModel model(&m_nodeProps, &m_argProps,
                              link ? static_cast<QGraphicsItem *>(m_link) : m_item);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex parent = inArguments ? model.index(m_nodeProps.size(), 0) : QModelIndex();
    // Row -1 stands for the label column of the first row, which takes no edit.
    const QModelIndex edited = row < 0 ? model.index(0, 0) : model.index(row, 1, parent);
    // Only the label column, marked by row -1, is refused. An unchanged value still returns true
    // but must announce nothing.
    QCOMPARE(model.setData(edited, value), row >= 0);

    QStringList got;
    for (const QList<QVariant> &signal : changed) {
        const QModelIndex topLeft = signal.at(0).toModelIndex();
        // Equal corners mean that the signal covers one cell. A single range over rows 4 and 5
        // would fail here, even though it covers the right rows.
        QCOMPARE(signal.at(1).toModelIndex(), topLeft);
        QCOMPARE(topLeft.column(), 1);
        got.append((topLeft.parent().isValid() ? QStringLiteral("args/") : QString())
                   + QString::number(topLeft.row()));
    }
    QCOMPARE(got, announced);
    // Each announced cell shows the value it now holds.
    for (const QList<QVariant> &signal : changed) {
        const QModelIndex cell = signal.at(0).toModelIndex();
        const QVariantMap d = cell.data(Qt::UserRole).toMap();
        QCOMPARE(cell.data(Qt::EditRole), d.value(QStringLiteral("value")));
    }
}

void TestFlowActionItemModel::repaintRules_data()
{
    // Row 0 repaints without any mark, row 2 because playNode() sets "update" on it, and row 3 has
    // neither reason. Each case runs twice, with the scene's repaint and with a callback in its
    // place.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("repaints");
    QTest::addColumn<bool>("hooked");
    QTest::newRow("first row") << 0 << true << false;
    QTest::newRow("update flag") << 2 << true << false;
    QTest::newRow("plain row") << 3 << false << false;
    QTest::newRow("first row, element's own repaint") << 0 << true << true;
    QTest::newRow("update flag, element's own repaint") << 2 << true << true;
    QTest::newRow("plain row, element's own repaint") << 3 << false << true;
}

void TestFlowActionItemModel::repaintRules()
{
    QFETCH(int, row);
    QFETCH(bool, repaints);
    QFETCH(bool, hooked);
    FlowActionItemModel model(&m_nodeProps, &m_argProps, m_item);
    int ownRepaints = 0;
    if (hooked)
        model.setRepaint([&ownRepaints] { ++ownRepaints; });
    // Adding items in init() leaves a change notice queued in the scene. It is delivered before
    // the spy exists, so that the spy counts only what the edit causes.
    QCoreApplication::processEvents();
    QSignalSpy spy(m_scene, &QGraphicsScene::changed);
    // The value "x" differs from what rows 0, 2 and 3 hold at the start. An equal value would be
    // skipped as unchanged and no repaint rule would be tested.
    QVERIFY(model.setData(model.index(row, 1), "x"));
    if (hooked) {
        // The element's own repaint takes the place of the scene's.
        QCOMPARE(ownRepaints, repaints ? 1 : 0);
        // The scene says what changed from a call it queues: one pass of the loop delivers it.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    } else if (repaints) {
        // The notice arrives later through the event loop, so the test waits for it, for at most
        // two seconds.
        QVERIFY(spy.wait(2000));
        const QList<QRectF> rects = spy.at(0).at(0).value<QList<QRectF>>();
        QVERIFY(!rects.isEmpty());
        // The reported area must cover the whole item in scene coordinates; a smaller one would
        // leave part of the element drawn with old values.
        QVERIFY(rects.at(0).contains(m_item->sceneBoundingRect()));
    } else {
        // Gives a queued notice the chance to arrive, since checking the count right after the
        // edit would pass even if a repaint had been asked for.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }
}

QTEST_MAIN(TestFlowActionItemModel)
#include "tst_flowactionitemmodel.moc"
