/*
 * Checks the functions that find, create and remove nodes and links in a flow document, and those
 * that load a document and bring it up to date. Most tests parse a small JSON text, call one
 * function and compare the whole document's text, so that a member moved or touched by mistake
 * shows up. Ids are whole member names throughout: dots and dashes in them must not be read as
 * paths or separators. Loading is run both from memory and from a source that gives its bytes in
 * pieces, and the two must agree.
 */
#include "model/flowdoc.h"
#include "model/json.h"

#include <QtTest>

#include <cstring>

namespace {

// Gives bytes in pieces of at most `piece` bytes; fails once `failAt` bytes are given when that
// is not negative.
struct Pieces
{
    QByteArray bytes;
    int piece = 1;
    int failAt = -1;
    // Counts the bytes given so far and is never reset, so one Pieces serves one load.
    int at = 0;
};

// The reader callback: returns the number of bytes written to the buffer, 0 once all are given, or
// -1 for a failure.
int64_t nextPiece(void *context, char *buffer, size_t capacity)
{
    auto *p = static_cast<Pieces *>(context);
    // Tested before the end of the bytes is looked at, so a failAt equal to the size fails after
    // the last byte instead of reporting a normal end.
    if (p->failAt >= 0 && p->at >= p->failAt)
        return -1;
    int n = int(qMin<size_t>(capacity, size_t(p->piece)));
    n = qMin(n, int(p->bytes.size()) - p->at);
    // Stops exactly at failAt: with pieces of 3 and failAt 5 the calls give 3 bytes, then 2, then
    // -1.
    if (p->failAt >= 0)
        n = qMin(n, p->failAt - p->at);
    std::memcpy(buffer, p->bytes.constData() + p->at, size_t(n));
    p->at += n;
    return n;
}

// A failed serialization becomes a string that is not JSON, so it cannot match an expected
// document.
QByteArray text(const JsonValue *v, bool indented = false)
{
    char *t = indented ? jv_serialize_pretty(v) : jv_serialize(v);
    QByteArray out = t ? QByteArray(t) : QByteArray("WRITE FAILED");
    jv_free_text(t);
    return out;
}

// Every entry of the fixtures below carries a marker "m" saying where it sits; decoys sit where a
// dotted path or an id split at '-' would wrongly lead.
const char *const kNodes = R"({"flow":{
    "F1":{"m":"F1"},
    "F-1":{"m":"F-1"},
    "F":{"m":"decoy for F-1 split at the dash"},
    "a.b":{"m":"a.b"},
    "a":{"b":{"m":"decoy for the path a.b"}},
    "p":{"q":{"m":"only reachable as the path p.q"}},
    "节点":{"m":"节点"},
    "x":5}})";

// Markers read source>target. The nested a/b and S/x entries are what a lookup would reach if it
// took "a.b" or "S.x" for a path, and N has a subflow that is not an object.
const char *const kLinks = R"({"flow":{
    "Start":{"subflow":{"a.b":{"m":"Start>a.b"},"a":{"b":{"m":"decoy"}},"F-1":{"m":"Start>F-1"}}},
    "F-1":{"subflow":{"节点":{"m":"F-1>节点"},"x":"not an object"}},
    "S.x":{"subflow":{"t":{"m":"S.x>t"}}},
    "S":{"x":{"subflow":{"t":{"m":"decoy"}}}},
    "N":{"subflow":5}}})";

// Turns a missing entry into a visible word, so one string column can expect either a certain
// entry or none. The text is read as UTF-8 because some markers are not ASCII.
QString marker(const JsonObject *entry)
{
    if (!entry)
        return QStringLiteral("<none>");
    return QString::fromUtf8(jo_get_string(entry, "m"));
}

// An owned document parsed from text, freed with the test function's scope.
struct Doc
{
    explicit Doc(const QByteArray &json) : value(jv_parse(json.constData())) {}
    ~Doc() { jv_free(value); }
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;
    JsonObject *root() const { return jv_object(value); }
    JsonObject *flow() const { return jo_get_object(root(), "flow"); }
    JsonValue *value;
};

} // namespace

// Each test with a _data slot of the same name runs once per row of the table that slot fills; the
// others run once.
class TestFlowDoc : public QObject
{
    Q_OBJECT

private slots:
    void scriptSections_data();
    void scriptSections();
    void flowSectionAndLock_data();
    void flowSectionAndLock();
    void nodeLookup_data();
    void nodeLookup();
    void nodeEdits_data();
    void nodeEdits();
    void linkLookup_data();
    void linkLookup();
    void linkEdits_data();
    void linkEdits();
    void nullArguments();
    void load_data();
    void load();
    void loadMessages_data();
    void loadMessages();
    void loadFromFailingSource();
    void newDocument();
    void updateKeepsPositions_data();
    void updateKeepsPositions();
    void classify_data();
    void classify();
    void nullRoot();
};

