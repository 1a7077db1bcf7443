/*
 * Parses one fixture script once, then compares the references found in it with places written out
 * by hand. The document is held in a member that the tests reach through a const root pointer, so
 * they leave it unchanged and can run in any sequence. Rows of the table-driven tests come from
 * the _data slot that shares the test's name. Three angles are covered: which places name a given
 * element, whether a stored location leads back to its entry, and whether lint findings match the
 * unresolved references. The form tests parse small nodes of their own and do not touch the
 * fixture.
 */
#include "lint/lint.h"
#include "lint/scriptreferences.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QFile>
#include <QtTest>

#include <set>

// What refers to what in a fixture script with Chinese names, and the checks that report the
// references to elements that are not there.
class TestScriptReferences : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, and a failed check in it skips the tests, so they
    // may rely on a loaded document.
    void initTestCase();
    void cleanupTestCase();
    void referencesTo_data();
    void referencesTo();
    void storedWhereItSays();
    void agreesWithTheChecks();
    void forms_data();
    void forms();

private:
    // Owned here: set by initTestCase, released by cleanupTestCase. Pointers taken from root() are
    // valid only between the two.
    JsonValue *m_doc = nullptr;
    const JsonObject *root() const { return jv_object(m_doc); }
};

void TestScriptReferences::initTestCase()
{
    // The macro is pasted to the path at compile time, so the build must define it as a string
    // literal. The test then finds its data from any working directory.
    QFile f(QStringLiteral(TALVANE_SOURCE_DIR "/tests/base/data/script_zh.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    m_doc = loadFlowDocument(bytes.constData(), size_t(bytes.size())).document;
    QVERIFY(m_doc != nullptr);
}

void TestScriptReferences::cleanupTestCase()
{
    jv_free(m_doc);
}

// Keeps the order and any duplicates of the references, so a comparison with an expected list also
// pins the order in which they are found.
static QStringList places(const std::vector<ScriptReference> &refs)
{
    QStringList out;
    for (const ScriptReference &r : refs)
        out << QString::fromStdString(referencePlaceText(r));
    return out;
}

void TestScriptReferences::referencesTo_data()
{
    // The enum travels as an int and is cast back in the test, so it needs no metatype of its own.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");

    // A place on a link reads "from -> to field", one in a node or a question reads "owner field".
    QTest::newRow("group in a condition and a keyword")
        << int(ReferenceKind::Synonym) << "肯定"
        << QStringList{"F1 -> F2 condition.text", "知识库问题 P1 keywords"};
    QTest::newRow("group under the older keyword key")
        << int(ReferenceKind::Synonym) << "星河"
        << QStringList{"G1 -> F1 condition.text", "知识库问题 P2 keywords"};
    QTest::newRow("group in a noise rule")
        << int(ReferenceKind::Synonym) << "噪音" << QStringList{"F1 noiserule"};
    QTest::newRow("group held as a single string")
        << int(ReferenceKind::Synonym) << "不要" << QStringList{"F1 -> F3 condition.text"};
    // F5 lists F2 among its global flows although F2 is an ordinary flow. The use still counts
    // here, while agreesWithTheChecks expects the same entry to be unresolved.
    QTest::newRow("flow: switches, return values, links, a misused global flow entry")
        << int(ReferenceKind::Flow) << "F2"
        << QStringList{"F1 kbswitchflow", "F1 -> F2", "F5 globalflow", "知识库问题 P1 switchflow"};
    QTest::newRow("flow named by a return node and links")
        << int(ReferenceKind::Flow) << "F1"
        << QStringList{"Start -> F1", "F2 argument[0]", "G1 -> F1"};
    // One entry, G1 in F1's globalflow, must answer both this query and the next one, so a rename
    // finds it whichever kind it asks for.
    QTest::newRow("global node as a flow")
        << int(ReferenceKind::Flow) << "G1" << QStringList{"F1 globalflow"};
    QTest::newRow("global flow") << int(ReferenceKind::GlobalFlow) << "G1"
                                 << QStringList{"F1 globalflow"};
    QTest::newRow("class") << int(ReferenceKind::KbClass) << "C1" << QStringList{"F1 kb"};
    QTest::newRow("a hangup's switch names nothing")
        << int(ReferenceKind::Flow) << "星河" << QStringList();
    // The kind keeps equal names apart: 肯定 has two uses as a synonym in the first row and none as
    // a flow.
    QTest::newRow("a name used as a group is no flow")
        << int(ReferenceKind::Flow) << "肯定" << QStringList();
}

void TestScriptReferences::referencesTo()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    // The leading :: is needed because the test slot of the same name hides the free function.
    QCOMPARE(places(::referencesTo(root(), ReferenceKind(kind), name.toStdString())), expected);
}

// Each reference's path, member and index lead to the entry it names, so a rename can write it.
void TestScriptReferences::storedWhereItSays()
{
    const std::vector<ScriptReference> refs = scriptReferences(root());
    // Without a minimum, an empty list would pass the loop below without checking anything.
    QVERIFY(refs.size() > 10);
    for (const ScriptReference &r : refs) {
        const JsonObject *holder = root();
        // Each step of the path goes one object deeper from the root. A step that leads nowhere
        // leaves a null holder, which the check after the loop reports.
        for (const std::string &name : r.path)
            holder = jo_get_object(holder, name.c_str());
        QVERIFY2(holder != nullptr, referencePlaceText(r).c_str());
        if (r.member.empty()) { // a link's target: the link's own name
            QVERIFY(jo_has(holder, r.entry.c_str()) == 1);
            continue;
        }
        const JsonValue *v = jo_get_value(holder, r.member.c_str());
        // An argument is one string that can hold several fields, so the entry is only looked for
        // inside it and the index is not used to find it.
        if (r.member == "argument") {
            QVERIFY(QByteArray(jv_string(v)).contains(r.entry.c_str()));
            continue;
        }
        // A negative index means that the member itself is the string, zero and above is a
        // position in an array.
        const JsonValue *entry = r.index < 0 ? v : ja_value_at(jv_array(v), uint32_t(r.index));
        // It is the stored entry that is compared, not the name, because the two can differ: "W.组"
        // is an entry whose name is 组.
        QCOMPARE(QByteArray(jv_string(entry)), QByteArray(r.entry.c_str()));
    }
}

// The checks' missing-reference findings are exactly the references that name nothing.
void TestScriptReferences::agreesWithTheChecks()
{
    // Sets drop order and duplicates, so the two sides are compared by place and name alone.
    std::set<QString> unresolved;
    for (const ScriptReference &r : scriptReferences(root())) {
        if (resolveReference(root(), r) != ReferenceState::Resolved)
            unresolved.insert(QString::fromStdString(referencePlaceText(r) + " " + r.name));
    }
    std::set<QString> reported;
    const std::set<std::string> checks = {
        "kb-missing",      "globalflow-missing",  "flow-reference-missing",
        "synonym-missing", "link-target-missing", "link-target-unknown"};
    int findings = 0;
    for (const LintFinding &f : lintDocument(root())) {
        if (checks.count(f.check) == 0)
            continue;
        ++findings;
        // Rebuilds the text that referencePlaceText gives, with the field after a blank. A finding
        // without a field keeps the bare place, as a link does.
        std::string place = lintPlaceText(f);
        if (!f.field.empty())
            place += " " + f.field;
        // The finding names what is missing in its message; the reference by its name.
        for (const ScriptReference &r : scriptReferences(root())) {
            // One place can hold several names, such as G1 and G7 in F1's globalflow, so the
            // message has to contain the name and the reference has to be unresolved.
            if (referencePlaceText(r) == place && f.message.find(r.name) != std::string::npos
                && resolveReference(root(), r) != ReferenceState::Resolved)
                reported.insert(QString::fromStdString(place + " " + r.name));
        }
    }
    // Both sides are held against this written list and not only against each other, so a mistake
    // they share still fails.
    const std::set<QString> expected = {
        "F1 -> F3 condition.text 不要",
        "F1 globalflow G7",
        "F5 noiserule 无",
        "F5 kb C9",
        "F5 globalflow F2",
        "F5 kbswitchflow F10",
        "F4 argument[0] F8",
        "知识库问题 P3 keywords 不存在",
        "知识库问题 P3 switchflow F9",
    };
    QCOMPARE(unresolved, expected);
    QCOMPARE(reported, expected);
    // A finding that matches no reference, or repeats one, adds nothing to the set above; only
    // this count exposes it.
    QCOMPARE(findings, int(expected.size()));
}

void TestScriptReferences::forms_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<QStringList>("expected"); // field:name:index

    // "all" at index 0 gives no reference but still takes up its position: the number 7 becomes
    // the name "7" at index 1 and G2 stays at 2.
    QTest::newRow("global flows: all is none, an array keeps its indices")
        << QByteArray(R"({"action":"cti_play_and_detect_speech","globalflow":["all",7,"G2"]})")
        << QStringList{"globalflow:7:1", "globalflow:G2:2"};
    QTest::newRow("switch values that name no flow")
        << QByteArray(R"({"action":"cti_play_and_detect_speech","kbswitchflow":"text:你好"})")
        << QStringList();
    QTest::newRow("return to return is a name")
        << QByteArray(R"({"action":"return","argument":"'return'"})")
        << QStringList{"argument[0]:return:0"};
    QTest::newRow("return value with a prefix")
        << QByteArray(R"({"action":"return","argument":"'dtmf:1'"})") << QStringList();
    QTest::newRow("play properties on another type name nothing")
        << QByteArray(R"({"action":"hangup","kb":"C1","globalflow":["G1"]})") << QStringList();
    // Unlike kb and globalflow in the row above, the noise rule is read on a hangup too. The name
    // is what follows the dot, and -1 marks a single string.
    QTest::newRow("noise rule as one string, any type")
        << QByteArray(R"({"action":"hangup","noiserule":"W.组"})")
        << QStringList{"noiserule:组:-1"};
}

void TestScriptReferences::forms()
{
    QFETCH(QByteArray, node);
    QFETCH(QStringList, expected);
    JsonValue *v = jv_parse(node.constData());
    QVERIFY(v != nullptr);
    std::vector<ScriptReference> refs;
    nodeReferences("F1", jv_object(v), &refs);
    // The node goes before the references are read, so they must hold their own strings and not
    // point into it.
    jv_free(v);
    QStringList got;
    for (const ScriptReference &r : refs)
        got << QString::fromStdString(r.field + ":" + r.name + ":" + std::to_string(r.index));
    QCOMPARE(got, expected);
}

QTEST_APPLESS_MAIN(TestScriptReferences)
#include "tst_scriptreferences.moc"
