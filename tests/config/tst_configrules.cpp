// The read and write rules of the configuration dialog, the intent categories and the synonym
// groups, on documents in memory, and the stage that hands the changed sections to the document's
// owner.

#include "base/scriptdocument.h"
#include "config/classifyrules.h"
#include "config/configrules.h"
#include "config/configstage.h"
#include "config/synonymgroups.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QtTest>
#include <climits>
#include <cmath>

namespace {

// A parsed document, freed at the end of the test.
class Doc
{
public:
    // The parsed tree belongs to this object, so raw pointers from root() are good only while the
    // Doc lives.
    explicit Doc(const char *json) : m_value(jv_parse(json)) {}
    ~Doc() { jv_free(m_value); }
    // A copy would share m_value and free it a second time.
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;
    JsonObject *root() const { return jv_object(m_value); }
    QByteArray text(const char *member = nullptr) const
    {
        const JsonValue *v = member ? jo_get_value(root(), member) : m_value;
        char *t = jv_serialize(v);
        const QByteArray out = t ? QByteArray(t) : QByteArray("<none>");
        jv_free_text(t);
        return out;
    }

private:
    JsonValue *m_value = nullptr;
};

// The laid-out text is what the stage test compares before and after a commit and its undo. The
// text is copied into the QByteArray before jv_free_text releases it.
QByteArray pretty(const JsonValue *v)
{
    char *t = jv_serialize_pretty(v);
    const QByteArray out = t ? QByteArray(t) : QByteArray("<none>");
    jv_free_text(t);
    return out;
}

QByteArray compact(const JsonValue *v)
{
    char *t = jv_serialize(v);
    const QByteArray out = t ? QByteArray(t) : QByteArray("<none>");
    jv_free_text(t);
    return out;
}

// The tables hold QStringList while ConfigStage takes std::string names; toStdString converts
// through UTF-8.
std::vector<std::string> toNames(const QStringList &list)
{
    std::vector<std::string> names;
    for (const QString &s : list)
        names.push_back(s.toStdString());
    return names;
}

// The way back from toNames(), so the result of commit() can be compared with a QStringList
// column.
QStringList fromNames(const std::vector<std::string> &names)
{
    QStringList list;
    for (const std::string &s : names)
        list << QString::fromStdString(s);
    return list;
}

} // namespace

// Qt Test runs the private slots in turn, and a slot with a matching _data slot runs once per
// table row. Several slots share their name with the function they test, which is why those calls
// carry a leading "::".
class TestConfigRules : public QObject
{
    Q_OBJECT

private slots:
    void readRules_data();
    void readRules();
    void truncation_data();
    void truncation();
    void integerFromText_data();
    void integerFromText();
    void writeRules();
    void writeThroughBlockedPath();
    void fieldNeedsWrite();
    void voiceList_data();
    void voiceList();

    void readCategories();
    void olderCategoryLayoutConverted();
    void writeCategories_data();
    void writeCategories();
    void writeCategoriesReplacesOtherKind();

    void readSynonymGroups_data();
    void readSynonymGroups();
    void writeSynonymGroups();
    void writeSynonymGroupsWithoutCreate();
    void groupNamesIgnoreCase();

    void stageHandsOnChangedMembers_data();
    void stageHandsOnChangedMembers();
    void stageWithoutDocument();
};

