/*
 * Feeds pairs of small JSON scripts through the comparison and checks the outcome word for word.
 * Each fixture is parsed, turned into facts, and the two sets of facts are diffed; the changes are
 * then rendered as text or JSON. Table-driven tests get their rows from the matching _data() slot,
 * which Qt Test runs first, and share no state between rows. Other slots check the order of ids,
 * the equality of JSON values and the summary of marks per node, link or setting. The changes
 * borrow from the facts, so the facts have to outlive them.
 */
#include "diff/comparemarks.h"
#include "diff/scriptdiff.h"
#include "diff/scriptfacts.h"
#include "model/json.h"

#include <QtTest>

#include <memory>

namespace {

// Owns one parsed tree and frees it with jv_free. The deleter is a plain function pointer, so it
// has to be given in the initializer; a unique_ptr of this type cannot be default-constructed.
struct Doc
{
    std::unique_ptr<JsonValue, void (*)(JsonValue *)> value{nullptr, &jv_free};
    // Borrowed from the tree, so the pointer is good only while this Doc lives. A null result is
    // how diffText() recognises a fixture it cannot use.
    JsonObject *root() const { return jv_object(value.get()); }
};

Doc parse(const QByteArray &text)
{
    Doc d;
    d.value.reset(jv_parse(text.constData()));
    return d;
}

// Runs the whole path from two texts to the rendered changes. The documents are declared before
// the facts, so they are destroyed after them.
QByteArray diffText(const QByteArray &a, const QByteArray &b, bool positions)
{
    const Doc da = parse(a);
    const Doc db = parse(b);
    // The message stands in for the diff so that a broken fixture fails the comparison visibly. An
    // empty result would pass in the rows that expect no changes.
    if (!da.root() || !db.root())
        return "unreadable fixture";
    const scriptfacts::Facts fa = scriptfacts::collectFacts(da.root());
    const scriptfacts::Facts fb = scriptfacts::collectFacts(db.root());
    scriptdiff::Options options;
    options.positions = positions;
    // The changes are a temporary, rendered within the same expression while both sets of facts
    // are still alive.
    const std::string text = scriptdiff::changesText(scriptdiff::diffFacts(fa, fb, options));
    return QByteArray::fromStdString(text);
}

} // namespace

class TestScriptDiff : public QObject
{
    Q_OBJECT

private slots:
    void changes_data();
    void changes();
    void sameMeaning_data();
    void sameMeaning();
    void json();
    void factsText();
    void idOrder_data();
    void idOrder();
    void equalValues_data();
    void equalValues();
    void compareMarks();
};