void TestFlowDoc::flowSectionAndLock_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("hasFlow");
    QTest::addColumn<bool>("locked");
    // The document after ensureFlowSection on a fresh parse of the input.
    QTest::addColumn<QByteArray>("ensured");
    // The document after the lock is set and cleared on another fresh parse, so it shows no flow
    // section added by the first half of the test.
    QTest::addColumn<QByteArray>("lockedThenUnlocked");
    QTest::newRow("empty document")
        << QByteArray("{}") << false << false << QByteArray("{\"flow\":{}}")
        << QByteArray("{\"lock\":false}");
    QTest::newRow("flow kept, lock true in place")
        << QByteArray("{\"lock\":true,\"flow\":{\"F1\":{}}}") << true << true
        << QByteArray("{\"lock\":true,\"flow\":{\"F1\":{}}}")
        << QByteArray("{\"lock\":false,\"flow\":{\"F1\":{}}}");
    // The new flow object takes the place of the array between a and lock rather than going to the
    // end. Setting the lock, in turn, leaves the array alone.
    QTest::newRow("non-object flow replaced in place, lock of another kind is not true")
        << QByteArray("{\"a\":1,\"flow\":[],\"lock\":1}") << false << false
        << QByteArray("{\"a\":1,\"flow\":{},\"lock\":1}")
        << QByteArray("{\"a\":1,\"flow\":[],\"lock\":false}");
    // Only the JSON value true locks a document; the text "true" does not, and clearing the lock
    // replaces it by a real false.
    QTest::newRow("lock as text is not true")
        << QByteArray("{\"lock\":\"true\"}") << false << false
        << QByteArray("{\"lock\":\"true\",\"flow\":{}}") << QByteArray("{\"lock\":false}");
}

void TestFlowDoc::flowSectionAndLock()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, hasFlow);
    QFETCH(bool, locked);
    QFETCH(QByteArray, ensured);
    QFETCH(QByteArray, lockedThenUnlocked);
    {
        Doc doc(input);
        QCOMPARE(flowSection(doc.root()) != nullptr, hasFlow);
        QCOMPARE(documentLocked(doc.root()), locked);
        // Kept to show that an existing section is returned as the same object and not replaced by
        // a new one.
        JsonObject *before = flowSection(doc.root());
        JsonObject *flow = ensureFlowSection(doc.root());
        QVERIFY(flow != nullptr);
        QVERIFY(flow == flowSection(doc.root()));
        if (hasFlow)
            QVERIFY(flow == before);
        QCOMPARE(text(doc.value), ensured);
    }
    {
        // Parsed again, because the first half may have added a flow section.
        Doc doc(input);
        QCOMPARE(setDocumentLocked(doc.root(), true), 0);
        QVERIFY(documentLocked(doc.root()));
        QCOMPARE(setDocumentLocked(doc.root(), false), 0);
        QVERIFY(!documentLocked(doc.root()));
        QCOMPARE(text(doc.value), lockedThenUnlocked);
    }
}

// Beside the ids that exist, the rows ask for an id that matches only as a path (p.q), a member
// that is a number (x) and an empty id; all three must give no node.
void TestFlowDoc::nodeLookup_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain id") << QByteArray("F1") << "F1";
    QTest::newRow("id with a dash") << QByteArray("F-1") << "F-1";
    QTest::newRow("id with a dot") << QByteArray("a.b") << "a.b";
    QTest::newRow("non-ASCII id") << QByteArray("节点") << "节点";
    QTest::newRow("dotted id is never a path") << QByteArray("p.q") << "<none>";
    QTest::newRow("absent") << QByteArray("F-2") << "<none>";
    QTest::newRow("member not an object") << QByteArray("x") << "<none>";
    QTest::newRow("empty id") << QByteArray("") << "<none>";
}

void TestFlowDoc::nodeLookup()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, expected);
    Doc doc(kNodes);
    JsonObject *flow = doc.flow();
    QVERIFY(flow);
    QCOMPARE(marker(flowNode(flow, id.constData())), expected);

    // The hinted lookup finds the same entry whatever the hint, and leaves the hint on it.
    const uint32_t count = jo_count(flow);
    for (uint32_t start : {0u, 3u, count - 1, count, UINT32_MAX}) {
        uint32_t hint = start;
        JsonObject *found = flowNodeNear(flow, id.constData(), &hint);
        QCOMPARE(marker(found), expected);
        // On success the hint holds the index of the entry: F1 sought with hint 7 leaves 0. For an
        // absent id the hint must stay as it was. Nothing is asked of it when the member exists
        // but is not an object, as with x.
        if (found)
            QCOMPARE(QByteArray(jo_name_at(flow, hint)), id);
        else if (expected == QLatin1String("<none>") && !jo_has(flow, id.constData()))
            QCOMPARE(hint, start);
    }
    // The hint is optional, and a null pointer must give the same result.
    QCOMPARE(marker(flowNodeNear(flow, id.constData(), nullptr)), expected);
}