// One stored value, five readers. Each row says what the text, integer, number-text, boolean and
// double-from-text readers make of the same JSON. A reader takes its own kind of value and
// otherwise falls back to "", 0, "0", false or 0.0, so 60 reads as the integer 60 but as the text
// "".
void TestConfigRules::readRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<QString>("numberText");
    QTest::addColumn<bool>("boolean");
    QTest::addColumn<double>("doubleText");
    // The value sits at "a.b".
    QTest::newRow("absent") << QByteArray(R"({})") << "" << 0 << "0" << false << 0.0;
    // "a" is a number, so there is nothing to descend into, and the path reads like an absent one.
    QTest::newRow("section of another kind")
        << QByteArray(R"({"a": 1})") << "" << 0 << "0" << false << 0.0;
    // A number kept as text counts for the text and double-from-text readers; the two that want a
    // JSON number give 0 and "0".
    QTest::newRow("string") << QByteArray(R"({"a": {"b": "0.27"}})") << "0.27" << 0 << "0" << false
                            << 0.27;
    QTest::newRow("string not a number")
        << QByteArray(R"({"a": {"b": "abc"}})") << "abc" << 0 << "0" << false << 0.0;
    QTest::newRow("integer number")
        << QByteArray(R"({"a": {"b": 60}})") << "" << 60 << "60" << false << 0.0;
    // The integer reader cuts 0.5 to 0. The double-from-text reader gives 0.0 because the value is
    // a number, not a text.
    QTest::newRow("fraction") << QByteArray(R"({"a": {"b": 0.5}})") << "" << 0 << "0.5" << false
                              << 0.0;
    // The cut goes toward zero: -1.5 gives -1, where rounding down would give -2.
    QTest::newRow("negative fraction")
        << QByteArray(R"({"a": {"b": -1.5}})") << "" << -1 << "-1.5" << false << 0.0;
    // Number text has six significant digits, so 1234567 becomes "1.23457e+06" while the integer
    // reader keeps all seven.
    QTest::newRow("seven digits") << QByteArray(R"({"a": {"b": 1234567}})") << "" << 1234567
                                  << "1.23457e+06" << false << 0.0;
    QTest::newRow("true") << QByteArray(R"({"a": {"b": true}})") << "" << 0 << "0" << true << 0.0;
    QTest::newRow("false") << QByteArray(R"({"a": {"b": false}})") << "" << 0 << "0" << false
                           << 0.0;
    // Only the JSON value true reads as true; neither 1 nor the text "true" is converted.
    QTest::newRow("one is not true")
        << QByteArray(R"({"a": {"b": 1}})") << "" << 1 << "1" << false << 0.0;
    QTest::newRow("text true is not true")
        << QByteArray(R"({"a": {"b": "true"}})") << "true" << 0 << "0" << false << 0.0;
    // The path exists here, yet the results are those of an absent value. fieldNeedsWrite() does
    // tell the two apart.
    QTest::newRow("null") << QByteArray(R"({"a": {"b": null}})") << "" << 0 << "0" << false << 0.0;
    QTest::newRow("utf-8 text") << QByteArray(R"({"a": {"b": "贷款"}})") << QStringLiteral("贷款")
                                << 0 << "0" << false << 0.0;
    QTest::newRow("text inf") << QByteArray(R"({"a": {"b": "inf"}})") << "inf" << 0 << "0" << false
                              << 0.0;
}

void TestConfigRules::readRules()
{
    QFETCH(QByteArray, json);
    Doc doc(json.constData());
    // A row that does not parse to an object stops here, so a slip in the table is not taken for a
    // reader's fallback.
    QVERIFY(doc.root());
    QTEST(readTextRule(doc.root(), "a.b"), "text");
    QTEST(readIntRule(doc.root(), "a.b"), "integer");
    QTEST(readNumberTextRule(doc.root(), "a.b"), "numberText");
    QTEST(readBooleanRule(doc.root(), "a.b"), "boolean");
    QTEST(readDoubleTextRule(doc.root(), "a.b"), "doubleText");
}

// Casting a double outside int's range is undefined in C++, so such values are expected at the
// nearest limit: 1e12 gives INT_MAX and -1e12 gives INT_MIN. NaN has no nearest limit and gives 0.
void TestConfigRules::truncation_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.7") << 2.7 << 2;
    QTest::newRow("-1.5") << -1.5 << -1;
    // This row tells truncation from rounding and from rounding down, which would both give -1.
    QTest::newRow("-0.9") << -0.9 << 0;
    QTest::newRow("above int") << 1e12 << INT_MAX;
    QTest::newRow("below int") << -1e12 << INT_MIN;
    QTest::newRow("nan") << std::nan("") << 0;
}

void TestConfigRules::truncation()
{
    QFETCH(double, x);
    QTEST(truncateToInt(x), "expected");
}

