/*
 * Runs writes through a DocumentWriter over a parsed JSON document, takes the recorded edit with
 * takeEdit and applies it backwards and forwards with applyDocumentEdit, comparing the document's
 * text with the texts from before and after. The writes report their changes as they go, while the
 * edit reports the net changes, and a table of scripts pins both. Undo expects the state the edit
 * left and redo the state before it, so a series of edits has to be walked in order. Further tests
 * cover refused writes, the cost of an edit and random mixes of writes.
 */
#include "model/documentedit.h"
#include "model/json.h"

#include "docchanges.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Comparing text rather than values makes member order count, so an undo that brings a node back
// in another place fails. A null text from the serializer becomes a string that is not JSON and so
// matches no document's text.
QByteArray pretty(const JsonObject *obj)
{
    char *t = jv_serialize_pretty(jo_wrapping_value(obj));
    QByteArray out = t ? QByteArray(t) : QByteArray("WRITE FAILED");
    jv_free_text(t);
    return out;
}

// The same without indentation, for tests that show a text only to prove it unchanged.
QByteArray compact(const JsonObject *obj)
{
    char *t = jv_serialize(jo_wrapping_value(obj));
    QByteArray out = t ? QByteArray(t) : QByteArray("WRITE FAILED");
    jv_free_text(t);
    return out;
}

// Turns "flow/F2/subflow/F3" into the four segments flow, F2, subflow and F3, and "-" into an
// empty path, which addresses the root. A name holding '/' cannot be written this way.
DocPath pathOf(const QByteArray &text)
{
    DocPath path;
    if (text == "-")
        return path;
    for (const QByteArray &seg : text.split('/'))
        path.push_back(seg.toStdString());
    return path;
}

// Runs one line of a small edit script: "set PATH NAME JSON", "del PATH NAME", "ord PATH NAME
// [POSITION]" (removed keeping the order; where the caller expects it), "obj PATH", with
// PATH's segments separated by '/' and "-" for the root. Returns the write's result.
int run(DocumentWriter &w, const QByteArray &line, std::vector<DocChange> *changes)
{
    // Paths and names can hold no space, since the line is split there; the JSON of a set line
    // may, because it is cut from the line itself and not from the fields.
    const QList<QByteArray> f = line.split(' ');
    if (f.value(0) == "set") {
        // The three field lengths plus three spaces give the start of the JSON: for "set flow F9
        // {}" that is 3 + 4 + 2 + 3 = 12.
        const QByteArray json = line.mid(f[0].size() + f[1].size() + f[2].size() + 3);
        // JSON that does not parse arrives as a null value, which the write has to refuse with -1.
        // The parsed value is handed over here and not freed afterwards.
        return w.setValue(pathOf(f[1]), f[2].constData(), jv_parse(json.constData()), changes);
    }
    if (f.value(0) == "del")
        return w.remove(pathOf(f[1]), f[2].constData(), changes);
    // Without a fourth field the position passed is -1, for none given; "ord flow F1 1" passes 1.
    if (f.value(0) == "ord")
        return w.removeKeepingOrder(pathOf(f[1]), f[2].constData(), changes,
                                    f.size() > 3 ? f[3].toLongLong() : -1);
    // The returned pointer is mapped to the 0 and -1 that the other writes give.
    if (f.value(0) == "obj")
        return w.ensureObject(pathOf(f[1]), changes) ? 0 : -1;
    // Differs from the 0 and -1 the tests expect, so a misspelt command fails the test instead of
    // passing for a refused write.
    return -2;
}

// Puts the changes on one line to compare with the table: '+' for added, '-' for removed, '~' for
// changed, then section/name. A root member has an empty section, as in "~/lock".
QString describe(const std::vector<DocChange> &changes)
{
    return describeChanges(changes).join(QLatin1Char(' '));
}

// Owns the parsed document and frees it at scope exit, also when a failing check returns early.
// Copying is off because two owners would free the same value.
struct Doc
{
    explicit Doc(const char *json) : value(jv_parse(json)) {}
    ~Doc() { jv_free(value); }
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;
    JsonObject *root() const { return jv_object(value); }
    JsonValue *value;
};