void TestScriptDiff::changes_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("positions");
    QTest::addColumn<QByteArray>("expected");

    // The common old side of the first rows: Start links to F1, which has a description, a list of
    // argument fields, two sounds and a position. Each row's new side repeats it with one or two
    // things altered.
    const QByteArray play = R"J({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},
        "F1":{"action":"cti_play_and_detect_speech","description":"问候",
              "argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''",
              "playbacks":["a.wav","b.wav"],"position":{"x":10,"y":20}}}})J";

    // Nothing links to F2, so one line is expected. The action and description of a new node
    // belong to that line and do not appear as changed fields.
    QTest::newRow("node added, with action and description")
        << play << QByteArray(R"J({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},
        "F1":{"action":"cti_play_and_detect_speech","description":"问候",
              "argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''",
              "playbacks":["a.wav","b.wav"],"position":{"x":10,"y":20}},
        "F2":{"action":"hangup","description":"再见"}}})J")
        << false << QByteArray("+ node F2 (\"hangup\") \"再见\"\n");
    // The link comes before the node because changes follow the order of node ids, links being
    // listed under their source: Start sorts before F1.
    QTest::newRow("node removed takes its links along")
        << play << QByteArray(R"J({"flow":{"Start":{"action":"start","subflow":{}}}})J") << false
        << QByteArray("- link Start -> F1\n- node F1 (\"cti_play_and_detect_speech\") \"问候\"\n");
    // The new argument has just two fields. The first is still "1", the second goes from "" to
    // "3", and the fields missing after it count as empty, so one argument line results.
    QTest::newRow("description and argument field by label")
        << play << QByteArray(R"J({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},
        "F1":{"action":"cti_play_and_detect_speech","description":"欢迎",
              "argument":"'1' '3'",
              "playbacks":["a.wav","b.wav"],"position":{"x":10,"y":20}}}})J")
        << false
        << QByteArray("~ node F1 description: \"问候\" -> \"欢迎\"\n"
                      "~ node F1 argument 打断: \"\" -> \"3\"\n");
    // Replacing one sound gives a removal and an addition, in that order. "a.wav" is on both sides
    // and is not mentioned.
    QTest::newRow("prompt list entry by entry")
        << play << QByteArray(R"J({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},
        "F1":{"action":"cti_play_and_detect_speech","description":"问候",
              "argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''",
              "playbacks":["a.wav","c/d.wav"],"position":{"x":10,"y":20}}}})J")
        << false
        << QByteArray("~ node F1 playbacks - \"b.wav\"\n~ node F1 playbacks + \"c/d.wav\"\n");
    // Both lists hold the same entries, so an entry-by-entry comparison would find nothing. The
    // changed order still has to show, hence the two whole lists.
    QTest::newRow("prompt list reordered shows the whole list")
        << play << QByteArray(R"J({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},
        "F1":{"action":"cti_play_and_detect_speech","description":"问候",
              "argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''",
              "playbacks":["b.wav","a.wav"],"position":{"x":10,"y":20}}}})J")
        << false
        << QByteArray("~ node F1 playbacks: [\"a.wav\",\"b.wav\"] -> [\"b.wav\",\"a.wav\"]\n");
    // Differs from the common fixture in the x of F1 alone, 10 against 300, so that the next two
    // rows isolate the positions option.
    const QByteArray moved = R"J({"flow":{"Start":{"action":"start","subflow":{"F1":{}}},
        "F1":{"action":"cti_play_and_detect_speech","description":"问候",
              "argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''",
              "playbacks":["a.wav","b.wav"],"position":{"x":300,"y":20}}}})J";
    QTest::newRow("a move is left out") << play << moved << false << QByteArray();
    QTest::newRow("a move with positions")
        << play << moved << true
        << QByteArray("~ node F1 position: {\"x\":10,\"y\":20} -> {\"x\":300,\"y\":20}\n");

    // One link with a priority and two kinds of condition, used to check changes inside a link and
    // changes of its target.
    const QByteArray linked = R"J({"flow":{"F1":{"action":"cti_play_and_detect_speech",
        "subflow":{"F2":{"priority":"1","condition":{"text":["好","行"],"dtmf":["D1"]}}}},
        "F2":{"action":"hangup"}}})J";
    // A condition list present on both sides is compared by entry, as text is here. One that
    // exists on a single side is shown whole against (none), as dtmf and complete are.
    QTest::newRow("link priority and conditions entry by entry")
        << linked << QByteArray(R"J({"flow":{"F1":{"action":"cti_play_and_detect_speech",
        "subflow":{"F2":{"priority":"2","condition":{"text":["好","可以"],
                   "complete":["TIMEOUT()"]}}}},
        "F2":{"action":"hangup"}}})J")
        << false
        << QByteArray("~ link F1 -> F2 priority: \"1\" -> \"2\"\n"
                      "~ link F1 -> F2 condition.text - \"行\"\n"
                      "~ link F1 -> F2 condition.text + \"可以\"\n"
                      "~ link F1 -> F2 condition.dtmf: [\"D1\"] -> (none)\n"
                      "~ link F1 -> F2 condition.complete: (none) -> [\"TIMEOUT()\"]\n");
    // A link is identified by its source and target together. Pointing it from F2 to F3 is
    // therefore a removal and an addition, not a change of one link.
    QTest::newRow("link added and removed, by target")
        << linked << QByteArray(R"J({"flow":{"F1":{"action":"cti_play_and_detect_speech",
        "subflow":{"F3":{}}},"F2":{"action":"hangup"},"F3":{"action":"hangup"}}})J")
        << false << QByteArray("- link F1 -> F2\n+ link F1 -> F3\n+ node F3 (\"hangup\")\n");
    // The ref of P1 also drops from 2 to 1, yet no line is expected for it: reference counts are
    // not part of the comparison.
    QTest::newRow("knowledge base class and prompt")
        << QByteArray(R"J({"kb":{"C1":{"name":"价格","prompts":["P1"]}},
        "prompt":{"P1":{"name":"多少钱","keywords":["价格"],"ref":2}}})J")
        << QByteArray(R"J({"kb":{"C1":{"name":"价格","prompts":["P1","P2"]}},
        "prompt":{"P1":{"name":"多少钱","keywords":["价格","W.贵"],"ref":1},
                  "P2":{"name":"优惠"}}})J")
        << false
        << QByteArray("~ class C1 prompts + \"P2\"\n~ prompt P1 keywords + \"W.贵\"\n"
                      "+ prompt P2 \"优惠\"\n");
    // Each key is a group of its own. The group on both sides is compared by word, while those on
    // one side only are shown whole.
    QTest::newRow("synonym groups word by word")
        << QByteArray(R"J({"synonym":{"好":["好的","可以"],"不":["不要"]}})J")
        << QByteArray(R"J({"synonym":{"好":["好的","行"],"否":["不用"]}})J") << false
        << QByteArray("~ synonym 好 - \"可以\"\n~ synonym 好 + \"行\"\n"
                      "~ synonym 不: [\"不要\"] -> (none)\n"
                      "~ synonym 否: (none) -> [\"不用\"]\n");
    // Category 2 moves from second to first place and is still recognised, with a changed name.
    // Matching by place would have paired it with category 1.
    QTest::newRow("intent categories by id")
        << QByteArray(R"J({"classify":[{"name":"A","id":"1","rule":[]},
                                      {"name":"B","id":"2","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"B2","id":"2","rule":[]},
                                      {"name":"C","id":"3","rule":[]}]})J")
        << false
        << QByteArray("- category 1 \"A\"\n~ category 2 name: \"B\" -> \"B2\"\n"
                      "+ category 3 \"C\"\n");
    // An empty id and a missing one are treated alike. The key is then "#" and the name, with "#2"
    // added for the second category of that name, so the new N at the front does not shift the
    // pairing of A or of the two Bs.
    QTest::newRow("intent categories without an id by name, then by order")
        << QByteArray(R"J({"classify":[{"name":"A","id":"","rule":[]},
                                      {"name":"B","rule":[]},{"name":"B","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"N","id":"","rule":[]},
                                      {"name":"A","id":"","rule":["a"]},
                                      {"name":"B","rule":[]},{"name":"B","rule":["b"]}]})J")
        << false
        << QByteArray("~ category #A rule + \"a\"\n~ category #B#2 rule + \"b\"\n"
                      "+ category #N \"N\"\n");
    // Sections such as global and largemodel are compared key by key, even if one side lacks the
    // section. A plain top-level value is reported under "document", and numbers print without
    // quotes.
    QTest::newRow("global settings by key, other keys of the document")
        << QByteArray(R"J({"global":{"ttsurl":"http://a/tts","interrupt":"0"},"x":1})J")
        << QByteArray(R"J({"global":{"ttsurl":"http://b/tts"},"largemodel":{"url":"u"},"x":2})J")
        << false
        << QByteArray("~ global ttsurl: \"http://a/tts\" -> \"http://b/tts\"\n"
                      "~ global interrupt: \"0\" -> (none)\n"
                      "~ largemodel url: (none) -> \"u\"\n~ document x: 1 -> 2\n");
    // A node without members to compare is shown as a whole value; the quotes keep the string
    // apart from the number.
    QTest::newRow("a node that is no object")
        << QByteArray(R"J({"flow":{"F1":5}})J") << QByteArray(R"J({"flow":{"F1":"x"}})J") << false
        << QByteArray("~ node F1: 5 -> \"x\"\n");
    // Without known fields for the action the argument stays one text, so the quotes count. With a
    // known action such as hangup, 'A' and A are the same field.
    QTest::newRow("argument of an unknown action compared whole")
        << QByteArray(R"J({"flow":{"F1":{"action":"abc","argument":"'1'"}}})J")
        << QByteArray(R"J({"flow":{"F1":{"action":"abc","argument":"1"}}})J") << false
        << QByteArray("~ node F1 argument: \"'1'\" -> \"1\"\n");
}

void TestScriptDiff::changes()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, positions);
    QFETCH(QByteArray, expected);
    // The comparison is exact: order of the lines, spacing and the final newline all count.
    QCOMPARE(diffText(a, b, positions), expected);
}