// The whole text has to be a decimal integer that fits an int; otherwise the result is 0, with no
// partial reading. "12.5" therefore gives 0 and not 12.
void TestConfigRules::integerFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("digits") << "120" << 120;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("fraction") << "12.5" << 0;
    QTest::newRow("letters") << "abc" << 0;
    // The base is fixed at ten; a conversion that detects prefixes would give 16.
    QTest::newRow("hexadecimal") << "0x10" << 0;
    // 99999999999 is above INT_MAX (2147483647) and gives 0 instead of the limit, unlike
    // truncateToInt().
    QTest::newRow("out of range") << "99999999999" << 0;
}

void TestConfigRules::integerFromText()
{
    QFETCH(QString, text);
    // Without the "::" the name would resolve to this slot, which takes no argument.
    QTEST(::integerFromText(text), "expected");
}

// Starting from an empty object, the writers create the missing sections themselves: "global" at
// the first write, "intentionrule" at the fourth. Members stand in the order they were written,
// which the comparison of the whole text depends on.
void TestConfigRules::writeRules()
{
    Doc doc("{}");
    QCOMPARE(writeTextRule(doc.root(), "global.ttsurl", QStringLiteral("tts.local")), 0);
    // This number is stored as text, so it is quoted in the expected JSON, unlike the volume
    // written next.
    QCOMPARE(writeTextRule(doc.root(), "global.vad_filter", generalNumberText(0.2)), 0);
    QCOMPARE(writeIntRule(doc.root(), "global.ttsvolume", 80), 0);
    QCOMPARE(writeTextToIntRule(doc.root(), "intentionrule.beep_time", QStringLiteral("500")), 0);
    // "1x" is not an integer, so 0 is stored; the write itself still succeeds and returns 0.
    QCOMPARE(writeTextToIntRule(doc.root(), "intentionrule.rest_time", QStringLiteral("1x")), 0);
    QCOMPARE(writeBooleanRule(doc.root(), "intentionrule.human_answer_stop_robot", true), 0);
    QCOMPARE(doc.text(), QByteArray(R"({"global":{"ttsurl":"tts.local","vad_filter":"0.2",)"
                                    R"("ttsvolume":80},"intentionrule":{"beep_time":500,)"
                                    R"("rest_time":0,"human_answer_stop_robot":true}})"));
}

// "global" holds a string and cannot take members. Each writer reports -1 and leaves the string
// alone instead of replacing it with an object.
void TestConfigRules::writeThroughBlockedPath()
{
    Doc doc(R"({"global": "text"})");
    QCOMPARE(writeTextRule(doc.root(), "global.ttsurl", QStringLiteral("x")), -1);
    QCOMPARE(writeIntRule(doc.root(), "global.ttsvolume", 1), -1);
    QCOMPARE(writeBooleanRule(doc.root(), "global.voiceshare", true), -1);
    QCOMPARE(writeVoiceList(doc.root(), {QStringLiteral("a")}), -1);
    QCOMPARE(doc.text(), QByteArray(R"({"global":"text"})"));
}

// With false as the last argument a write is needed only where the path is absent; with true it is
// needed although a value is stored. A stored value thus stays as it is unless the caller asks for
// the write.
void TestConfigRules::fieldNeedsWrite()
{
    Doc doc(R"({"global": {"vad_filter": "0.27", "voicedir": null}})");
    QVERIFY(!::fieldNeedsWrite(doc.root(), "global.vad_filter", false));
    QVERIFY(::fieldNeedsWrite(doc.root(), "global.vad_filter", true));
    // A null is a stored value like any other.
    QVERIFY(!::fieldNeedsWrite(doc.root(), "global.voicedir", false));
    // Absent covers both cases: "global" exists without "ttsurl", while the whole "intentionrule"
    // section is missing.
    QVERIFY(::fieldNeedsWrite(doc.root(), "global.ttsurl", false));
    QVERIFY(::fieldNeedsWrite(doc.root(), "intentionrule.beep_time", false));
}