// Member order matters to the scripts below: in flow, Start, F1, F2 and F3 sit at positions 0 to
// 3, and in prompt p1 sits at 0.
const char kStart[] =
    R"({"version":3,"flow":{"Start":{"action":"start","position":{"x":1,"y":2}},)"
    R"("F1":{"action":"hangup","subflow":{}},"F2":{"action":"acd"},"F3":{"action":"transfer"}},)"
    R"("kb":{"1":{"name":"a","prompt":["p1"]}},"prompt":{"p1":{"keyword":["x"]},"p2":{}},)"
    R"("global":{"ttsurl":"u"},"lock":false})";

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without the
// suffix then runs once for each row.
class TestDocumentEdit : public QObject
{
    Q_OBJECT

private slots:
    void undoRedoExact_data();
    void undoRedoExact();
    void failedWritesLeaveNoTrace_data();
    void failedWritesLeaveNoTrace();
    void costFollowsTheChange();
    void randomEdits();
};

// The last column counts the edit's parts. In these rows a second part appears when a script
// replaces or creates a whole section and also writes to a unit inside that section.
void TestDocumentEdit::undoRedoExact_data()
{
    QTest::addColumn<QByteArrayList>("script");
    QTest::addColumn<QString>("writes");   // the changes the writes reported, in order
    QTest::addColumn<QString>("forward");  // the edit's changes seen forwards
    QTest::addColumn<QString>("backward"); // and backwards
    QTest::addColumn<int>("parts");

    // The third write goes one level deeper, into position, yet is still reported as a change of
    // the node; the edit folds all three into one.
    QTest::newRow("a node moved, many times")
        << QByteArrayList{"set flow/Start position {\"x\":5,\"y\":2}",
                          "set flow/Start position {\"x\":6,\"y\":3}",
                          "set flow/Start/position x 7"}
        << "~flow/Start ~flow/Start ~flow/Start"
        << "~flow/Start"
        << "~flow/Start" << 1;
    // The order goes from Start, F1, F2, F3 to Start, F3, F2, so undo must also send F3 back to
    // the end.
    QTest::newRow("a node removed from the middle: the last moves into its place")
        << QByteArrayList{"del flow F1"} << "-flow/F1"
        << "-flow/F1"
        << "+flow/F1" << 1;
    // After the first removal the order is Start, F3, F2, after the second F2, F3, and F9 then
    // goes to the end. Undo has to unwind both moves to restore the first order.
    QTest::newRow("two nodes removed, then one added")
        << QByteArrayList{"del flow F1", "del flow Start", "set flow F9 {\"action\":\"play\"}"}
        << "-flow/F1 -flow/Start +flow/F9"
        << "-flow/F1 -flow/Start +flow/F9"
        << "+flow/F1 +flow/Start -flow/F9" << 1;
    // The addition and the removal cancel out, so the edit reports no change in either direction
    // although it still holds one part.
    QTest::newRow("a node added, changed and removed again")
        << QByteArrayList{"set flow F9 {}", "set flow/F9 action \"play\"", "del flow F9"}
        << "+flow/F9 ~flow/F9 -flow/F9"
        << ""
        << "" << 1;
    // A removal and an addition under one id fold into a change. The new F2 stands last, while
    // undo must return the old one to position 2.
    QTest::newRow("a node removed and one of the same id added")
        << QByteArrayList{"del flow F2", "set flow F2 {\"action\":\"play\"}"} << "-flow/F2 +flow/F2"
        << "~flow/F2"
        << "~flow/F2" << 1;
    // Two objects are made, subflow and then F3 inside it, hence two reports for the one node.
    QTest::newRow("a link made where the node has no subflow yet")
        << QByteArrayList{"obj flow/F2/subflow/F3"} << "~flow/F2 ~flow/F2"
        << "~flow/F2"
        << "~flow/F2" << 1;
    // Making F7 is the addition; making its subflow and the link inside it are two further changes
    // of a node that exists by then.
    QTest::newRow("a new node made through the path of its link")
        << QByteArrayList{"obj flow/F7/subflow/F1"} << "+flow/F7 ~flow/F7 ~flow/F7"
        << "+flow/F7"
        << "-flow/F7" << 1;
    QTest::newRow("a prompt and a class edited, a setting changed")
        << QByteArrayList{"set prompt/p1 keyword [\"y\",\"z\"]", "set kb/1 name \"b\"",
                          "set global ttsurl \"v\""}
        << "~prompt/p1 ~kb/1 ~/global"
        << "~prompt/p1 ~kb/1 ~/global"
        << "~prompt/p1 ~kb/1 ~/global" << 1;
    QTest::newRow("a root member removed and one added")
        << QByteArrayList{"del - version", "set - extra [1,2]"} << "-/version +/extra"
        << "-/version +/extra"
        << "+/version -/extra" << 1;
    // The node change belongs to the old flow object, so undo has to put that object back first
    // and only then restore the node; the backward list is therefore reversed.
    QTest::newRow("the whole flow replaced after a node moved: two parts")
        << QByteArrayList{"set flow/F1 position {\"x\":1}", "set - flow {\"Start\":{}}"}
        << "~flow/F1 ~/flow"
        << "~flow/F1 ~/flow"
        << "~/flow ~flow/F1" << 2;
    QTest::newRow("a node moved after the whole flow was replaced: two parts")
        << QByteArrayList{"set - flow {\"Start\":{},\"F1\":{}}", "set flow/F1 position {\"x\":1}"}
        << "~/flow ~flow/F1"
        << "~/flow ~flow/F1"
        << "~flow/F1 ~/flow" << 2;
    // Writing below a missing section creates the section, then the entry, then the value.
    // Together with the earlier removal, the section counts as changed.
    QTest::newRow("a section made where none was, then filled: two parts")
        << QByteArrayList{"del - kb", "set kb/2 name \"n\""} << "-/kb +/kb +kb/2 ~kb/2"
        << "~/kb +kb/2"
        << "-kb/2 ~/kb" << 2;
    // Two reports for the section: first it becomes 5, then an object takes the place of the
    // number so that p3 can go inside.
    QTest::newRow("a section of another kind replaced by an object")
        << QByteArrayList{"set - prompt 5", "obj prompt/p3"} << "~/prompt ~/prompt +prompt/p3"
        << "~/prompt +prompt/p3"
        << "-prompt/p3 ~/prompt" << 2;
    QTest::newRow("a node removed keeping the order of the others")
        << QByteArrayList{"ord flow F1"} << "-flow/F1"
        << "-flow/F1"
        << "+flow/F1" << 1;
    // The order goes F1, F2, F3, then F1, F3, then F1 alone, then F1, F4, so undo has to reverse
    // two kinds of removal in one part.
    QTest::newRow("removals in order and by moving the last, mixed")
        << QByteArrayList{"ord flow Start", "del flow F2", "ord flow F3", "set flow F4 {}"}
        << "-flow/Start -flow/F2 -flow/F3 +flow/F4"
        << "-flow/Start -flow/F2 -flow/F3 +flow/F4"
        << "+flow/Start +flow/F2 +flow/F3 -flow/F4" << 1;
    QTest::newRow("removed in order at the position given")
        << QByteArrayList{"ord flow F1 1"} << "-flow/F1"
        << "-flow/F1"
        << "+flow/F1" << 1;
    // Position 0 holds Start, but F1 must be the one removed: the position is a hint and the name
    // rules.
    QTest::newRow("a position holding another member: the name decides")
        << QByteArrayList{"ord flow F1 0"} << "-flow/F1"
        << "-flow/F1"
        << "+flow/F1" << 1;
    QTest::newRow("a position past the end: the name decides")
        << QByteArrayList{"ord flow F3 9"} << "-flow/F3"
        << "-flow/F3"
        << "+flow/F3" << 1;
    QTest::newRow("removed in order, then one of the same id added: the new one stays")
        << QByteArrayList{"ord flow F2 2", "set flow F2 {\"action\":\"play\"}"}
        << "-flow/F2 +flow/F2"
        << "~flow/F2"
        << "~flow/F2" << 1;
    QTest::newRow("removed in order, then made again through a link's path")
        << QByteArrayList{"ord prompt p1 0", "obj prompt/p1/extra"}
        << "-prompt/p1 +prompt/p1 ~prompt/p1"
        << "~prompt/p1"
        << "~prompt/p1" << 1;
    // The value ends as it began and is still reported as changed; only an addition followed by a
    // removal cancels out.
    QTest::newRow("the lock set and cleared")
        << QByteArrayList{"set - lock true", "set - lock false"} << "~/lock ~/lock"
        << "~/lock"
        << "~/lock" << 1;
}