// Pairs that are written differently but must give no change at all.
void TestScriptDiff::sameMeaning_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");

    // Members are swapped at the top level, inside flow, inside F1 and inside global. Order
    // matters in lists, not among members.
    QTest::newRow("member order of every level")
        << QByteArray(R"J({"flow":{"F1":{"action":"hangup","description":"d"},
                          "F2":{"action":"hangup"}},"global":{"a":"1","b":"2"}})J")
        << QByteArray(R"J({"global":{"b":"2","a":"1"},"flow":{"F2":{"action":"hangup"},
                          "F1":{"description":"d","action":"hangup"}}})J");
    // Both spellings split into the same three fields: 1001, XML and default. Only the fields are
    // compared, not the text they were cut from.
    QTest::newRow("quoting of argument fields, and missing ones")
        << QByteArray(R"J({"flow":{"F1":{"action":"transfer","argument":"1001 XML default"}}})J")
        << QByteArray(
               R"J({"flow":{"F1":{"action":"transfer","argument":"'1001' 'XML' 'default'"}}})J");
    // Absent fields count as empty, so no argument at all equals three empty fields.
    QTest::newRow("a missing argument and empty fields")
        << QByteArray(R"J({"flow":{"F1":{"action":"cti_acd"}}})J")
        << QByteArray(R"J({"flow":{"F1":{"action":"cti_acd","argument":"'' '' ''"}}})J");
    // The counts 1 and 3 differ, but ref is left out of the comparison.
    QTest::newRow("prompt reference counts")
        << QByteArray(R"J({"prompt":{"P1":{"name":"a","ref":1}}})J")
        << QByteArray(R"J({"prompt":{"P1":{"name":"a","ref":3}}})J");
    // Members whose names look like the fields the comparison makes up stay members: the
    // argument written another way means the same, and the member "argument#1" is unchanged.
    QTest::newRow("members named like argument fields")
        << QByteArray(R"J({"flow":{"F1":{"action":"hangup","argument":"'A'","argument#1":"x",
                          "":"e"}}})J")
        << QByteArray(R"J({"flow":{"F1":{"action":"hangup","argument":"A","argument#1":"x",
                          "":"e"}}})J");
    // These two top-level members are skipped, whereas another plain member, such as x in
    // changes_data(), is reported.
    QTest::newRow("version and lock") << QByteArray(R"J({"version":2,"lock":true})J")
                                      << QByteArray(R"J({"version":3,"lock":false})J");
}