// The columns "read" and "written" are independent: the first is what the stored JSON gives, the
// second is the list then saved over it, with "global" as the section's text afterwards.
void TestConfigRules::voiceList_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QByteArray>("global");
    QTest::newRow("absent") << QByteArray("{}") << QStringList() << QStringList()
                            << QByteArray(R"({"voicelist":[]})");
    // Reading keeps positions, so the number 3 becomes an empty entry between "a" and "b". Writing
    // drops empty entries, so five strings leave "a" and "c".
    QTest::newRow("empty entries dropped")
        << QByteArray(R"({"global": {"voicelist": ["a", 3, "b"]}})") << QStringList{"a", "", "b"}
        << QStringList{"", "a", "", "c", ""} << QByteArray(R"({"voicelist":["a","c"]})");
    // A value that is not an array reads as an empty list. Writing replaces it where it stands,
    // between "x" and "y".
    QTest::newRow("other kind replaced")
        << QByteArray(R"({"global": {"x": 1, "voicelist": "a", "y": 2}})") << QStringList()
        << QStringList{"z"} << QByteArray(R"({"x":1,"voicelist":["z"],"y":2})");
}

void TestConfigRules::voiceList()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, written);
    Doc doc(json.constData());
    QTEST(readVoiceList(doc.root()), "read");
    QCOMPARE(writeVoiceList(doc.root(), written), 0);
    // The written document is parsed again from its text, so the comparison also covers a round
    // trip through the serializer.
    Doc global(doc.text().constData());
    QTEST(global.text("global"), "global");
}

// Elements of the wrong kind still give a row, so the rows match the array's positions: three
// elements give three categories, and the four rules of the first include blanks for {} and 7.
// Values are cut to integers, 2.7 to "2", and a variable outside the known list shows as "".
void TestConfigRules::readCategories()
{
    Doc doc(R"({"classify": [
        {"name": "A", "id": "1", "rule": [
            {"variable": "talk_time", "compare": ">=", "value": 2.7},
            {"variable": "no_such", "compare": "<", "value": -1.5},
            {},
            7]},
        {"rule": "not an array"},
        "not an object"]})");
    const QList<ClassifyCategoryRow> rows = ::readCategories(doc.root());
    const QList<ClassifyCategoryRow> expected{
        {"A",
         "1",
         {{QStringLiteral("通话时长"), ">=", "2"}, {"", "<", "-1"}, {"", "", "0"}, {"", "", "0"}}},
        {"", "", {}},
        {"", "", {}}};
    QCOMPARE(rows, expected);

    // "classify" as an object is the layout that updateLoadedDocument() converts in the next test;
    // read unconverted, it gives no rows.
    Doc notArray(R"({"classify": {"A": {"1": []}}})");
    QVERIFY(::readCategories(notArray.root()).isEmpty());
}

// The older layout nests name, id and rule array. Each pair of name and id becomes a category of
// its own, so "A" with the ids "1" and "2" gives two rows named "A".
void TestConfigRules::olderCategoryLayoutConverted()
{
    Doc doc(R"({"classify": {"A": {
        "1": [{"value": 3, "compare": ">", "variable": "trigger_kb"}],
        "2": []}}})");
    QCOMPARE(updateLoadedDocument(doc.root()), 0);
    const QList<ClassifyCategoryRow> expected{
        {"A", "1", {{QStringLiteral("触发知识库"), ">", "3"}}}, {"A", "2", {}}};
    QCOMPARE(::readCategories(doc.root()), expected);
}

// Both rows save the same categories and differ in where the section ends up: appended when it was
// absent, kept ahead of "x" when it stood there already.
void TestConfigRules::writeCategories_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("absent: created")
        << QByteArray(R"({"x": 1})")
        << QByteArray(
               R"({"x":1,"classify":[{"name":"A","id":"","rule":[{"variable":"proactively_hangup",)"
               R"("compare":"<=","value":0},{"variable":"","compare":"~","value":12}]},)"
               R"({"name":"A","id":"2","rule":[]}]})");
    QTest::newRow("existing: replaced in place")
        << QByteArray(R"({"classify": [{"name": "old"}], "x": 1})")
        << QByteArray(
               R"({"classify":[{"name":"A","id":"","rule":[{"variable":"proactively_hangup",)"
               R"("compare":"<=","value":0},{"variable":"","compare":"~","value":12}]},)"
               R"({"name":"A","id":"2","rule":[]}],"x":1})");
}