void TestDocumentEdit::undoRedoExact()
{
    QFETCH(QByteArrayList, script);
    QFETCH(QString, writes);
    QFETCH(QString, forward);
    QFETCH(QString, backward);
    QFETCH(int, parts);

    Doc d(kStart);
    QVERIFY(d.root() != nullptr);
    const QByteArray before = pretty(d.root());
    // Declared after the document, so it is destroyed before the document it writes to.
    DocumentWriter w(d.root());
    QVERIFY(!w.editOpen());
    std::vector<DocChange> changes;
    for (const QByteArray &line : qAsConst(script))
        QCOMPARE(run(w, line, &changes), 0);
    QCOMPARE(describe(changes), writes);
    QVERIFY(w.editOpen());
    const QByteArray after = pretty(d.root());
    // Taking the edit closes it, which is why the text after the writes and the open state are
    // checked before this.
    const DocumentEdit edit = w.takeEdit();
    QVERIFY(!w.editOpen());
    QCOMPARE(int(edit.parts.size()), parts);
    QCOMPARE(describe(edit.changes(true)), forward);
    QCOMPARE(describe(edit.changes(false)), backward);

    // Two rounds show that applying an edit does not use it up and that each direction leaves
    // exactly the text the other starts from.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(applyDocumentEdit(d.root(), edit, false));
        QCOMPARE(pretty(d.root()), before);
        QVERIFY(applyDocumentEdit(d.root(), edit, true));
        QCOMPARE(pretty(d.root()), after);
    }
    // Nothing written since: the next edit is empty.
    QVERIFY(w.takeEdit().empty());
}