// The input here is the flow object itself, not a whole document, so the test passes the parsed
// root straight to the node functions.
void TestFlowDoc::nodeEdits_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<int>("result"); // ensure: 1 for an entry, 0 for none; remove: its result
    QTest::addColumn<QByteArray>("expected");
    // Holds a path a, b and a path F, 1, so an id that was split at its dot or dash would find an
    // entry instead of appending a new member.
    const QByteArray base("{\"a\":{\"b\":{}},\"F\":{\"1\":{}}}");
    QTest::newRow("new dotted id appended as a member")
        << base << QByteArray("a.b") << false << 1
        << QByteArray("{\"a\":{\"b\":{}},\"F\":{\"1\":{}},\"a.b\":{}}");
    QTest::newRow("new dashed id appended as a member")
        << base << QByteArray("F-1") << false << 1
        << QByteArray("{\"a\":{\"b\":{}},\"F\":{\"1\":{}},\"F-1\":{}}");
    QTest::newRow("new non-ASCII id")
        << QByteArray("{}") << QByteArray("节点") << false << 1 << QByteArray("{\"节点\":{}}");
    QTest::newRow("existing entry kept with its members")
        << QByteArray("{\"F-1\":{\"action\":\"hangup\"},\"z\":1}") << QByteArray("F-1") << false
        << 1 << QByteArray("{\"F-1\":{\"action\":\"hangup\"},\"z\":1}");
    // The array gives way to an empty object at the same position, so z stays second.
    QTest::newRow("member of another kind replaced in its position")
        << QByteArray("{\"a.b\":[1],\"z\":1}") << QByteArray("a.b") << false << 1
        << QByteArray("{\"a.b\":{},\"z\":1}");
    QTest::newRow("remove dotted id leaves the path alone")
        << QByteArray("{\"a\":{\"b\":{}},\"a.b\":{},\"z\":1}") << QByteArray("a.b") << true << 0
        << QByteArray("{\"a\":{\"b\":{}},\"z\":1}");
    // Removal does not keep the order: z, the last member, moves to the front where F-1 was.
    QTest::newRow("remove dashed id; the last member fills the gap")
        << QByteArray("{\"F-1\":{},\"F\":{\"1\":{}},\"z\":1}") << QByteArray("F-1") << true << 0
        << QByteArray("{\"z\":1,\"F\":{\"1\":{}}}");
    QTest::newRow("remove non-object member")
        << QByteArray("{\"节点\":3}") << QByteArray("节点") << true << 0 << QByteArray("{}");
    // Returns -1 and must leave the nested b alone, though the path a, b exists.
    QTest::newRow("remove absent id") << QByteArray("{\"a\":{\"b\":{}}}") << QByteArray("a.b")
                                      << true << -1 << QByteArray("{\"a\":{\"b\":{}}}");
}

void TestFlowDoc::nodeEdits()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, id);
    QFETCH(bool, remove);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);
    Doc doc(input);
    QVERIFY(doc.root());
    if (remove) {
        QCOMPARE(removeFlowNode(doc.root(), id.constData()), result);
    } else {
        JsonObject *entry = ensureFlowNode(doc.root(), id.constData());
        QCOMPARE(entry != nullptr, result == 1);
        // The entry returned must be the very one a lookup finds, not a detached object; this also
        // holds when both are null.
        QVERIFY(entry == flowNode(doc.root(), id.constData()));
    }
    QCOMPARE(text(doc.value), expected);
}

// The rows cover ids with dots, dashes and non-ASCII letters on both ends of a link, then the ways
// a link can be missing: wrong kind, no target or no source.
void TestFlowDoc::linkLookup_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("to a dotted id") << QByteArray("Start") << QByteArray("a.b") << "Start>a.b";
    QTest::newRow("to a dashed id") << QByteArray("Start") << QByteArray("F-1") << "Start>F-1";
    QTest::newRow("dashed source, non-ASCII target")
        << QByteArray("F-1") << QByteArray("节点") << "F-1>节点";
    QTest::newRow("dotted source") << QByteArray("S.x") << QByteArray("t") << "S.x>t";
    QTest::newRow("link of another kind") << QByteArray("F-1") << QByteArray("x") << "<none>";
    QTest::newRow("subflow of another kind") << QByteArray("N") << QByteArray("t") << "<none>";
    QTest::newRow("absent target") << QByteArray("Start") << QByteArray("a.c") << "<none>";
    QTest::newRow("absent source") << QByteArray("S.y") << QByteArray("t") << "<none>";
}