void TestConfigRules::writeCategories()
{
    QFETCH(QByteArray, before);
    Doc doc(before.constData());
    // Letters as a value store 0; a label outside the list stores ""; the operator goes as it is.
    const QList<ClassifyCategoryRow> rows{
        {"A", "", {{QStringLiteral("主动挂断"), "<=", "ab"}, {"talk_time", "~", "12"}}},
        {"A", "2", {}}};
    QCOMPARE(::writeCategories(doc.root(), rows), 0);
    QTEST(doc.text(), "after");
    // Saving no categories leaves an empty array in place; the member is not removed.
    QCOMPARE(::writeCategories(doc.root(), {}), 0);
    QCOMPARE(doc.text("classify"), QByteArray("[]"));
}

// A "classify" of another kind is replaced where it stands. That differs from the rules under a
// blocked path, which refuse with -1.
void TestConfigRules::writeCategoriesReplacesOtherKind()
{
    Doc doc(R"({"classify": "text", "y": 2})");
    QCOMPARE(::writeCategories(doc.root(), {}), 0);
    QCOMPARE(doc.text(), QByteArray(R"({"classify":[],"y":2})"));
    QCOMPARE(::writeCategories(nullptr, {}), -1);
}

// Group names are the member names of the section, and each group's words are the array stored
// under its name.
void TestConfigRules::readSynonymGroups_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QStringList>>("words");
    QTest::newRow("absent") << QByteArray("{}") << QStringList() << QList<QStringList>();
    QTest::newRow("not an object")
        << QByteArray(R"({"synonym": ["a"]})") << QStringList() << QList<QStringList>();
    // The stored order counts, not the alphabet: "b" comes before "a". A group without words is
    // kept.
    QTest::newRow("groups in stored order")
        << QByteArray(R"({"synonym": {"b": ["x", "y"], "a": []}})") << QStringList{"b", "a"}
        << QList<QStringList>{{"x", "y"}, {}};
    // A group whose value is no array keeps its name with no words. Words that are not strings
    // read as "", so 1 and null leave two empty entries and "y" stays fourth.
    QTest::newRow("odd values") << QByteArray(
        R"({"synonym": {"s": "text", "n": ["x", 1, null, "y"]}})")
                                << QStringList{"s", "n"}
                                << QList<QStringList>{{}, {"x", "", "", "y"}};
}

void TestConfigRules::readSynonymGroups()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, names);
    QFETCH(QList<QStringList>, words);
    Doc doc(json.constData());
    const QList<SynonymGroup> groups = ::readSynonymGroups(doc.root());
    // The sizes come first: QCOMPARE returns on a mismatch, so names.at(i) and words.at(i) stay in
    // range below.
    QCOMPARE(groups.size(), names.size());
    for (int i = 0; i < groups.size(); ++i) {
        QCOMPARE(groups.at(i).name, names.at(i));
        QCOMPARE(groups.at(i).words, words.at(i));
    }
}

// "old" disappears because it is not among the groups, and "keep" changes from a string to an
// empty array. The empty word in "new" is stored, unlike an empty voice in writeVoiceList().
void TestConfigRules::writeSynonymGroups()
{
    Doc doc(R"({"a": 1, "synonym": {"old": ["x"], "keep": "s"}, "z": 2})");
    const QList<SynonymGroup> groups{{"new", {"x", ""}}, {"keep", {}}};
    QCOMPARE(::writeSynonymGroups(doc.root(), groups, true), 0);
    // The section is exactly the groups, and stays where it was among the root's members.
    QCOMPARE(doc.text(), QByteArray(R"({"a":1,"synonym":{"new":["x",""],"keep":[]},"z":2})"));

    // With the last argument true, a section of another kind gives way to an object.
    Doc other(R"({"synonym": 5})");
    QCOMPARE(::writeSynonymGroups(other.root(), {{"g", {"w"}}}, true), 0);
    QCOMPARE(other.text(), QByteArray(R"({"synonym":{"g":["w"]}})"));
}