// Each line must return -1, report nothing and leave both the document and the edit empty of
// changes; removals in particular must not create the missing objects on their path.
void TestDocumentEdit::failedWritesLeaveNoTrace_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("removing a member that is not there") << QByteArray("del flow F8");
    QTest::newRow("removing below a missing object") << QByteArray("del flow/F8 action");
    QTest::newRow("removing below a member that is no object") << QByteArray("del version x");
    QTest::newRow("a value that does not read") << QByteArray("set flow F1 {");
}

void TestDocumentEdit::failedWritesLeaveNoTrace()
{
    QFETCH(QByteArray, line);
    Doc d(kStart);
    const QByteArray before = compact(d.root());
    DocumentWriter w(d.root());
    std::vector<DocChange> changes;
    QCOMPARE(run(w, line, &changes), -1);
    QVERIFY(changes.empty());
    QCOMPARE(compact(d.root()), before);
    QVERIFY(w.takeEdit().empty());

    // A writer without a document must refuse each kind of write instead of following a null root.
    // The last check does the same for applying an edit, even an empty one.
    DocumentWriter none;
    QCOMPARE(none.setValue({}, "a", jv_init_number(1), nullptr), -1);
    QCOMPARE(none.remove({}, "a", nullptr), -1);
    QVERIFY(none.ensureObject({"a"}, nullptr) == nullptr);
    QVERIFY(!applyDocumentEdit(nullptr, DocumentEdit(), true));
}