void TestFlowDoc::linkLookup()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, target);
    QFETCH(QString, expected);
    Doc doc(kLinks);
    JsonObject *flow = doc.flow();
    QVERIFY(flow);
    QCOMPARE(marker(flowLink(flow, source.constData(), target.constData())), expected);
    JsonObject *node = flowNode(flow, source.constData());
    // The same link reached from its source node. For an absent source the node is null, and
    // nodeLink must then give none as well.
    QCOMPARE(marker(nodeLink(node, target.constData())), expected);
    // nodeLinks returns the object that holds the links, so looking the target up in it directly
    // has to reach the same entry.
    if (expected != QLatin1String("<none>"))
        QVERIFY(jo_get_object(nodeLinks(node), target.constData())
                == nodeLink(node, target.constData()));
}

// As with the node edits, the input is the flow object itself. Each row has to hold for both the
// flow-level and the node-level functions.
void TestFlowDoc::linkEdits_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<int>("result"); // ensure: 1 for an entry, 0 for none; remove: its result
    QTest::addColumn<QByteArray>("expected");
    // A node without a subflow gets one at the end of its members, and the new link goes inside
    // it.
    QTest::newRow("subflow and entry created under a node")
        << QByteArray("{\"Start\":{\"action\":\"start\"},\"a\":{}}") << QByteArray("Start")
        << QByteArray("a.b") << false << 1
        << QByteArray("{\"Start\":{\"action\":\"start\",\"subflow\":{\"a.b\":{}}},\"a\":{}}");
    QTest::newRow("entry added beside others")
        << QByteArray("{\"F-1\":{\"subflow\":{\"F\":{\"x\":1}}}}") << QByteArray("F-1")
        << QByteArray("节点") << false << 1
        << QByteArray("{\"F-1\":{\"subflow\":{\"F\":{\"x\":1},\"节点\":{}}}}");
    QTest::newRow("existing entry kept")
        << QByteArray("{\"S\":{\"subflow\":{\"a.b\":{\"priority\":\"1\"}}}}") << QByteArray("S")
        << QByteArray("a.b") << false << 1
        << QByteArray("{\"S\":{\"subflow\":{\"a.b\":{\"priority\":\"1\"}}}}");
    // The number gives way to an object at the same position, before z.
    QTest::newRow("subflow of another kind replaced")
        << QByteArray("{\"S\":{\"subflow\":3,\"z\":1}}") << QByteArray("S") << QByteArray("t")
        << false << 1 << QByteArray("{\"S\":{\"subflow\":{\"t\":{}},\"z\":1}}");
    QTest::newRow("link of another kind replaced in its position")
        << QByteArray("{\"S\":{\"subflow\":{\"t\":1,\"u\":{}}}}") << QByteArray("S")
        << QByteArray("t") << false << 1 << QByteArray("{\"S\":{\"subflow\":{\"t\":{},\"u\":{}}}}");
    // A missing subflow is created but a missing source node is not: the result is none and the
    // flow stays as it was.
    QTest::newRow("missing source not created")
        << QByteArray("{\"S\":{}}") << QByteArray("S.x") << QByteArray("t") << false << 0
        << QByteArray("{\"S\":{}}");
    QTest::newRow("remove dotted target, subflow stays")
        << QByteArray("{\"Start\":{\"subflow\":{\"a.b\":{},\"a\":{\"b\":{}}}}}")
        << QByteArray("Start") << QByteArray("a.b") << true << 0
        << QByteArray("{\"Start\":{\"subflow\":{\"a\":{\"b\":{}}}}}");
    // The emptied subflow is not cleaned up with its last link; code reading a node has to accept
    // an empty one.
    QTest::newRow("remove last link keeps an empty subflow")
        << QByteArray("{\"F-1\":{\"subflow\":{\"节点\":{}}}}") << QByteArray("F-1")
        << QByteArray("节点") << true << 0 << QByteArray("{\"F-1\":{\"subflow\":{}}}");
    QTest::newRow("remove absent link") << QByteArray("{\"S\":{\"subflow\":{\"a\":{\"b\":{}}}}}")
                                        << QByteArray("S") << QByteArray("a.b") << true << -1
                                        << QByteArray("{\"S\":{\"subflow\":{\"a\":{\"b\":{}}}}}");
    // S holds x, which holds the link t, so splitting the source id at its dot would remove a link
    // that belongs to no node named S.x.
    QTest::newRow("remove from absent source")
        << QByteArray("{\"S\":{\"x\":{\"subflow\":{\"t\":{}}}}}") << QByteArray("S.x")
        << QByteArray("t") << true << -1 << QByteArray("{\"S\":{\"x\":{\"subflow\":{\"t\":{}}}}}");
}