void TestScriptDiff::sameMeaning()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    // Positions are switched on, so an empty result cannot come from moves being left out.
    QCOMPARE(diffText(a, b, true), QByteArray());
}

void TestScriptDiff::json()
{
    // Built to give three changes: the argument field of F1, the condition of its link to F2, and
    // the removal of F2 itself. The link stays on both sides although its target goes.
    const Doc a = parse(R"J({"flow":{"F1":{"action":"hangup","argument":"'A'",
        "subflow":{"F2":{"condition":{"text":["x"]}}}},"F2":{"action":"hangup"}}})J");
    const Doc b = parse(R"J({"flow":{"F1":{"action":"hangup","argument":"'B'",
        "subflow":{"F2":{"condition":{"text":["y"]}}}}}})J");
    // The changes borrow from the facts, which stay alive while the changes are read.
    const scriptfacts::Facts fa = scriptfacts::collectFacts(a.root());
    const scriptfacts::Facts fb = scriptfacts::collectFacts(b.root());
    // Kept in a variable and read below, so fa and fb have to stay in scope. The empty braces take
    // the default options.
    const auto changes = scriptdiff::diffFacts(fa, fb, {});
    const std::string text = scriptdiff::changesJson(changes);
    // The output is parsed back and checked member by member, which leaves its spacing and member
    // order open.
    Doc out = parse(QByteArray::fromStdString(text));
    JsonArray *list = jo_get_array(out.root(), "changes");
    QCOMPARE(ja_count(list), 3u);

    JsonObject *arg = ja_get_object(list, 0);
    QCOMPARE(jo_get_string(arg, "section"), "node");
    QCOMPARE(jo_get_string(arg, "change"), "changed");
    QCOMPARE(jo_get_string(arg, "id"), "F1");
    QCOMPARE(jo_get_string(arg, "field"), "argument");
    // The argument has a single field and its index is 1, so argument fields count from one.
    QCOMPARE(jo_get_number(arg, "index"), 1.0);
    QCOMPARE(jo_get_string(arg, "label"), "原因");
    QCOMPARE(jo_get_string(arg, "old"), "A");
    QCOMPARE(jo_get_string(arg, "new"), "B");

    JsonObject *cond = ja_get_object(list, 1);
    QCOMPARE(jo_get_string(cond, "section"), "link");
    // The JSON form joins source and target with "-", unlike the " -> " of the text form, and also
    // gives both ends separately.
    QCOMPARE(jo_get_string(cond, "id"), "F1-F2");
    QCOMPARE(jo_get_string(cond, "source"), "F1");
    QCOMPARE(jo_get_string(cond, "target"), "F2");
    QCOMPARE(jo_get_string(cond, "field"), "condition.text");
    // A list compared by entry carries added and removed arrays in place of the old and new
    // members used for a single value.
    QCOMPARE(ja_get_string(jo_get_array(cond, "added"), 0), "y");
    QCOMPARE(ja_get_string(jo_get_array(cond, "removed"), 0), "x");

    JsonObject *gone = ja_get_object(list, 2);
    QCOMPARE(jo_get_string(gone, "change"), "removed");
    QCOMPARE(jo_get_string(gone, "id"), "F2");
    // A removed thing carries its whole former value, so a reader of the JSON does not need the
    // old script.
    QCOMPARE(jo_get_string(jo_get_object(gone, "value"), "action"), "hangup");
}