// With the last argument false, an existing object is required. An absent section and one of
// another kind both return -1 and stay untouched. A null root returns -1 even with true.
void TestConfigRules::writeSynonymGroupsWithoutCreate()
{
    Doc absent(R"({"a": 1})");
    QCOMPARE(::writeSynonymGroups(absent.root(), {}, false), -1);
    QCOMPARE(absent.text(), QByteArray(R"({"a":1})"));
    Doc otherKind(R"({"synonym": "x"})");
    QCOMPARE(::writeSynonymGroups(otherKind.root(), {}, false), -1);
    QCOMPARE(otherKind.text(), QByteArray(R"({"synonym":"x"})"));
    QCOMPARE(::writeSynonymGroups(nullptr, {}, true), -1);
}

void TestConfigRules::groupNamesIgnoreCase()
{
    const QStringList names{"Yes", "no"};
    QVERIFY(hasGroupName(names, "yes"));
    QVERIFY(hasGroupName(names, "NO"));
    QVERIFY(!hasGroupName(names, "maybe"));
    // The entry being renamed does not collide with itself.
    QVERIFY(!hasGroupName(names, "YES", 0));
    // Index 1 leaves out "no", so "Yes" at index 0 still collides.
    QVERIFY(hasGroupName(names, "YES", 1));
}

// Each row stages some root members, writes into the stage and names the members that commit()
// should pass on. The written names come in the stage's order, which need not be the document's.
void TestConfigRules::stageHandsOnChangedMembers_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("names"); // the members staged
    QTest::addColumn<QByteArray>("writes"); // dotted path -> value, written into the stage in order
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QByteArray>("after");
    auto row = [](const char *name, const char *before, const QStringList &names,
                  const char *writes, const QStringList &written, const char *after) {
        QTest::newRow(name) << QByteArray(before) << names << QByteArray(writes) << written
                            << QByteArray(after);
    };
    row("no write", R"({"global": {"a": 1}, "z": 2})", {"global"}, "{}", {},
        R"({"global":{"a":1},"z":2})");
    // Writing back an equal value is no change, even for numbers without a short exact form. The
    // expected text has 17 significant digits, so 0.1 appears as 0.10000000000000001.
    row("the stored values written again", R"({"global": {"a": 1, "m": 0.1, "n": 1e300}})",
        {"global"}, R"({"global.a": 1, "global.m": 0.1, "global.n": 1e300})", {},
        R"({"global":{"a":1,"m":0.10000000000000001,"n":1.0000000000000001e+300}})");
    row("one of two members changed", R"({"global": {"a": 1}, "intentionrule": {"b": 2}})",
        {"global", "intentionrule"}, R"({"global.a": 1, "intentionrule.b": 3})", {"intentionrule"},
        R"({"global":{"a":1},"intentionrule":{"b":3}})");
    // "global" is written first but reported second, as it was staged second. In the document it
    // still stands before "z".
    row("members kept in their place", R"({"global": {"a": 1}, "z": 2, "largemodel": {}})",
        {"largemodel", "global"}, R"({"global.a": 5, "largemodel.k": "v"})",
        {"largemodel", "global"}, R"({"global":{"a":5},"z":2,"largemodel":{"k":"v"}})");
    // Staging an absent name creates nothing: "synonym" is not written and appears nowhere. The
    // other two are reported and appended in the order of the writes, not of staging.
    row("absent members appended as the writes made them", R"({"z": 1})",
        {"global", "synonym", "largemodel"}, R"({"largemodel.x": 1, "global.y": [2]})",
        {"largemodel", "global"}, R"({"z":1,"largemodel":{"x":1},"global":{"y":[2]}})");
    // The write below the string "x" fails, and the one into "global" still goes through.
    row("member of another kind blocks its writes", R"({"intentionrule": "x", "global": {}})",
        {"intentionrule", "global"}, R"({"intentionrule.a": 1, "global.a": 1})", {"global"},
        R"({"intentionrule":"x","global":{"a":1}})");
    row("member replaced whole", R"({"classify": {"old": 1}})", {"classify"}, R"({"classify": []})",
        {"classify"}, R"({"classify":[]})");
}