void TestFlowDoc::linkEdits()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, target);
    QFETCH(bool, remove);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);
    // Once through the flow-level functions and once through the node-level ones.
    for (const bool byNode : {false, true}) {
        // Parsed anew in each pass, since the first pass has already changed its document.
        Doc doc(input);
        JsonObject *flow = doc.root();
        QVERIFY(flow);
        // Null when the source is absent; the node-level functions must then return none or -1,
        // matching what the flow-level ones do for an unknown source.
        JsonObject *node = flowNode(flow, source.constData());
        if (remove) {
            QCOMPARE(byNode ? removeNodeLink(node, target.constData())
                            : removeFlowLink(flow, source.constData(), target.constData()),
                     result);
        } else {
            JsonObject *entry = byNode
                                    ? ensureNodeLink(node, target.constData())
                                    : ensureFlowLink(flow, source.constData(), target.constData());
            QCOMPARE(entry != nullptr, result == 1);
            // Looked up again through the flow, which shows that an entry made from the node is
            // really attached to the document.
            QVERIFY(entry == flowLink(flow, source.constData(), target.constData()));
        }
        QCOMPARE(text(doc.value), expected);
    }
}

// Each function is called with each of its pointers null in turn while the others are valid.
// Lookups and ensures must give null, setters and removals -1, and the text taken beforehand must
// be unchanged at the end.
void TestFlowDoc::nullArguments()
{
    Doc doc("{\"flow\":{\"F1\":{\"subflow\":{\"F2\":{}}}}}");
    JsonObject *flow = doc.flow();
    JsonObject *node = flowNode(flow, "F1");
    QVERIFY(node);
    const QByteArray before = text(doc.value);

    QVERIFY(!flowSection(nullptr));
    QVERIFY(!ensureFlowSection(nullptr));
    QVERIFY(!documentLocked(nullptr));
    QCOMPARE(setDocumentLocked(nullptr, true), -1);

    QVERIFY(!flowNode(nullptr, "F1"));
    QVERIFY(!flowNode(flow, nullptr));
    uint32_t hint = 0;
    QVERIFY(!flowNodeNear(nullptr, "F1", &hint));
    QVERIFY(!flowNodeNear(flow, nullptr, &hint));
    QVERIFY(!ensureFlowNode(nullptr, "F1"));
    QVERIFY(!ensureFlowNode(flow, nullptr));
    QCOMPARE(removeFlowNode(nullptr, "F1"), -1);
    QCOMPARE(removeFlowNode(flow, nullptr), -1);

    QVERIFY(!nodeLinks(nullptr));
    QVERIFY(!nodeLink(nullptr, "F2"));
    QVERIFY(!nodeLink(node, nullptr));
    QVERIFY(!ensureNodeLink(nullptr, "F2"));
    QVERIFY(!ensureNodeLink(node, nullptr));
    QCOMPARE(removeNodeLink(nullptr, "F2"), -1);
    QCOMPARE(removeNodeLink(node, nullptr), -1);
    QVERIFY(!flowLink(nullptr, "F1", "F2"));
    QVERIFY(!flowLink(flow, nullptr, "F2"));
    QVERIFY(!flowLink(flow, "F1", nullptr));
    QVERIFY(!ensureFlowLink(nullptr, "F1", "F2"));
    QVERIFY(!ensureFlowLink(flow, nullptr, "F2"));
    QVERIFY(!ensureFlowLink(flow, "F1", nullptr));
    QCOMPARE(removeFlowLink(nullptr, "F1", "F2"), -1);
    QCOMPARE(removeFlowLink(flow, nullptr, "F2"), -1);
    QCOMPARE(removeFlowLink(flow, "F1", nullptr), -1);

    // No bytes at all count as text that is not JSON, whereas a null source function, tested
    // further down, counts as a failed source.
    const FlowLoad none = loadFlowDocument(nullptr, 0);
    QCOMPARE(none.error, FlowLoadError::NotJson);
    QVERIFY(!none.document);

    QCOMPARE(text(doc.value), before);
}