void TestScriptDiff::factsText()
{
    // The nodes are written as F10, F2, Start and are expected back as Start, F2, F10. The slashes
    // are escaped in the input and plain in the output.
    const Doc d = parse(R"J({"global":{"ttsurl":"http:\/\/h"},"flow":{
        "F10":{"action":"hangup","argument":"'NORMAL_CLEARING'"},
        "F2":{"action":"cti_play_and_detect_speech","argument":"'1'","playbacks":["a","b"],
              "subflow":{"F10":{"condition":{"dtmf":["D1"]}}},"position":{"x":1,"y":2}},
        "Start":{"action":"start"}}})J");
    const std::string text = scriptdiff::factsText(scriptfacts::collectFacts(d.root()));
    // Lists give one line per entry, and the argument fields come after the node's other members
    // although F2 has its argument second. A link follows its source node and precedes the next
    // one.
    QCOMPARE(QByteArray::fromStdString(text),
             QByteArray("node Start\nnode Start action \"start\"\n"
                        "node F2\nnode F2 action \"cti_play_and_detect_speech\"\n"
                        "node F2 playbacks \"a\"\nnode F2 playbacks \"b\"\n"
                        "node F2 position {\"x\":1,\"y\":2}\nnode F2 argument 模式 \"1\"\n"
                        "link F2 -> F10\nlink F2 -> F10 condition.dtmf \"D1\"\n"
                        "node F10\nnode F10 action \"hangup\"\n"
                        "node F10 argument 原因 \"NORMAL_CLEARING\"\n"
                        "global ttsurl \"http://h\"\n"));
}

