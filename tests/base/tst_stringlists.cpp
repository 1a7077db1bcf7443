// String lists in the document's arrays: reading them, building a detached array for the
// document's owner, filling an array of an object built aside, and the prompt-text rule.

#include "base/stringlists.h"
#include "model/json.h"

#include <QtTest>

namespace {

// A failed serialisation shows up as a marker text, so a comparison fails on it instead of taking
// it for an empty result.
QByteArray compact(const JsonValue *v)
{
    char *t = jv_serialize(v);
    // The bytes are copied into the QByteArray first, because jv_free_text then releases the C
    // string they came from.
    const QByteArray out = t ? QByteArray(t) : QByteArray("<none>");
    jv_free_text(t);
    return out;
}

// A parsed object, freed at the end of the test.
class Doc
{
public:
    // The parsed value is owned by this object from here on, and the destructor frees it once,
    // together with whatever was attached to it in the meantime.
    explicit Doc(const QByteArray &json) : m_value(jv_parse(json.constData())) {}
    ~Doc() { jv_free(m_value); }
    // A copy would hold the same pointer, and the second destructor would free the value again.
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;
    // Borrowed from the parsed value: usable only while this Doc lives, and not to be freed by the
    // caller.
    JsonObject *root() const { return jv_object(m_value); }
    QByteArray text() const { return compact(m_value); }

private:
    JsonValue *m_value = nullptr;
};

} // namespace

class TestStringLists : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void detachedArray();
    void set_data();
    void set();
    void setKeepsTheArrayRecord();
    void promptTexts_data();
    void promptTexts();
};

// An absent member, a value that is not an array and a path blocked by a string all give the same
// empty list, so a caller cannot tell these cases apart from the result.
void TestStringLists::read_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain member") << QByteArray(R"({"k": ["a", "贷款"]})") << QByteArray("k")
                                  << QStringList{"a", QStringLiteral("贷款")};
    QTest::newRow("dotted path") << QByteArray(R"({"c": {"t": ["x"]}})") << QByteArray("c.t")
                                 << QStringList{"x"};
    // Each of the five items keeps its place: 1, null and {} turn into empty strings, so "b" is
    // still at index 4. Skipping them would shift the later items.
    QTest::newRow("items of other kinds read empty")
        << QByteArray(R"({"k": ["a", 1, null, {}, "b"]})") << QByteArray("k")
        << QStringList{"a", "", "", "", "b"};
    QTest::newRow("absent") << QByteArray(R"({})") << QByteArray("k") << QStringList();
    QTest::newRow("not an array") << QByteArray(R"({"k": "a"})") << QByteArray("k")
                                  << QStringList();
    QTest::newRow("path through a string")
        << QByteArray(R"({"c": "x"})") << QByteArray("c.t") << QStringList();
}

void TestStringLists::read()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, path);
    Doc doc(json);
    QTEST(jsonStringList(doc.root(), path.constData()), "expected");
    // Runs for every row, so a null object must give an empty list whatever the path looks like.
    QCOMPARE(jsonStringList(nullptr, path.constData()), QStringList());
}

void TestStringLists::detachedArray()
{
    JsonValue *v = jsonStringArray({"a", "", QStringLiteral("利率")});
    QVERIFY(v);
    QCOMPARE(compact(v), QByteArray(R"(["a","","利率"])"));
    // Detached: the document's owner can take it.
    Doc doc(R"({"k": 1})");
    // After the zero return the array is part of the document and doc's destructor frees it;
    // freeing v here as well would release it twice. The former value 1 of "k" is replaced.
    QCOMPARE(jo_set_value(doc.root(), "k", v), 0);
    QCOMPARE(doc.text(), QByteArray(R"({"k":["a","","利率"]})"));

    // An empty list gives a real empty array, not null. This one is never attached to a document,
    // so the test has to free it.
    JsonValue *empty = jsonStringArray({});
    QCOMPARE(compact(empty), QByteArray("[]"));
    jv_free(empty);
}

// Every row writes the same list, x and y. The expected text also fixes the member order: "z"
// still follows "k" when "k" existed before, and precedes it when "k" had to be appended.
void TestStringLists::set_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("array refilled in place")
        << QByteArray(R"({"k": ["old", "older"], "z": 1})") << QByteArray("k") << true
        << QByteArray(R"({"k":["x","y"],"z":1})");
    QTest::newRow("other kind replaced in place")
        << QByteArray(R"({"k": "text", "z": 1})") << QByteArray("k") << true
        << QByteArray(R"({"k":["x","y"],"z":1})");
    QTest::newRow("absent: appended") << QByteArray(R"({"z": 1})") << QByteArray("k") << true
                                      << QByteArray(R"({"z":1,"k":["x","y"]})");
    QTest::newRow("missing objects on the path made")
        << QByteArray(R"({})") << QByteArray("c.t") << true
        << QByteArray(R"({"c":{"t":["x","y"]}})");
    // A refusal leaves the document as it was: "c" is not overwritten with an object to make room
    // for "t".
    QTest::newRow("path through a string refused")
        << QByteArray(R"({"c": "s"})") << QByteArray("c.t") << false << QByteArray(R"({"c":"s"})");
}

void TestStringLists::set()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, path);
    Doc doc(json);
    // The call has to come before doc.text(), since the "after" column describes the document once
    // the list is written.
    QTEST(setJsonStringList(doc.root(), path.constData(), {"x", "y"}), "ok");
    QTEST(doc.text(), "after");
}

// Compares the array's address, not just its contents: code holding a JsonArray pointer can go on
// using it after a refill, even when the new list is empty.
void TestStringLists::setKeepsTheArrayRecord()
{
    Doc doc(R"({"k": ["a"]})");
    const JsonArray *before = jo_get_array(doc.root(), "k");
    QVERIFY(setJsonStringList(doc.root(), "k", {}));
    QCOMPARE(jo_get_array(doc.root(), "k"), before);
    QCOMPARE(doc.text(), QByteArray(R"({"k":[]})"));
    QVERIFY(!setJsonStringList(nullptr, "k", {"a"}));
}

void TestStringLists::promptTexts_data()
{
    QTest::addColumn<QStringList>("playbacks");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("texts kept, files and addresses left out")
        << QStringList{QStringLiteral("您好"), "voice/a.wav", "http://h/a", "b.mp3"}
        << QStringList{QStringLiteral("您好")};
    // With a point in the text, exactly two characters must follow the last one. "v1.2" has one,
    // "x." none and "end.wav" three, so they go; "ok.是的" and "a.b.cd" have two and stay.
    // Characters are counted, not UTF-8 bytes, of which 是的 takes six.
    QTest::newRow("two characters after the last point")
        << QStringList{"ok.是的", "v1.2", "a.b.cd", "x.", "end.wav"}
        << QStringList{"ok.是的", "a.b.cd"};
    // There is no point here for the extension rule to act on, so the address form alone must rule
    // it out.
    QTest::newRow("address without an extension") << QStringList{"ftp://srv"} << QStringList();
    QTest::newRow("none") << QStringList() << QStringList();
}

void TestStringLists::promptTexts()
{
    QFETCH(QStringList, playbacks);
    QTEST(promptTextsOf(playbacks), "expected");
}

QTEST_APPLESS_MAIN(TestStringLists)
#include "tst_stringlists.moc"