// Rows that load expect the updated document and not the input: version is 3 and lock is false in
// each of them. Rows that fail expect no document.
void TestFlowDoc::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Held as int because a column's type has to be known to Qt's meta-type system.
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("document");
    // A lock saved as true is cleared by loading and keeps its position; the missing version goes
    // to the end.
    QTest::newRow("object, brought up to date")
        << QByteArray("{\"flow\":{\"a.b\":{}},\"lock\":true}") << int(FlowLoadError::None)
        << QByteArray("{\"flow\":{\"a.b\":{}},\"lock\":false,\"version\":3}");
    // The three bytes of the mark are skipped, and a comma before a closing bracket or brace adds
    // no element.
    QTest::newRow("byte order mark and trailing comma")
        << QByteArray("\xEF\xBB\xBF{\"a\":[1,],}") << int(FlowLoadError::None)
        << QByteArray("{\"a\":[1],\"version\":3,\"lock\":false}");
    // Seven bytes of JSON, a zero byte and two braces make the length of 10; the text ends at the
    // zero byte, so the braces do no harm.
    QTest::newRow("text after a zero byte unseen")
        << QByteArray("{\"a\":1}\0{{", 10) << int(FlowLoadError::None)
        << QByteArray("{\"a\":1,\"version\":3,\"lock\":false}");
    // The length is 2, so the loader may not read on to a terminating zero: doing so would meet
    // the letters after the object.
    QTest::newRow("only the bytes within the length count")
        << QByteArray("{}garbage", 2) << int(FlowLoadError::None)
        << QByteArray("{\"version\":3,\"lock\":false}");
    QTest::newRow("empty") << QByteArray("") << int(FlowLoadError::NotJson) << QByteArray();
    QTest::newRow("cut short") << QByteArray("{\"a\": ") << int(FlowLoadError::NotJson)
                               << QByteArray();
    QTest::newRow("not JSON past the start")
        << QByteArray("{\"flow\":{\"a\":tru }}") << int(FlowLoadError::NotJson) << QByteArray();
    // The zero byte ends the text after the colon, which leaves an object cut short, even though
    // the 9 bytes go on to a closing brace.
    QTest::newRow("zero byte inside")
        << QByteArray("{\"a\":\0 1}", 9) << int(FlowLoadError::NotJson) << QByteArray();
    // Well-formed JSON with another kind of root has its own error, so a caller can tell it from
    // broken text.
    QTest::newRow("array") << QByteArray("[1,2]") << int(FlowLoadError::NotObject) << QByteArray();
    QTest::newRow("string") << QByteArray("\"flow\"") << int(FlowLoadError::NotObject)
                            << QByteArray();
}

void TestFlowDoc::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    QFETCH(QByteArray, document);
    const FlowLoad loaded = loadFlowDocument(bytes.constData(), size_t(bytes.size()));
    QCOMPARE(int(loaded.error), error);
    // A document comes back exactly when there is no error, so a caller may test either.
    QCOMPARE(loaded.document != nullptr, error == int(FlowLoadError::None));
    if (loaded.document)
        QCOMPARE(text(loaded.document), document);

    // The same load from a source, in pieces of any size.
    for (int piece : {1, 2, 5, 4096}) {
        // A fresh source for each size, since it remembers how far it got. With pieces of 1, the
        // byte order mark and each longer token are split across calls.
        Pieces source{bytes, piece};
        const FlowLoad p = loadFlowDocumentFrom(&nextPiece, &source, uint64_t(bytes.size()));
        QCOMPARE(int(p.error), error);
        // Where an error is found must not depend on how the bytes were cut into pieces.
        QCOMPARE(p.errorOffset, loaded.errorOffset);
        QCOMPARE(p.document != nullptr, loaded.document != nullptr);
        if (p.document)
            QCOMPARE(text(p.document), document);
        // The caller owns the loaded document. In the failing rows this passes a null pointer.
        jv_free(p.document);
    }
    jv_free(loaded.document);
}

// A source that fails is told apart from a text that is not JSON, wherever it fails, even after
// a whole document.
void TestFlowDoc::loadFromFailingSource()
{
    // The text is 22 bytes with a space at the end, so failing at 21 comes right after the closing
    // brace: the JSON is complete by then, and the load must still be reported as failed.
    const QByteArray bytes("{\"flow\":{\"Start\":{}}} ");
    for (int failAt : {0, 5, int(bytes.size()) - 1, int(bytes.size())}) {
        Pieces source{bytes, 3, failAt};
        const FlowLoad loaded = loadFlowDocumentFrom(&nextPiece, &source, 0);
        QCOMPARE(loaded.error, FlowLoadError::SourceFailed);
        QVERIFY(!loaded.document);
    }
    // Without a function to read from, the error is that of a failed source and not that of bad
    // JSON.
    const FlowLoad none = loadFlowDocumentFrom(nullptr, nullptr, 0);
    QCOMPARE(none.error, FlowLoadError::SourceFailed);
    QVERIFY(!none.document);
}

void TestFlowDoc::loadMessages_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("message");
    // An empty array compares equal to a null one, so this row accepts either a null or an empty
    // message for success.
    QTest::newRow("none") << int(FlowLoadError::None) << QByteArray();
    QTest::newRow("not JSON") << int(FlowLoadError::NotJson) << QByteArray("not valid JSON");
    QTest::newRow("not an object")
        << int(FlowLoadError::NotObject) << QByteArray("not a JSON object");
    // Only a lack of memory makes the update fail, so no input provokes it here.
    QTest::newRow("update failed")
        << int(FlowLoadError::UpdateFailed) << QByteArray("a load-time update failed");
    QTest::newRow("source failed")
        << int(FlowLoadError::SourceFailed) << QByteArray("reading failed");
}

void TestFlowDoc::loadMessages()
{
    QFETCH(int, error);
    QFETCH(QByteArray, message);
    // The int from the table is turned back into the enum value it was made from.
    QCOMPARE(QByteArray(flowLoadMessage(static_cast<FlowLoadError>(error))), message);
}

