/*
 * Checks that edits made straight on a document can be taken back and repeated to the exact byte.
 * A tracker remembers the state it last saw: reset takes it, the edit changes the tree behind its
 * back, commit returns the difference as a delta, and apply writes that delta back or forward.
 * Deltas must be applied in the order of an undo stack, each to the state it was taken from. Since
 * states are compared as text, the order of members counts as much as their values. Swapping,
 * indexing and content hashing of members are tested on their own as well.
 */
#include "model/documentdelta.h"
#include "model/json.h"
#include "model/jsonedit.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

// The serializer takes a value, so the object is first led back to the value that holds it. A
// failed write gives a text that no expected state equals, so the comparison fails.
QByteArray text(const JsonObject *obj)
{
    char *t = jv_serialize(jo_wrapping_value(obj));
    QByteArray out = t ? QByteArray(t) : QByteArray("WRITE FAILED");
    jv_free_text(t);
    return out;
}

// Owns the parsed tree for the length of a test. The pointers from root() and flow() are borrowed,
// and flow() looks its member up on each call because an edit may replace it.
struct Doc
{
    explicit Doc(const char *json) : value(jv_parse(json)) {}
    ~Doc() { jv_free(value); }
    JsonObject *root() const { return jv_object(value); }
    JsonObject *flow() const { return jo_get_object(root(), "flow"); }
    JsonValue *value;
};

using Edit = std::function<void(JsonObject *root)>;

void setNode(JsonObject *root, const char *id, const char *json)
{
    JsonValue *v = jv_parse(json);
    // On success the tree takes over the value; on failure it is still owned here and has to be
    // freed.
    if (jo_set_value(jo_get_object(root, "flow"), id, v) != 0)
        jv_free(v);
}

} // namespace

// Lets the edit function travel in a test column. The macro has to stand at global scope, hence
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class TestDocumentDelta : public QObject
{
    Q_OBJECT

private slots:
    void swapAndIndex();
    void contentHash();
    void undoRedo_data();
    void undoRedo();
    void nothingChanged();
    void randomEdits();
    void costKeepsOnlyTouchedMembers();
};

void TestDocumentDelta::swapAndIndex()
{
    Doc d(R"({"a":1,"b":2,"c":3})");
    QCOMPARE(jo_index_of(d.root(), "c"), 2);
    QCOMPARE(jo_index_of(d.root(), "x"), -1);
    QCOMPARE(jo_index_of(nullptr, "a"), -1);
    QCOMPARE(jo_index_of(d.root(), nullptr), -1);
    // Positions 0 and 2 change places and b stays in the middle.
    QCOMPARE(jo_swap_members(d.root(), 0, 2), 0);
    QCOMPARE(text(d.root()), QByteArray(R"({"c":3,"b":2,"a":1})"));
    // Lookup by name must follow the member to its new position.
    QCOMPARE(jo_get_number(d.root(), "a"), 1.0);
    // Index 3 is one past the end of three members. The call is refused, and the text below shows
    // that nothing moved.
    QCOMPARE(jo_swap_members(d.root(), 0, 3), -1);
    QCOMPARE(jo_swap_members(nullptr, 0, 0), -1);
    QCOMPARE(text(d.root()), QByteArray(R"({"c":3,"b":2,"a":1})"));
}

void TestDocumentDelta::contentHash()
{
    Doc parsed(R"({"a":[1,"x",{"b":true}],"c":null})");
    // Builds piece by piece what the parser made from text; both must hash alike, so a hash
    // depends on content and not on how a tree came about.
    JsonValue *built = jv_init_object();
    JsonValue *arr = jv_init_array();
    ja_append_value(jv_array(arr), jv_init_number(1));
    ja_append_string(jv_array(arr), "x");
    JsonValue *inner = jv_init_object();
    jo_set_boolean(jv_object(inner), "b", 1);
    ja_append_value(jv_array(arr), inner);
    jo_set_value(jv_object(built), "a", arr);
    jo_set_value(jv_object(built), "c", jv_parse("null"));
    QCOMPARE(jv_content_hash(built), jv_content_hash(parsed.value));
    // inner now belongs to built but can still be written through this pointer. A change three
    // levels down has to reach the hash of the root.
    jo_set_boolean(jv_object(inner), "b", 0);
    QVERIFY(jv_content_hash(built) != jv_content_hash(parsed.value));
    // Frees the array and the inner object too, as they were handed over to this tree.
    jv_free(built);

    // The same members in another order count as a change, because the saved text differs.
    Doc order1(R"({"a":1,"b":2})");
    Doc order2(R"({"b":2,"a":1})");
    QVERIFY(jv_content_hash(order1.value) != jv_content_hash(order2.value));
    // Both trees have the names a and b and the number 1 in the same sequence, and differ only in
    // where the inner object closes. The hash must take in the nesting.
    Doc nested(R"({"a":{"b":1}})");
    Doc flat(R"({"a":{},"b":1})");
    QVERIFY(jv_content_hash(nested.value) != jv_content_hash(flat.value));
    QCOMPARE(jv_content_hash(nullptr), uint64_t(0));
}