// In each row the first id must sort strictly before the second.
void TestScriptDiff::idOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // By letters alone S would come after F.
    QTest::newRow("Start first") << "Start"
                                 << "F1";
    // As text F10 would come first, since "1" is below "2"; as numbers 2 is below 10.
    QTest::newRow("by number, not by text") << "F2"
                                            << "F10";
    // The letter decides before the number, so 99 against 1 plays no part.
    QTest::newRow("F before G") << "F99"
                                << "G1";
    QTest::newRow("no number before a number") << "F"
                                               << "F0";
    // Both numbers are 1, so the text breaks the tie. Without that, two different ids would count
    // as equal in a sorted list.
    QTest::newRow("leading zeros by text") << "F01"
                                           << "F1";
}

void TestScriptDiff::idOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QVERIFY(scriptfacts::idLess(a.toStdString(), b.toStdString()));
    // A strict order must not hold both ways; one that did would make sorting undefined.
    QVERIFY(!scriptfacts::idLess(b.toStdString(), a.toStdString()));
}

// Each value sits alone in an array, which equalValues() unwraps, so that any kind of value can be
// given as a fixture.
void TestScriptDiff::equalValues_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("equal strings") << QByteArray("[\"好的\"]") << QByteArray("[\"好的\"]") << true;
    QTest::newRow("an escaped slash is the same text")
        << QByteArray("[\"a/b\"]") << QByteArray("[\"a\\/b\"]") << true;
    // One string is the beginning of the other, so comparing just the shared length would wrongly
    // call them equal.
    QTest::newRow("strings that differ")
        << QByteArray("[\"a\"]") << QByteArray("[\"ab\"]") << false;
    QTest::newRow("a string and a number") << QByteArray("[\"1\"]") << QByteArray("[1]") << false;
    QTest::newRow("numbers, zero of either sign")
        << QByteArray("[-0]") << QByteArray("[0]") << true;
    QTest::newRow("numbers that differ") << QByteArray("[1.5]") << QByteArray("[1.25]") << false;
    QTest::newRow("true and false") << QByteArray("[true]") << QByteArray("[false]") << false;
    QTest::newRow("true and true") << QByteArray("[true]") << QByteArray("[true]") << true;
    QTest::newRow("nulls") << QByteArray("[null]") << QByteArray("[null]") << true;
    QTest::newRow("null and false") << QByteArray("[null]") << QByteArray("[false]") << false;
    QTest::newRow("L-form integers") << QByteArray("[L5]") << QByteArray("[L5]") << true;
    QTest::newRow("L-form integers that differ")
        << QByteArray("[L5]") << QByteArray("[L6]") << false;
    // The two forms are separate kinds of value, and the same number in both does not make them
    // equal.
    QTest::newRow("an L-form integer and a number")
        << QByteArray("[L5]") << QByteArray("[5]") << false;
    QTest::newRow("members in another order") << QByteArray("[{\"a\":1,\"b\":[true,{}]}]")
                                              << QByteArray("[{\"b\":[true,{}],\"a\":1}]") << true;
    // All members of the smaller object are in the larger one with equal values, so looking them
    // up from one side is not enough.
    QTest::newRow("one member more")
        << QByteArray("[{\"a\":1}]") << QByteArray("[{\"a\":1,\"b\":1}]") << false;
    QTest::newRow("items in another order")
        << QByteArray("[[1,2]]") << QByteArray("[[2,1]]") << false;
    QTest::newRow("an object and an array") << QByteArray("[{}]") << QByteArray("[[]]") << false;
}