// Builds a new document the way the two calls combine: the defaults add the global section, the
// update then appends version and lock. Swapping the calls would change the member order and so
// the text.
void TestFlowDoc::newDocument()
{
    JsonValue *doc = jv_init_object();
    QCOMPARE(applyNewDocumentDefaults(jv_object(doc)), 0);
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    // The exact text also pins the format: four spaces of indentation and slashes written with a
    // backslash. The settings are strings, even those that look like numbers, while version is a
    // real number.
    QCOMPARE(text(doc, true),
             QByteArray("{\n"
                        "    \"global\": {\n"
                        "        \"ttsurl\": \"http:\\/\\/127.0.0.1:9989\\/tts\",\n"
                        "        \"interrupt\": \"0\",\n"
                        "        \"vad_mode\": \"0\",\n"
                        "        \"vad_filter\": \"0.2\",\n"
                        "        \"asrproxy_addr\": \"127.0.0.1:9988\",\n"
                        "        \"vad_min_active_time_ms\": \"120\",\n"
                        "        \"vad_max_end_silence_time_ms\": \"800\",\n"
                        "        \"wait_speech_timeout_ms\": \"3000\",\n"
                        "        \"max_speech_time_ms\": \"15000\"\n"
                        "    },\n"
                        "    \"version\": 3,\n"
                        "    \"lock\": false\n"
                        "}"));
    jv_free(doc);
}

// The update may add or replace version and lock, but members already there must keep their
// places.
void TestFlowDoc::updateKeepsPositions_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("appended when missing")
        << QByteArray("{\"flow\":{}}") << QByteArray("{\"flow\":{},\"version\":3,\"lock\":false}");
    // Both members exist with other values, one of them of another kind, and are overwritten where
    // they stand, so a stays between them.
    QTest::newRow("replaced in place, any kind")
        << QByteArray("{\"lock\":true,\"a\":1,\"version\":\"2\"}")
        << QByteArray("{\"lock\":false,\"a\":1,\"version\":3}");
    QTest::newRow("version object replaced") << QByteArray("{\"version\":{\"x\":1},\"lock\":null}")
                                             << QByteArray("{\"version\":3,\"lock\":false}");
    QTest::newRow("unknown keys preserved")
        << QByteArray("{\"zz\":[L5],\"global\":{\"ttsurl\":\"u\"}}")
        << QByteArray("{\"zz\":[L5],\"global\":{\"ttsurl\":\"u\"},\"version\":3,\"lock\":false}");
}

void TestFlowDoc::updateKeepsPositions()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    JsonValue *doc = jv_parse(input.constData());
    QVERIFY(doc);
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    // This covers additions as well as replacements, so the same table serves both.
    QCOMPARE(text(doc), expected);
    // A second update changes nothing more.
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    QCOMPARE(text(doc), expected);
    jv_free(doc);
}