// An edit keeps what it touched: a node's move in a flow of thousands of nodes costs about as
// much as the node's own text, and a prompt edit does not keep the whole pool.
void TestDocumentEdit::costFollowsTheChange()
{
    JsonValue *doc = jv_init_object();
    JsonObject *root = jv_object(doc);
    JsonObject *flow = jv_object(jv_init_object());
    JsonObject *pool = jv_object(jv_init_object());
    // The two sections are attached first and filled through the same pointers afterwards; the one
    // jv_free at the end is for the whole tree.
    QCOMPARE(jo_set_value(root, "flow", jo_wrapping_value(flow)), 0);
    QCOMPARE(jo_set_value(root, "prompt", jo_wrapping_value(pool)), 0);
    for (int i = 0; i < 5000; ++i) {
        const QByteArray id = "F" + QByteArray::number(i);
        JsonValue *node = jv_parse(R"({"action":"play","position":{"x":1,"y":2},"description":)"
                                   R"("a fairly long description of the node"})");
        QCOMPARE(jo_set_value(flow, id.constData(), node), 0);
        QCOMPARE(jo_set_value(pool, id.constData(), jv_parse(R"({"keyword":["k"]})")), 0);
    }
    DocumentWriter w(root);
    // A node's text is 96 characters, so keeping a copy for each of the 100 moves would take about
    // 9600 and keeping the whole flow about 480,000. Both are far over the limit of 2048 checked
    // below.
    for (int step = 0; step < 100; ++step)
        QCOMPARE(w.setValue({"flow", "F2500"}, "position", jv_parse(R"({"x":3,"y":4})"), nullptr),
                 0);
    QCOMPARE(w.setValue({"prompt", "F7"}, "keyword", jv_parse(R"(["a","b"])"), nullptr), 0);
    const DocumentEdit edit = w.takeEdit();
    QVERIFY2(edit.cost() < 2048, QByteArray::number(qulonglong(edit.cost())).constData());
    jv_free(doc);
}

// Random sequences of writes over a small document: undo gives the bytes before, redo the bytes
// after, whatever the mix of moves, additions, removals and replacements of whole sections.
void TestDocumentEdit::randomEdits()
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    QRandomGenerator rng(20270103);
    const char *sections[] = {"flow", "kb", "prompt", "global", "extra"};
    const char *names[] = {"Start", "F1", "F2", "F3", "F9", "p1", "1"};
    for (int round = 0; round < 300; ++round) {
        Doc d(kStart);
        DocumentWriter w(d.root());
        // states[s] is the text before edit s and states[s + 1] the text after it, so there is one
        // state more than there are edits.
        std::vector<QByteArray> states{pretty(d.root())};
        std::vector<DocumentEdit> edits;
        const int steps = 1 + int(rng.bounded(4));
        for (int s = 0; s < steps; ++s) {
            const int writes = 1 + int(rng.bounded(5));
            for (int k = 0; k < writes; ++k) {
                const char *sec = sections[rng.bounded(5)];
                const char *name = names[rng.bounded(7)];
                const QByteArray number = QByteArray::number(rng.bounded(100));
                switch (rng.bounded(7)) {
                case 0:
                    // Results are ignored on purpose, here and in the other cases: the name may be
                    // absent or its parent missing. If all writes of a step fail, the edit taken
                    // must still apply and change nothing.
                    w.remove({sec}, name, nullptr);
                    break;
                case 6:
                    w.removeKeepingOrder({sec}, name, nullptr);
                    break;
                case 1:
                    w.setValue({sec}, name, jv_parse(("{\"v\":" + number + "}").constData()),
                               nullptr);
                    break;
                case 2:
                    w.setValue({sec, name}, "position", jv_parse(("[" + number + "]").constData()),
                               nullptr);
                    break;
                case 3:
                    w.remove({}, sec, nullptr);
                    break;
                case 4:
                    // Start becomes a number here, so later writes below it meet a member that is
                    // not an object.
                    w.setValue({}, sec, jv_parse(("{\"Start\":" + number + "}").constData()),
                               nullptr);
                    break;
                default:
                    w.ensureObject({sec, name, "subflow", "F1"}, nullptr);
                    break;
                }
            }
            edits.push_back(w.takeEdit());
            states.push_back(pretty(d.root()));
        }
        // Newest first, since each edit can only be undone from the state it left. The test comes
        // before the decrement because s is unsigned: three edits give 2, 1, 0.
        for (size_t s = edits.size(); s-- > 0;) {
            QVERIFY(applyDocumentEdit(d.root(), edits[s], false));
            QCOMPARE(pretty(d.root()), states[s]);
        }
        for (size_t s = 0; s < edits.size(); ++s) {
            QVERIFY(applyDocumentEdit(d.root(), edits[s], true));
            QCOMPARE(pretty(d.root()), states[s + 1]);
        }
    }
}

// Runs the tests without creating an application object. The moc include that follows is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestDocumentEdit)
#include "tst_documentedit.moc"