void TestDocumentDelta::undoRedo_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<Edit>("edit");

    // Written without blanks, exactly as the serializer writes it, because undoRedo compares its
    // output with this text directly.
    const QByteArray doc = R"({"kb":{"c":[]},"flow":{"Start":{"action":"start"},)"
                           R"("F1":{"action":"hangup","subflow":{}},"F2":{"action":"return"},)"
                           R"("F3":{"action":"cti_acd","subflow":{"F1":{},"F2":{}}}},"version":3})";
    QTest::newRow("node added at the end")
        << doc << Edit([](JsonObject *r) { setNode(r, "F4", R"({"action":"hangup"})"); });
    // Start, F1, F2, F3 becomes F3, F1, F2. Putting Start back is not enough: the undo also has to
    // return F3 to the end.
    QTest::newRow("first node removed, the last moves into its place")
        << doc << Edit([](JsonObject *r) { jo_remove(jo_get_object(r, "flow"), "Start"); });
    // Removing F1 gives Start, F3, F2, removing Start gives F2, F3, and the addition gives F2, F3,
    // F9. The undo has to restore the original order from there in one go.
    QTest::newRow("two removed and one added") << doc << Edit([](JsonObject *r) {
        jo_remove(jo_get_object(r, "flow"), "F1");
        jo_remove(jo_get_object(r, "flow"), "Start");
        setNode(r, "F9", "{}");
    });
    QTest::newRow("link removed inside a node")
        << doc
        << Edit([](JsonObject *r) { jo_path_remove(jo_get_object(r, "flow"), "F3.subflow.F1"); });
    // F2 has no position yet, so the path call also creates the object around x, and undo must
    // remove both.
    QTest::newRow("position added to a node") << doc << Edit([](JsonObject *r) {
        jo_path_set_number(jo_get_object(r, "flow"), "F2.position.x", 10);
    });
    QTest::newRow("root member changed and one added") << doc << Edit([](JsonObject *r) {
        jo_set_value(r, "kb", jv_parse(R"({"c":[1]})"));
        jo_set_string(r, "synonym", "x");
    });
    // Here the root's own order changes: version moves into the place of kb, ahead of flow.
    QTest::newRow("root member before flow removed")
        << doc << Edit([](JsonObject *r) { jo_remove(r, "kb"); });
    // There is no flow to compare with before the edit, and undo has to end at "{}", without an
    // empty flow left behind.
    QTest::newRow("flow created in an empty document")
        << QByteArray("{}") << Edit([](JsonObject *r) {
               jo_set_value(r, "flow", jv_init_object());
               setNode(r, "Start", R"({"action":"start"})");
           });
    QTest::newRow("every node removed") << doc << Edit([](JsonObject *r) {
        JsonObject *flow = jo_get_object(r, "flow");
        // Takes the first member until none are left; a rising index would skip the members that
        // move into freed places.
        while (jo_count(flow) > 0)
            jo_remove(flow, jo_name_at(flow, 0));
    });
    // After the edit flow is no longer an object, so undo has to bring back the whole section and
    // its nodes.
    QTest::newRow("flow replaced by a text")
        << doc << Edit([](JsonObject *r) { jo_set_string(r, "flow", "gone"); });
}

void TestDocumentDelta::undoRedo()
{
    QFETCH(QByteArray, initial);
    QFETCH(Edit, edit);
    Doc d(initial.constData());
    DocumentTracker tracker;
    // Must come before the edit, or the first commit would merely take the edited state and return
    // an empty delta.
    tracker.reset(d.root());
    edit(d.root());
    const QByteArray after = text(d.root());
    const DocumentDelta delta = tracker.commit(d.root());
    QVERIFY(!delta.empty());
    QVERIFY(tracker.apply(d.root(), delta, false));
    QCOMPARE(text(d.root()), initial);
    // apply has to bring the tracker's remembered state along. Otherwise the next commit would
    // record the undo itself as a new change.
    QVERIFY(tracker.commit(d.root()).empty());
    QVERIFY(tracker.apply(d.root(), delta, true));
    QCOMPARE(text(d.root()), after);
    QVERIFY(tracker.commit(d.root()).empty());
}

void TestDocumentDelta::nothingChanged()
{
    Doc d(R"({"flow":{"F1":{"position":{"x":1}}}})");
    DocumentTracker tracker;
    QVERIFY(!tracker.started());
    QVERIFY(tracker.commit(d.root()).empty()); // the first commit only takes the state
    QVERIFY(tracker.started());
    // Rewriting a value with the same content is no change.
    jo_path_set_number(d.flow(), "F1.position.x", 1);
    QVERIFY(tracker.commit(d.root()).empty());
}