// The update turns an object of categories, each holding ids with lists of rules, into one flat
// array of entries with name, id and rule. Each expected text also ends up with version 3 and lock
// false, since the same call sets those.
void TestFlowDoc::classify_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // One entry is made per id and not per category: A类 with the ids 1 and 2 gives two entries of
    // the same name, the second with an empty rule list.
    QTest::newRow("one category two ids")
        << QByteArray("{\"classify\":{\"A类\":{\"1\":[{\"variable\":\"rounds\",\"compare\":\">\","
                      "\"value\":3}],\"2\":[]}}}")
        << QByteArray("{\"classify\":[{\"name\":\"A类\",\"id\":\"1\",\"rule\":[{\"variable\":"
                      "\"rounds\",\"compare\":\">\",\"value\":3}]},{\"name\":\"A类\",\"id\":\"2\","
                      "\"rule\":[]}],\"version\":3,\"lock\":false}");
    // Rules are rebuilt from the three known members in a fixed order, so the order in the input
    // is lost and extra is not carried over.
    QTest::newRow("members reordered, extra rule members dropped")
        << QByteArray("{\"classify\":{\"B\":{\"7\":[{\"value\":1.5,\"extra\":1,\"compare\":\"=\","
                      "\"variable\":\"v\"}]}}}")
        << QByteArray("{\"classify\":[{\"name\":\"B\",\"id\":\"7\",\"rule\":[{\"variable\":\"v\","
                      "\"compare\":\"=\",\"value\":1.5}]}],\"version\":3,\"lock\":false}");
    // A variable that is a number is left out, and a value that is text becomes 0 instead of 9.
    // Even an empty rule yields a value of 0.
    QTest::newRow("missing or mistyped rule members")
        << QByteArray("{\"classify\":{\"C\":{\"1\":[{\"variable\":5,\"value\":\"9\"},{}]}}}")
        << QByteArray("{\"classify\":[{\"name\":\"C\",\"id\":\"1\",\"rule\":[{\"value\":0},"
                      "{\"value\":0}]}],\"version\":3,\"lock\":false}");
    // Of the three items only the object is kept, so the rule list shrinks to one.
    QTest::newRow("non-object rule items skipped")
        << QByteArray("{\"classify\":{\"C\":{\"1\":[3,\"x\",{\"compare\":\"<\"}]}}}")
        << QByteArray("{\"classify\":[{\"name\":\"C\",\"id\":\"1\",\"rule\":[{\"compare\":\"<\","
                      "\"value\":0}]}],\"version\":3,\"lock\":false}");
    // X is a number and holds no ids, so it yields no entry. The id under Y does yield one, with
    // an empty list because its rules are not an array.
    QTest::newRow("category not an object contributes nothing")
        << QByteArray("{\"classify\":{\"X\":5,\"Y\":{\"2\":{}}}}")
        << QByteArray("{\"classify\":[{\"name\":\"Y\",\"id\":\"2\",\"rule\":[]}],\"version\":3,"
                      "\"lock\":false}");
    QTest::newRow("empty object becomes empty array")
        << QByteArray("{\"classify\":{}}")
        << QByteArray("{\"classify\":[],\"version\":3,\"lock\":false}");
    // The array takes the object's place between a and version, version is replaced where it
    // stands, and only lock is appended.
    QTest::newRow("keeps its position")
        << QByteArray("{\"a\":1,\"classify\":{\"N\":{\"i\":[]}},\"version\":2,\"z\":0}")
        << QByteArray("{\"a\":1,\"classify\":[{\"name\":\"N\",\"id\":\"i\",\"rule\":[]}],"
                      "\"version\":3,\"z\":0,\"lock\":false}");
    // An array is taken to have the flat form already and is not checked further, so even an entry
    // without id or rule stays. This is what lets the update run again on its own result.
    QTest::newRow("array left alone")
        << QByteArray("{\"classify\":[{\"name\":\"A\",\"x\":1}]}")
        << QByteArray("{\"classify\":[{\"name\":\"A\",\"x\":1}],\"version\":3,\"lock\":false}");
    QTest::newRow("other kinds left alone")
        << QByteArray("{\"classify\":\"old\"}")
        << QByteArray("{\"classify\":\"old\",\"version\":3,\"lock\":false}");
}

// Goes through updateLoadedDocument, which is how the conversion is reached from here.
void TestFlowDoc::classify()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    JsonValue *doc = jv_parse(input.constData());
    QVERIFY(doc);
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    QCOMPARE(text(doc), expected);
    jv_free(doc);
}

// Both functions report a missing root with -1; a document whose root is not an object reaches
// them in that form through jv_object.
void TestFlowDoc::nullRoot()
{
    QCOMPARE(applyNewDocumentDefaults(nullptr), -1);
    QCOMPARE(updateLoadedDocument(nullptr), -1);
}

// A document counts as a script when its root has at least one of the sections tested in the first
// four rows.
void TestFlowDoc::scriptSections_data()
{
    QTest::addColumn<QByteArray>("json"); // empty: a null root
    QTest::addColumn<bool>("script");
    QTest::newRow("flow") << QByteArray(R"({"flow": {}})") << true;
    QTest::newRow("kb") << QByteArray(R"({"kb": {}})") << true;
    QTest::newRow("prompt") << QByteArray(R"({"prompt": {}})") << true;
    // The presence of the name is enough; the value may even be null.
    QTest::newRow("global of another kind") << QByteArray(R"({"global": null})") << true;
    // What the load adds to every file, or what another program's file may have, is not enough.
    QTest::newRow("version, lock and classify only")
        << QByteArray(R"({"version": 3, "lock": false, "classify": []})") << false;
    QTest::newRow("a package file") << QByteArray(R"({"name": "demo", "version": "1.0"})") << false;
    // Only members of the root count, so a section name deeper down makes no script.
    QTest::newRow("nested flow does not count") << QByteArray(R"({"a": {"flow": {}}})") << false;
    QTest::newRow("empty object") << QByteArray("{}") << false;
    QTest::newRow("null root") << QByteArray() << false;
}

void TestFlowDoc::scriptSections()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, script);
    JsonValue *doc = json.isEmpty() ? nullptr : jv_parse(json.constData());
    // Without this check, a row whose JSON failed to parse would be tested as a null root and
    // could pass for the wrong reason.
    QVERIFY(json.isEmpty() || doc);
    QCOMPARE(hasScriptSection(jv_object(doc)), script);
    jv_free(doc);
}

// No application object is created for these tests; the moc include below supplies the meta-object
// code of the class declared in this .cpp file.
QTEST_APPLESS_MAIN(TestFlowDoc)
#include "tst_flowdoc.moc"