void TestScriptDiff::equalValues()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, same);
    const Doc da = parse(a);
    const Doc db = parse(b);
    const JsonValue *va = ja_value_at(jv_array(da.value.get()), 0);
    const JsonValue *vb = ja_value_at(jv_array(db.value.get()), 0);
    // Needed before the comparison: two null pointers count as equal, so a pair of unreadable
    // fixtures would otherwise pass as the same value.
    QVERIFY(va && vb);
    QCOMPARE(scriptfacts::sameValue(va, vb), same);
    // Checked in both directions, because a one-sided comparison of members could accept an object
    // that merely contains the other.
    QCOMPARE(scriptfacts::sameValue(vb, va), same);
    QVERIFY(scriptfacts::sameValue(va, va));
    // A null pointer differs from a JSON null: in the row "nulls" the value exists and must still
    // not equal nullptr.
    QVERIFY(!scriptfacts::sameValue(va, nullptr));
    QVERIFY(scriptfacts::sameValue(nullptr, nullptr));
}

void TestScriptDiff::compareMarks()
{
    // The open script against the file: one entry per thing, its changed fields together, the
    // settings as well as the flow.
    const Doc open = parse(R"J({"flow":{"F1":{"action":"hangup","description":"b",
        "argument":"'x'","position":{"x":5},"subflow":{"F2":{}}},"F2":{"action":"hangup"},
        "F3":{"action":"hangup","position":{"x":9}}},"global":{"a":"2"}})J");
    const Doc file = parse(R"J({"flow":{"F1":{"action":"hangup","description":"a",
        "position":{"x":1}},"F2":{"action":"hangup"},"F3":{"action":"hangup"},
        "F4":{"action":"hangup"}},"global":{"a":"1"}})J");
    // The open script goes first, so Added means present there and absent from the file, and
    // Removed the reverse.
    const std::vector<comparemarks::Entry> marks =
        comparemarks::compareScripts(open.root(), file.root());
    // F3 differs in its position alone and gets no entry, which leaves F1, its link, F4 and
    // global.
    QCOMPARE(marks.size(), size_t(4));
    QCOMPARE(int(marks[0].mark), int(comparemarks::Mark::Changed));
    QCOMPARE(marks[0].node, std::string("F1"));
    QVERIFY(!marks[0].link);
    // The file has no argument for F1, so its first field changed from empty to x; it appears
    // under its label. The move from x 1 to 5 is left out here too.
    QCOMPARE(marks[0].fields, std::string("description, 原因"));
    // The new link gets an entry of its own and is not folded into the changed fields of F1.
    QCOMPARE(int(marks[1].mark), int(comparemarks::Mark::Added));
    QVERIFY(marks[1].link);
    QCOMPARE(marks[1].node + "-" + marks[1].target, std::string("F1-F2"));
    QCOMPARE(int(marks[2].mark), int(comparemarks::Mark::Removed));
    QCOMPARE(marks[2].node, std::string("F4"));
    QCOMPARE(int(marks[3].mark), int(comparemarks::Mark::Changed));
    QCOMPARE(int(marks[3].section), int(scriptfacts::Section::Settings));
    QVERIFY(!marks[3].link);
    // For settings, the node member holds the name of the section and the fields are its keys.
    QCOMPARE(marks[3].node, std::string("global"));
    QCOMPARE(marks[3].fields, std::string("a"));
    QCOMPARE(marks[3].firstField, std::string("a"));
}

// Supplies a main() without an application object, which is enough as none of the tests needs an
// event loop.
QTEST_APPLESS_MAIN(TestScriptDiff)
#include "tst_scriptdiff.moc"