// Takes one row through a stage's whole life: copy the members, write into the copy, commit, then
// undo the commit.
void TestConfigRules::stageHandsOnChangedMembers()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, writes);
    ScriptDocument doc;
    doc.reset(jv_parse(before.constData()), true, true);
    QVERIFY(doc.root());
    const QByteArray original = pretty(doc.value());
    QStringList announced;
    connect(&doc, &ScriptDocument::changed, this, [&](const std::vector<DocChange> &changes) {
        // A member of the root has an empty section, so "global" is recorded as "/global".
        for (const DocChange &c : changes)
            announced << QString::fromStdString(c.unit.section + "/" + c.unit.name);
    });

    ConfigStage stage(doc.root(), toNames(names));
    QVERIFY(stage.root());
    Doc paths(writes.constData());
    for (uint32_t i = 0; i < jo_count(paths.root()); ++i) {
        // The value in the list stays owned by that document, so the stage is given a fresh copy
        // made by serializing and parsing.
        JsonValue *v = jv_parse(compact(jo_value_at(paths.root(), i)).constData());
        // The stage takes the value over only on success; after a refused path it is still ours to
        // free.
        if (jo_path_set_value(stage.root(), jo_name_at(paths.root(), i), v) != 0)
            jv_free(v);
    }
    // Nothing reaches the document before the stage is committed.
    QCOMPARE(pretty(doc.value()), original);
    QFETCH(QStringList, written);
    QCOMPARE(fromNames(stage.commit(doc)), written);
    QTEST(compact(doc.value()), "after");
    // One write per member: the owner announces each written member once, and nothing else.
    QStringList expectedUnits;
    for (const QString &name : written)
        expectedUnits << QLatin1Char('/') + name;
    QCOMPARE(announced, expectedUnits);
    QCOMPARE(doc.isModified(), !written.isEmpty());
    // After the first commit the stage equals the document, so a second one finds nothing to
    // write.
    QCOMPARE(stage.commit(doc), std::vector<std::string>());

    // The edit takes the document back byte for byte.
    const DocumentEdit edit = doc.takeEdit();
    // The edit holds what the commit wrote, so it is empty exactly when no member was written.
    QCOMPARE(edit.empty(), written.isEmpty());
    if (!edit.empty()) {
        // The argument false applies the edit backwards.
        QVERIFY(doc.apply(edit, false));
        QCOMPARE(pretty(doc.value()), original);
        QVERIFY(!doc.isModified());
    }
}

void TestConfigRules::stageWithoutDocument()
{
    // A null root gives a stage without a root of its own, and the writers answer with -1.
    ConfigStage none(nullptr, {"global"});
    QVERIFY(!none.root());
    QCOMPARE(writeTextRule(none.root(), "global.ttsurl", QStringLiteral("x")), -1);

    // A stage over one document handed to an owner without one writes nothing.
    Doc source(R"({"global": {}})");
    // The stage works on a copy, so the write below does not show in the source document.
    ConfigStage stage(source.root(), {"global"});
    QCOMPARE(writeTextRule(stage.root(), "global.ttsurl", QStringLiteral("x")), 0);
    ScriptDocument empty;
    QCOMPARE(stage.commit(empty), std::vector<std::string>());
    // Without a document no edit may be left open, or a later one would begin inside it.
    QVERIFY(!empty.editOpen());
    QCOMPARE(source.text(), QByteArray(R"({"global":{}})"));
}

// A QCoreApplication is enough, as nothing here creates a widget.
QTEST_GUILESS_MAIN(TestConfigRules)
#include "tst_configrules.moc"