// Many random edits of nodes, links and root members, each committed: undoing every step gives
// each earlier state's bytes in turn, redoing gives the later ones.
void TestDocumentDelta::randomEdits()
{
    Doc d(R"({"kb":{},"flow":{"Start":{"action":"start"}},"global":{}})");
    DocumentTracker tracker;
    tracker.reset(d.root());
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    QRandomGenerator rng(20261231);
    // Holds one more entry than steps: states[i] is the text before steps[i], states[i + 1] the
    // text after it.
    QList<QByteArray> states{text(d.root())};
    std::vector<DocumentDelta> steps;
    int next = 1;
    for (int step = 0; step < 300; ++step) {
        JsonObject *flow = d.flow();
        // One to three edits go into a commit, so a delta can cover several changes, even to the
        // same node.
        const int ops = 1 + rng.bounded(3);
        for (int k = 0; k < ops; ++k) {
            const uint32_t count = jo_count(flow);
            // A copy, since the name inside the tree goes when the member is removed. The test of
            // count keeps an empty flow from being indexed.
            const QByteArray some = count ? QByteArray(jo_name_at(flow, rng.bounded(count))) : "";
            switch (rng.bounded(6)) {
            case 0:
                // The counter only rises, so an id is not used twice and this case adds a node
                // instead of replacing one.
                setNode(d.root(), QByteArray("F" + QByteArray::number(next++)).constData(),
                        R"({"action":"hangup"})");
                break;
            case 1:
                jo_remove(flow, some.constData());
                break;
            case 2:
                jo_path_set_number(jo_get_object(flow, some.constData()), "position.x",
                                   rng.bounded(1000));
                break;
            case 3: {
                const QByteArray other =
                    count ? QByteArray(jo_name_at(flow, rng.bounded(count))) : "";
                JsonObject *node = jo_get_object(flow, some.constData());
                if (node == nullptr)
                    break;
                JsonObject *sub = jo_get_object(node, "subflow");
                // The link section is made on demand and looked up again, then the link is
                // toggled: removed if present, added if not.
                if (sub == nullptr) {
                    jo_set_value(node, "subflow", jv_init_object());
                    sub = jo_get_object(node, "subflow");
                }
                if (jo_has(sub, other.constData())) {
                    jo_remove(sub, other.constData());
                } else if (JsonValue *link = jv_init_object();
                           jo_set_value(sub, other.constData(), link) != 0) {
                    jv_free(link);
                }
                break;
            }
            case 4:
                // Either turns kb from an object into a number or sets extra, which brings changes
                // of type and new root members into the mix.
                jo_set_number(d.root(), rng.bounded(2) ? "kb" : "extra", rng.bounded(50));
                break;
            case 5:
                if (rng.bounded(4) == 0)
                    jo_remove(d.root(), "extra");
                break;
            }
        }
        DocumentDelta delta = tracker.commit(d.root());
        // Edits can add up to nothing, for example setting kb to the number it already has.
        // Skipping those keeps steps and states aligned.
        if (delta.empty())
            continue;
        steps.push_back(std::move(delta));
        states.append(text(d.root()));
    }
    // Guards the test itself: if most steps came out empty, the loops below would prove little.
    QVERIFY2(steps.size() > 200, QByteArray::number(qulonglong(steps.size())).constData());
    // Counts from the size down and uses i - 1, because an unsigned index cannot go below zero to
    // end the loop.
    for (size_t i = steps.size(); i > 0; --i) {
        QVERIFY(tracker.apply(d.root(), steps[i - 1], false));
        QCOMPARE(text(d.root()), states.at(int(i - 1)));
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        QVERIFY(tracker.apply(d.root(), steps[i], true));
        QCOMPARE(text(d.root()), states.at(int(i + 1)));
    }
    // After the whole way back and forth the tracker still agrees with the document.
    QVERIFY(tracker.commit(d.root()).empty());
}

void TestDocumentDelta::costKeepsOnlyTouchedMembers()
{
    QByteArray json = R"({"flow":{)";
    for (int i = 0; i < 2000; ++i)
        json += (i ? "," : "") + QByteArray("\"F") + QByteArray::number(i)
                + R"(":{"action":"hangup","description":"a node with some text"})";
    json += "}}";
    Doc d(json.constData());
    DocumentTracker tracker;
    tracker.reset(d.root());
    jo_remove(d.flow(), "F5");
    const DocumentDelta delta = tracker.commit(d.root());
    // F1999 moves into the place of F5 but its content is unchanged, so it must not be stored as a
    // member.
    QCOMPARE(delta.flow.members.size(), size_t(1));
    QCOMPARE(delta.flow.orderBefore.size(), size_t(2)); // F5's place and the last place
    // The document is over 100,000 bytes of text. A cost below 1000 shows that the delta grows
    // with the edit, not with the document.
    QVERIFY(delta.cost() < 1000);
}

QTEST_APPLESS_MAIN(TestDocumentDelta)
#include "tst_documentdelta.moc"
