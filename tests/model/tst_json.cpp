/*
 * Tests a C-style JSON library from the outside: reading, writing, editing by name, position and
 * dotted path, copying, streaming output and change counting. Many checks turn a tree into compact
 * or indented text and compare it with a literal, with data slots supplying the rows. Where a
 * literal would be impractical, the same edits go to a second model, either a plain list or a tree
 * built by the setters, and the two must agree. Ownership runs through all of it: a successful set
 * gives the value to the tree, a detach gives it back, and a refused call leaves it with the
 * caller. Each test builds its own trees.
 */
#include "model/json.h"
#include "model/jsonedit.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Frees a whole tree through its root. Hold a value in a ValuePtr only while it has no parent:
// call release() when a container takes it, and wrap it again after a detach.
struct ValueDeleter
{
    void operator()(JsonValue *v) const { jv_free(v); }
};
using ValuePtr = std::unique_ptr<JsonValue, ValueDeleter>;

// The compact form serves as the equality test for trees throughout, because it shows member
// order, value kinds and exact numbers at once.
QByteArray compact(const JsonValue *v)
{
    char *t = jv_serialize(v);
    // An empty result stands for a failed write. No JSON text is empty, so it cannot be confused
    // with a value that was written.
    if (!t)
        return QByteArray();
    // The bytes are copied before the library's block is given back through jv_free_text, so
    // callers never have to release anything.
    QByteArray out(t);
    jv_free_text(t);
    return out;
}

QByteArray pretty(const JsonValue *v)
{
    char *t = jv_serialize_pretty(v);
    if (!t)
        return QByteArray();
    QByteArray out(t);
    jv_free_text(t);
    return out;
}

// Compact text of what the reader makes of text, or "FAIL".
QByteArray readBack(const QByteArray &text)
{
    // The text reaches the reader as a zero-terminated string, so rows cannot carry a raw zero
    // byte; parseN covers those. FAIL is not the compact form of any value, so a refusal cannot
    // look like a result.
    ValuePtr v(jv_parse(text.constData()));
    return v ? compact(v.get()) : QByteArray("FAIL");
}

// Names in stored order, joined by commas.
QByteArray memberOrder(const JsonObject *o)
{
    QByteArray out;
    for (uint32_t i = 0; i < jo_count(o); ++i) {
        if (i)
            out += ',';
        out += jo_name_at(o, i);
    }
    return out;
}

// A text large enough for its containers to span many of the reader's chunks, with one object
// too large to share a chunk. Names are unique within each object.
QByteArray largeDocument()
{
    // Other tests depend on this shape: big holds b0 to b4999 and nodes holds n0 to n1499, each
    // node with label, pos, list and flag. Changing the counts or names means changing the random
    // paths in editParsedTreeLikeBuiltTree as well.
    QByteArray t = "{\"big\":{";
    for (int i = 0; i < 5000; ++i)
        t += (i ? ",\"b" : "\"b") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    t += "},\"nodes\":{";
    for (int i = 0; i < 1500; ++i) {
        // For i = 0 the y value is the text -0, so the sign of a zero has to survive every round
        // trip made with this document. The label mixes an escaped slash with a character of
        // several bytes.
        t += (i ? ",\"n" : "\"n") + QByteArray::number(i) + "\":{\"label\":\"node "
             + QByteArray::number(i) + " \\/ \u6d41\",\"pos\":{\"x\":" + QByteArray::number(i)
             + ",\"y\":-" + QByteArray::number(i) + "},\"list\":[\"a\",[true,null,{}],{\"k\":[]}],"
             + "\"flag\":" + (i % 2 ? "true" : "false") + "}";
    }
    t += "},\"tail\":[1,2,3]}";
    return t;
}

// Every object member that is itself a container, below the root, in pre-order.
void collectNested(JsonValue *v, bool isRoot, QVector<QPair<JsonObject *, QByteArray>> &out)
{
    // Containers inside arrays are searched but not recorded, because callers detach by object and
    // name. The walk recurses once per level, so it suits only trees of modest depth.
    if (JsonObject *o = jv_object(v)) {
        for (uint32_t i = 0; i < jo_count(o); ++i) {
            JsonValue *m = jo_value_at(o, i);
            // The name is stored rather than the position, since detaching one member moves
            // another into its slot. Appending before the recursion puts a container ahead of its
            // descendants, so a caller going backwards through the list reaches descendants first.
            if (jv_object(m) || jv_array(m))
                out.append({o, QByteArray(jo_name_at(o, i))});
            collectNested(m, false, out);
        }
    } else if (JsonArray *a = jv_array(v)) {
        for (uint32_t i = 0; i < ja_count(a); ++i)
            collectNested(ja_value_at(a, i), false, out);
    }
    Q_UNUSED(isRoot);
}

// A copy made with the setters only, so none of it shares the reader's storage.
JsonValue *builtCopy(const JsonValue *v)
{
    // Works from the bottom up: a child is complete and has no parent when its container takes it.
    // Scalars go through their compact text, which keeps the L form and the exact double.
    if (const JsonObject *o = jv_object(v)) {
        JsonValue *c = jv_init_object();
        for (uint32_t i = 0; i < jo_count(o); ++i)
            jo_set_value(jv_object(c), jo_name_at(o, i), builtCopy(jo_value_at(o, i)));
        return c;
    }
    if (const JsonArray *a = jv_array(v)) {
        JsonValue *c = jv_init_array();
        for (uint32_t i = 0; i < ja_count(a); ++i)
            ja_append_value(jv_array(c), builtCopy(ja_value_at(a, i)));
        return c;
    }
    // A scalar read back on its own is a block of its own.
    return jv_parse(compact(v).constData());
}

} // namespace

// Qt Test runs the private slots as tests. A slot named after a test with _data added is not a
// test itself but fills the rows that test is run with. The check macros return from the function
// they stand in when they fail, so a failing check skips the rest of that slot.
class TestJson : public QObject
{
    Q_OBJECT

private slots:
    void changeCount_data();
    void changeCount();
    void reader_data();
    void reader();
    void nesting_data();
    void nesting();
    void parseN();
    void writerNumbers_data();
    void writerNumbers();
    void writerEscapes_data();
    void writerEscapes();
    void prettyLayout_data();
    void prettyLayout();
    void int64Passthrough();
    void numbersIgnoreLocale();
    void deepTreeFromSetters();
    void memberOrderAfterRemoval();
    void lookupsFromTwoThreads();
    void moveMember_data();
    void moveMember();
    void setValueRules();
    void detachReturnsOwnership();
    void refusesCycles();
    void nanRefusedEverywhere();
    void pathOperations();
    void pathSetFailureLeavesNoTrace();
    void arrays();
    void editReaderBuiltTree();
    void detachedMembersOutliveContainer();
    void detachedContainersOutliveTree_data();
    void detachedContainersOutliveTree();
    void editParsedTreeLikeBuiltTree();
    void manyMembers();
    void memberLookupFollowsEdits_data();
    void memberLookupFollowsEdits();
    void memberLookupInLargeObjects();
    void valueAccessors_data();
    void valueAccessors();
    void copies_data();
    void copies();
    void copyOfDeepTree();
    void stringRefKind();
    void streamingWriters_data();
    void streamingWriters();
    void streamingWriterStops();
    void nullArguments();
};

// Each row gives a text and the compact form of what it reads as. Since text after the root value
// is ignored, a fault at the end of a number or literal can pass at the root and fail inside an
// array, which is why some cases appear in both forms.
void TestJson::reader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected"); // compact form, or FAIL

    QTest::newRow("bom skipped") << QByteArray("\xEF\xBB\xBF{\"a\":1}") << QByteArray("{\"a\":1}");
    QTest::newRow("bom alone") << QByteArray("\xEF\xBB\xBF") << QByteArray("FAIL");
    QTest::newRow("partial bom") << QByteArray("\xEF\xBB{}") << QByteArray("FAIL");
    // Only the first value counts: reading stops after the closing brace and xyz is never judged.
    QTest::newRow("text after value ignored") << QByteArray("{}xyz") << QByteArray("{}");
    QTest::newRow("second value ignored") << QByteArray("[1] [2]") << QByteArray("[1]");
    QTest::newRow("empty text") << QByteArray("") << QByteArray("FAIL");
    QTest::newRow("only white space") << QByteArray(" \t\r\n") << QByteArray("FAIL");
    QTest::newRow("vertical tab and form feed are space")
        << QByteArray("\v\f[\v1\f]") << QByteArray("[1]");
    QTest::newRow("unknown first byte") << QByteArray("+1") << QByteArray("FAIL");
    QTest::newRow("no comments") << QByteArray("/* */ 1") << QByteArray("FAIL");

    // One comma may follow the last item or member. It needs a value before it, so [,] fails, and
    // a second comma fails as well.
    QTest::newRow("array trailing comma") << QByteArray("[1,2,]") << QByteArray("[1,2]");
    QTest::newRow("array trailing comma and space")
        << QByteArray("[1 , 2 , ]") << QByteArray("[1,2]");
    QTest::newRow("object trailing comma") << QByteArray("{\"a\":1,}") << QByteArray("{\"a\":1}");
    QTest::newRow("lone comma in array") << QByteArray("[,]") << QByteArray("FAIL");
    QTest::newRow("lone comma in object") << QByteArray("{,}") << QByteArray("FAIL");
    QTest::newRow("two trailing commas") << QByteArray("[1,,]") << QByteArray("FAIL");
    QTest::newRow("missing comma") << QByteArray("[1 2]") << QByteArray("FAIL");
    QTest::newRow("comma then end") << QByteArray("[1,") << QByteArray("FAIL");
    QTest::newRow("unclosed array") << QByteArray("[1") << QByteArray("FAIL");
    QTest::newRow("wrong closer") << QByteArray("[1}") << QByteArray("FAIL");
    QTest::newRow("empty containers") << QByteArray("[ [ ] , { } ]") << QByteArray("[[],{}]");
    // Names must be unique among siblings only. The rows that follow use the same name at
    // different levels, which has to read.
    QTest::newRow("duplicate name") << QByteArray("{\"a\":1,\"a\":2}") << QByteArray("FAIL");
    QTest::newRow("same name in nested objects")
        << QByteArray("{\"a\":{\"a\":1},\"b\":[{\"a\":2}]}")
        << QByteArray("{\"a\":{\"a\":1},\"b\":[{\"a\":2}]}");
    // The inner object is finished before the outer id arrives, so whatever the reader uses to
    // spot duplicates must not carry the inner id over to the outer object.
    QTest::newRow("outer name survives inner object")
        << QByteArray("{\"x\":[{\"id\":1}],\"id\":2}")
        << QByteArray("{\"x\":[{\"id\":1}],\"id\":2}");
    QTest::newRow("name not a string") << QByteArray("{a:1}") << QByteArray("FAIL");
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << QByteArray("FAIL");
    QTest::newRow("missing member value") << QByteArray("{\"a\":}") << QByteArray("FAIL");
    QTest::newRow("space around colon") << QByteArray("{ \"a\" : 1 }") << QByteArray("{\"a\":1}");

    QTest::newRow("escape e9") << QByteArray("\"\\u00e9\"") << QByteArray("\"\xC3\xA9\"");
    QTest::newRow("escape upper-case hex")
        << QByteArray("\"\\u00E9\"") << QByteArray("\"\xC3\xA9\"");
    QTest::newRow("escape three bytes")
        << QByteArray("\"\\u4e2d\"") << QByteArray("\"\xE4\xB8\xAD\"");
    // The pair combines as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which takes the four bytes F0
    // 9F 98 80 in UTF-8. Half a pair, or a high half followed by anything but a low one, is
    // refused.
    QTest::newRow("surrogate pair")
        << QByteArray("\"\\ud83d\\ude00\"") << QByteArray("\"\xF0\x9F\x98\x80\"");
    QTest::newRow("lone low surrogate") << QByteArray("\"\\ude00\"") << QByteArray("FAIL");
    QTest::newRow("high surrogate alone") << QByteArray("\"\\ud83d\"") << QByteArray("FAIL");
    QTest::newRow("high surrogate then text") << QByteArray("\"\\ud83dx\"") << QByteArray("FAIL");
    QTest::newRow("high surrogate then non-low")
        << QByteArray("\"\\ud83d\\u0041\"") << QByteArray("FAIL");
    QTest::newRow("two high surrogates") << QByteArray("\"\\ud83d\\ud83d\"") << QByteArray("FAIL");
    QTest::newRow("short \\u") << QByteArray("\"\\u12\"") << QByteArray("FAIL");
    QTest::newRow("\\u at end of text") << QByteArray("\"\\u00") << QByteArray("FAIL");
    QTest::newRow("bad hex digit") << QByteArray("\"\\u00g0\"") << QByteArray("FAIL");
    // The text comes back unchanged because the writer uses the same short escapes, including the
    // one for the slash.
    QTest::newRow("simple escapes") << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"")
                                    << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"");
    QTest::newRow("unknown escape") << QByteArray("\"\\x41\"") << QByteArray("FAIL");
    QTest::newRow("escaped apostrophe") << QByteArray("\"\\'\"") << QByteArray("FAIL");
    // Control bytes have to be escaped inside strings, even though a tab or line feed is accepted
    // as space between values.
    QTest::newRow("raw tab in string") << QByteArray("\"a\tb\"") << QByteArray("FAIL");
    QTest::newRow("raw line feed in string") << QByteArray("\"a\nb\"") << QByteArray("FAIL");
    // Bytes from 0x7F upwards are passed through untouched and are not checked as UTF-8: FF and a
    // lone C3 both survive.
    QTest::newRow("raw 7f and high bytes pass")
        << QByteArray("\"\x7F\xFF\xC3\"") << QByteArray("\"\x7F\xFF\xC3\"");
    QTest::newRow("unterminated string") << QByteArray("\"abc") << QByteArray("FAIL");
    QTest::newRow("backslash at end") << QByteArray("\"abc\\") << QByteArray("FAIL");
    QTest::newRow("escaped quote does not close") << QByteArray("\"a\\\"") << QByteArray("FAIL");
    // Strings are handed out zero-terminated, so the text stops at the escaped zero and cd is
    // dropped.
    QTest::newRow("u0000 ends the text")
        << QByteArray("[\"ab\\u0000cd\"]") << QByteArray("[\"ab\"]");
    // Dropping what follows the zero does not excuse it from the syntax: \q is still an unknown
    // escape and fails the whole text.
    QTest::newRow("u0000 rest still checked")
        << QByteArray("\"a\\u0000\\q\"") << QByteArray("FAIL");
    // The first name is cut to a, which makes the second a its duplicate.
    QTest::newRow("u0000 in name") << QByteArray("{\"a\\u0000x\":1,\"a\":2}") << QByteArray("FAIL");

    QTest::newRow("zero") << QByteArray("0") << QByteArray("0");
    QTest::newRow("minus zero") << QByteArray("-0") << QByteArray("-0");
    QTest::newRow("half") << QByteArray("0.5") << QByteArray("0.5");
    QTest::newRow("minus half") << QByteArray("-0.5") << QByteArray("-0.5");
    QTest::newRow("exponent") << QByteArray("1e5") << QByteArray("100000");
    QTest::newRow("exponent signs") << QByteArray("[1E+2,25e-1]") << QByteArray("[100,2.5]");
    // A point may have digits on one side only, as in 1. or -.5, but the later row with -. has
    // none at all and fails.
    QTest::newRow("bare point") << QByteArray("[1.]") << QByteArray("[1]");
    QTest::newRow("minus point") << QByteArray("[-.5]") << QByteArray("[-0.5]");
    QTest::newRow("point exponent") << QByteArray("[2.e3]") << QByteArray("[2000]");
    QTest::newRow("zero point exponent") << QByteArray("[0.e1]") << QByteArray("[0]");
    // These rows show that the number is refused outright. If the reader merely stopped after the
    // first 0, the root forms would read as 0 with the rest ignored.
    QTest::newRow("leading zero") << QByteArray("01") << QByteArray("FAIL");
    QTest::newRow("minus leading zero") << QByteArray("-01") << QByteArray("FAIL");
    QTest::newRow("double zero") << QByteArray("00") << QByteArray("FAIL");
    // A zero followed directly by an exponent is refused, while 0.e1 and 0.0e-999 read because a
    // point comes between.
    QTest::newRow("zero exponent") << QByteArray("0e5") << QByteArray("FAIL");
    QTest::newRow("minus zero exponent") << QByteArray("[-0e1]") << QByteArray("FAIL");
    QTest::newRow("hex") << QByteArray("0x10") << QByteArray("FAIL");
    QTest::newRow("hex upper") << QByteArray("[0X1A]") << QByteArray("FAIL");
    QTest::newRow("minus hex") << QByteArray("-0x1p3") << QByteArray("FAIL");
    QTest::newRow("zero then x letter") << QByteArray("[0xg]") << QByteArray("FAIL");
    QTest::newRow("overflow") << QByteArray("1e999") << QByteArray("FAIL");
    QTest::newRow("negative overflow") << QByteArray("-1e999") << QByteArray("FAIL");
    // A nonzero number too small for a double is an error instead of becoming 0. The next row
    // differs because its digits are all zero, so 0 is the exact result and no underflow takes
    // place.
    QTest::newRow("underflow to zero") << QByteArray("1e-400") << QByteArray("FAIL");
    QTest::newRow("exact zero with huge exponent") << QByteArray("[0.0e-999]") << QByteArray("[0]");
    QTest::newRow("smallest subnormal reads")
        << QByteArray("4.9406564584124654e-324") << QByteArray("4.9406564584124654e-324");
    // Subnormal doubles are accepted. They hold fewer significant bits, so the 17 digits written
    // back visibly differ from 1e-310 although the double is the same.
    QTest::newRow("subnormal reads")
        << QByteArray("[1e-310]") << QByteArray("[9.9999999999999694e-311]");
    QTest::newRow("largest double")
        << QByteArray("1.7976931348623157e308") << QByteArray("1.7976931348623157e+308");
    QTest::newRow("lone minus") << QByteArray("-") << QByteArray("FAIL");
    QTest::newRow("minus point alone") << QByteArray("[-.]") << QByteArray("FAIL");
    QTest::newRow("minus infinity") << QByteArray("-inf") << QByteArray("FAIL");
    QTest::newRow("minus infinity word") << QByteArray("-Infinity") << QByteArray("FAIL");
    QTest::newRow("minus nan") << QByteArray("-nan") << QByteArray("FAIL");
    // The number ends before the e, because no digits follow it. At the root the e is ignored as
    // trailing text; in the array of the next row it stands where a comma or bracket must be, so
    // the text fails.
    QTest::newRow("exponent without digits") << QByteArray("1e") << QByteArray("1");
    QTest::newRow("exponent without digits in array") << QByteArray("[1e]") << QByteArray("FAIL");
    QTest::newRow("many digits") << QByteArray("[123456789012345678901234567890]")
                                 << QByteArray("[1.2345678901234568e+29]");

    // An L introduces a 64-bit integer whose prefix picks the base: 0x means hex, a leading 0
    // means octal. It is always written back in decimal, so L0x10 becomes L16 and L010 becomes L8.
    QTest::newRow("L hex") << QByteArray("L0x10") << QByteArray("L16");
    QTest::newRow("L negative") << QByteArray("L-5") << QByteArray("L-5");
    QTest::newRow("L plus") << QByteArray("L+7") << QByteArray("L7");
    QTest::newRow("L octal") << QByteArray("L010") << QByteArray("L8");
    // 8 is not an octal digit, so the integer ends after the 0 and the 8 is left where a comma or
    // bracket is needed.
    QTest::newRow("L octal stops at 8") << QByteArray("[L08]") << QByteArray("FAIL");
    QTest::newRow("L leading space") << QByteArray("[L 12]") << QByteArray("[L12]");
    // Without digits the value is 0 and reading goes on right after the L. That works when a
    // bracket follows, but in the next row it finds the minus sign and fails.
    QTest::newRow("L no digits") << QByteArray("[L]") << QByteArray("[L0]");
    QTest::newRow("L no digits continues after L") << QByteArray("[L-]") << QByteArray("FAIL");
    // The prefix without a hex digit counts as the plain number 0; the x that remains is ignored
    // at the root.
    QTest::newRow("L 0x without hex digit") << QByteArray("L0x") << QByteArray("L0");
    // Values out of range are clamped to the nearest 64-bit limit, not refused, unlike a decimal
    // number such as 1e999.
    QTest::newRow("L saturates high")
        << QByteArray("L99999999999999999999") << QByteArray("L9223372036854775807");
    QTest::newRow("L saturates low")
        << QByteArray("L-9223372036854775809") << QByteArray("L-9223372036854775808");
    QTest::newRow("L minimum") << QByteArray("L-9223372036854775808")
                               << QByteArray("L-9223372036854775808");
    QTest::newRow("L in object") << QByteArray("{\"id\":L123456789012345}")
                                 << QByteArray("{\"id\":L123456789012345}");

    QTest::newRow("literals") << QByteArray("[true,false,null]") << QByteArray("[true,false,null]");
    // Only the four letters are matched, so the x is ignored at the root. Inside an array, as in
    // the next row, it is an error.
    QTest::newRow("literal followed by letters") << QByteArray("truex") << QByteArray("true");
    QTest::newRow("literal letters in array") << QByteArray("[nullx]") << QByteArray("FAIL");
    QTest::newRow("truncated literal") << QByteArray("tru") << QByteArray("FAIL");
    QTest::newRow("wrong case literal") << QByteArray("True") << QByteArray("FAIL");
}

void TestJson::reader()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(readBack(text), expected);
}

// The limit applies to the depth of a value, with the root at 0. In 2048 arrays the 1 sits at
// depth 2048 and reads, and one array more puts it at 2049, which fails. With nothing inside, 2049
// arrays still read because the innermost one is only at depth 2048.
void TestJson::nesting_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reads");

    auto arrays = [](int n) { return QByteArray(n, '[') + "1" + QByteArray(n, ']'); };
    auto objects = [](int n) {
        QByteArray t;
        for (int i = 0; i < n; ++i)
            t += "{\"a\":";
        return t + "1" + QByteArray(n, '}');
    };
    QTest::newRow("2048 arrays") << arrays(2048) << true;
    QTest::newRow("2049 arrays") << arrays(2049) << false;
    QTest::newRow("2048 objects") << objects(2048) << true;
    QTest::newRow("2049 objects") << objects(2049) << false;
    QTest::newRow("2049th level empty") << (QByteArray(2049, '[') + QByteArray(2049, ']')) << true;
    QTest::newRow("2050th level empty") << (QByteArray(2050, '[') + QByteArray(2050, ']')) << false;
    // This text would fail anyway for want of closers. What matters is that the reader refuses it
    // in an orderly way and does not run out of stack first.
    QTest::newRow("100000 openings") << QByteArray(100000, '[') << false;
}

void TestJson::nesting()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, reads);
    ValuePtr v(jv_parse(text.constData()));
    QCOMPARE(v != nullptr, reads);
    // Rows that are expected to fail give a null value, and there is nothing more to check for
    // them.
    if (v) {
        // The writers and the freeing walk handle the deepest readable tree.
        QCOMPARE(compact(v.get()), text);
        QVERIFY(!pretty(v.get()).isEmpty());
    }
}

void TestJson::parseN()
{
    // The two x bytes lie past the length of 5 passed in. There is no closing zero, so a reader
    // that relied on one would run off the array.
    const char buf[] = {'[', '1', ',', '2', ']', 'x', 'x'};
    ValuePtr v(jv_parse_n(buf, 5));
    QCOMPARE(compact(v.get()), QByteArray("[1,2]"));
    // The range ends before the closing bracket: nothing beyond it may be read.
    QVERIFY(!jv_parse_n(buf, 4));
    // A string that runs to the end of the range.
    const char str[] = {'"', 'a', 'b'};
    // The string is still open when the range ends, which must be an error even though no zero
    // byte marks that end.
    QVERIFY(!jv_parse_n(str, sizeof str));
    const char num[] = {'1', '2', '3'};
    // With a length of 2 the number ends after 12 although a further digit sits right behind the
    // range.
    ValuePtr n(jv_parse_n(num, 2));
    QCOMPARE(jv_number(n.get()), 12.0);
    const char lit[] = {'t', 'r', 'u'};
    QVERIFY(!jv_parse_n(lit, sizeof lit));
    // A zero byte inside the range ends the text there.
    const char zero[] = "[1]\0garbage";
    // sizeof counts the closing zero of the literal, so 1 is taken off. The range is then 11 bytes
    // long, and only the three before the inner zero are used.
    ValuePtr z(jv_parse_n(zero, sizeof zero - 1));
    QCOMPARE(compact(z.get()), QByteArray("[1]"));
    const char zeroInside[] = "[1,\0 2]";
    // Here the inner zero cuts the text to [1, which is incomplete, so the 2] behind it must not
    // rescue it.
    QVERIFY(!jv_parse_n(zeroInside, sizeof zeroInside - 1));
    QVERIFY(!jv_parse_n(buf, 0));
}

// The expected texts have up to 17 significant digits, enough for any double to read back
// unchanged. The exponent form begins where a whole number would need more than 17 digits, so 1e16
// is written out and 1e17 is not. It also begins below 0.0001.
void TestJson::writerNumbers_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QByteArray>("text");

    // No double equals 0.2 exactly, and 17 digits make that visible. A shorter text would look
    // nicer but is not what the writer gives.
    QTest::newRow("0.2") << 0.2 << QByteArray("0.20000000000000001");
    QTest::newRow("120") << 120.0 << QByteArray("120");
    QTest::newRow("1e21") << 1e21 << QByteArray("1e+21");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("minus zero") << -0.0 << QByteArray("-0");
    QTest::newRow("negative whole") << -2500.0 << QByteArray("-2500");
    QTest::newRow("negative fraction") << -3.5 << QByteArray("-3.5");
    QTest::newRow("1e-5") << 1e-5 << QByteArray("1.0000000000000001e-05");
    QTest::newRow("0.0001") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("below 1e15") << 999999999999999.0 << QByteArray("999999999999999");
    QTest::newRow("1e15") << 1e15 << QByteArray("1000000000000000");
    QTest::newRow("1e16") << 1e16 << QByteArray("10000000000000000");
    QTest::newRow("1e17") << 1e17 << QByteArray("1e+17");
    QTest::newRow("2^53+2") << 9007199254740994.0 << QByteArray("9007199254740994");
    QTest::newRow("big whole") << 123456789012345678.0 << QByteArray("1.2345678901234568e+17");
    QTest::newRow("third") << 1.0 / 3 << QByteArray("0.33333333333333331");
    QTest::newRow("smallest subnormal")
        << 4.9406564584124654e-324 << QByteArray("4.9406564584124654e-324");
    QTest::newRow("largest") << std::numeric_limits<double>::max()
                             << QByteArray("1.7976931348623157e+308");
}

void TestJson::writerNumbers()
{
    QFETCH(double, x);
    QFETCH(QByteArray, text);
    ValuePtr v(jv_init_number(x));
    QVERIFY(v);
    QCOMPARE(compact(v.get()), text);
    // Everything the writer writes reads back to the same double.
    ValuePtr back(jv_parse(text.constData()));
    QVERIFY(back);
    QCOMPARE(jv_kind(back.get()), int32_t(JV_NUMBER));
    double y = jv_number(back.get());
    // Comparing with == treats 0 and -0 as equal, so the sign is checked separately for the minus
    // zero row.
    QCOMPARE(std::signbit(y), std::signbit(x));
    QVERIFY(y == x);
}

void TestJson::writerEscapes_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("slash and line feed") << QByteArray("a/b\n") << QByteArray("\"a\\/b\\n\"");
    QTest::newRow("byte 01") << QByteArray("\x01") << QByteArray("\"\\u0001\"");
    QTest::newRow("byte 0b") << QByteArray("\x0B") << QByteArray("\"\\u000b\"");
    QTest::newRow("byte 1f") << QByteArray("\x1F") << QByteArray("\"\\u001f\"");
    QTest::newRow("named controls") << QByteArray("\b\t\f\r") << QByteArray("\"\\b\\t\\f\\r\"");
    QTest::newRow("quote and backslash") << QByteArray("\"\\") << QByteArray("\"\\\"\\\\\"");
    QTest::newRow("7f unchanged") << QByteArray("\x7F") << QByteArray("\"\x7F\"");
    QTest::newRow("utf-8 unchanged") << QByteArray("中文") << QByteArray("\"中文\"");
    QTest::newRow("invalid utf-8 unchanged")
        << QByteArray("\xFF\x80") << QByteArray("\"\xFF\x80\"");
    QTest::newRow("empty") << QByteArray("") << QByteArray("\"\"");
    QTest::newRow("apostrophes") << QByteArray("'1','2'") << QByteArray("\"'1','2'\"");
}

void TestJson::writerEscapes()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, text);
    ValuePtr v(jv_init_string(value.constData()));
    QCOMPARE(compact(v.get()), text);
    // A scalar has no lines to indent, so both writers must give the same text.
    QCOMPARE(pretty(v.get()), text);
    // And the name of a member is escaped the same way.
    ValuePtr o(jv_init_object());
    // A new member on an empty object, so the compact text is exactly the escaped name, a colon
    // and 1. An empty name is allowed and is one of the rows.
    QCOMPARE(jo_set_number(jv_object(o.get()), value.constData(), 1), 0);
    QCOMPARE(compact(o.get()), "{" + text + ":1}");
    ValuePtr back(jv_parse(text.constData()));
    QVERIFY(back);
    QCOMPARE(compact(back.get()), text);
}

// Four spaces are used per level, with a space after the colon and one item or member per line.
// Empty containers stay closed on one line at any depth, and no line feed ends the text.
void TestJson::prettyLayout_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object") << QByteArray("{}") << QByteArray("{}");
    QTest::newRow("empty array") << QByteArray("[]") << QByteArray("[]");
    QTest::newRow("member holding empty array")
        << QByteArray("{\"k\":[]}") << QByteArray("{\n    \"k\": []\n}");
    QTest::newRow("example")
        << QByteArray("{\"a\":[1,\"x/y\"],\"b\":{}}")
        << QByteArray("{\n    \"a\": [\n        1,\n        \"x\\/y\"\n    ],\n    \"b\": {}\n}");
    QTest::newRow("nested arrays") << QByteArray("[[1],[[]]]")
                                   << QByteArray("[\n    [\n        1\n    ],\n    [\n        []\n"
                                                 "    ]\n]");
    QTest::newRow("scalar root") << QByteArray("\"s\"") << QByteArray("\"s\"");
    QTest::newRow("all kinds")
        << QByteArray("{\"n\":null,\"t\":true,\"f\":false,\"i\":L3,\"d\":1.5}")
        << QByteArray("{\n    \"n\": null,\n    \"t\": true,\n    \"f\": false,\n    \"i\": L3,\n"
                      "    \"d\": 1.5\n}");
}

void TestJson::prettyLayout()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    ValuePtr v(jv_parse(input.constData()));
    QVERIFY(v);
    QCOMPARE(pretty(v.get()), expected);
    // The layout must be pure white space: read back, the indented text has to give the same tree.
    ValuePtr again(jv_parse(expected.constData()));
    QCOMPARE(compact(again.get()), compact(v.get()));
}

void TestJson::int64Passthrough()
{
    // 9007199254740993 is 2^53 + 1, which no double can hold. If the integer went through a double
    // anywhere it would come back as 9007199254740992.
    ValuePtr v(jv_parse("{\"big\":L9007199254740993,\"n\":2}"));
    JsonObject *o = jv_object(v.get());
    QCOMPARE(jv_kind(jo_get_value(o, "big")), int32_t(JV_INT64));
    // No getter hands an integer out as another kind.
    QCOMPARE(jo_get_number(o, "big"), 0.0);
    QCOMPARE(jo_get_string(o, "big"), nullptr);
    QCOMPARE(jo_get_boolean(o, "big"), -1);
    QCOMPARE(jv_number(jo_get_value(o, "big")), 0.0);
    QCOMPARE(pretty(v.get()), QByteArray("{\n    \"big\": L9007199254740993,\n    \"n\": 2\n}"));
}

// The editor runs under the user's locale (QApplication sets it from the environment); a
// comma-decimal locale must change neither the written nor the read numbers.
void TestJson::numbersIgnoreLocale()
{
    const char *name = "de_DE.UTF-8";
    QTemporaryDir dir;
    // Tries an installed locale first. Failing that, localedef builds one in the temporary
    // directory and LOCPATH points the C library to it. If that does not work either, the test is
    // skipped, because without a decimal comma it would show nothing.
    if (!std::setlocale(LC_ALL, name)) {
        QVERIFY(dir.isValid());
        QProcess def;
        def.start("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.filePath(name)});
        // Blocks until the tool has ended, which works without an event loop; the test program
        // does not create an application object.
        def.waitForFinished(60000);
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        if (!std::setlocale(LC_ALL, name))
            QSKIP("no comma-decimal locale can be made on this machine (package locales)");
    }
    // Proves that plain printf output now has a comma. Otherwise the test could pass with the
    // ordinary locale still in force.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    QCOMPARE(QByteArray(probe), QByteArray("0,5")); // the locale really is in force

    ValuePtr v(jv_parse("[0.5,-2.25e-3,1.,1e21,3]"));
    // Both texts are taken while the comma locale is active and compared only after it has been
    // put back, since a failing QCOMPARE returns at once and would leave later tests in that
    // locale.
    const QByteArray c = compact(v.get());
    const QByteArray p = pretty(v.get());
    std::setlocale(LC_ALL, "C");
    qunsetenv("LOCPATH");
    QCOMPARE(c, QByteArray("[0.5,-0.0022499999999999998,1,1e+21,3]"));
    QCOMPARE(p,
             QByteArray("[\n    0.5,\n    -0.0022499999999999998,\n    1,\n    1e+21,\n    3\n]"));
}

// Builds an array holding depth/2 pairs of an object whose member k is an array, ending in
// the string "end".
static JsonValue *deepTree(int depth)
{
    // Steps alternate between adding an object to an array and an array to an object, so a depth
    // of 2 gives [{"k":["end"]}]. The depth has to be even: after an odd number of steps cur would
    // be an object, and the final append needs an array.
    JsonValue *root = jv_init_array();
    JsonValue *cur = root;
    for (int i = 0; i < depth; ++i) {
        JsonValue *next = (i % 2) ? jv_init_array() : jv_init_object();
        // Each new container is attached while still empty and then filled through cur, so the
        // tree grows downwards without recursion.
        if (jv_kind(cur) == JV_ARRAY)
            ja_append_value(jv_array(cur), next);
        else
            jo_set_value(jv_object(cur), "k", next);
        cur = next;
    }
    ja_append_string(jv_array(cur), "end");
    return root;
}

void TestJson::deepTreeFromSetters()
{
    // Far deeper than the reader allows: the writers and jv_free must not recurse per level.
    const int depth = 200000;
    // The ValuePtr matters here as much as the writer does: when it goes out of scope, jv_free has
    // to take down 200000 levels on an ordinary stack.
    ValuePtr root(deepTree(depth));
    QByteArray expected = "[";
    for (int i = 0; i < depth / 2; ++i)
        expected += "{\"k\":[";
    expected += "\"end\"";
    for (int i = 0; i < depth / 2; ++i)
        expected += "]}";
    expected += "]";
    const QByteArray c = compact(root.get());
    QCOMPARE(c.size(), expected.size());
    QVERIFY(c == expected);
    // Its text is deeper than the reader accepts.
    QVERIFY(!jv_parse(c.constData()));

    // The indented text grows with the square of the depth; past the reader's limit is enough.
    const int shallower = 2600;
    ValuePtr second(deepTree(shallower));
    const QByteArray p = pretty(second.get());
    // The string lies inside the root and 2600 further containers, so its indent is 4 * 2601 =
    // 10404 spaces.
    QVERIFY(p.contains("\n" + QByteArray(4 * (shallower + 1), ' ') + "\"end\"\n"));
    QVERIFY(p.endsWith("\n    }\n]"));
}

void TestJson::memberOrderAfterRemoval()
{
    ValuePtr v(jv_init_object());
    JsonObject *o = jv_object(v.get());
    QCOMPARE(jo_set_number(o, "first", 1), 0);
    QCOMPARE(jo_set_number(o, "second", 2), 0);
    QCOMPARE(jo_set_number(o, "third", 3), 0);
    // Removal does not close the gap by shifting. The last member moves into the freed slot, so
    // first,second,third becomes third,second.
    QCOMPARE(jo_remove(o, "first"), 0);
    QCOMPARE(memberOrder(o), QByteArray("third,second"));
    QCOMPARE(jo_remove(o, "first"), -1);
    // Replacing keeps the position.
    QCOMPARE(jo_set_string(o, "third", "x"), 0);
    QCOMPARE(memberOrder(o), QByteArray("third,second"));
    QCOMPARE(QByteArray(jo_get_string(o, "third")), QByteArray("x"));
    // Any nonzero argument is stored as true, so 7 reads back as 1.
    QCOMPARE(jo_set_boolean(o, "fourth", 7), 0);
    QCOMPARE(jo_get_boolean(o, "fourth"), 1);
    QCOMPARE(compact(v.get()), QByteArray("{\"third\":\"x\",\"second\":2,\"fourth\":true}"));
    QCOMPARE(jo_remove(o, "fourth"), 0); // the last one: nothing moves
    QCOMPARE(memberOrder(o), QByteArray("third,second"));
}

// Two readers making the first lookups in large objects at once: every member is found.
void TestJson::lookupsFromTwoThreads()
{
    // The object is new in each round, so both threads again start from one this test has not read
    // from yet.
    for (int round = 0; round < 50; ++round) {
        ValuePtr v(jv_init_object());
        JsonObject *o = jv_object(v.get());
        std::vector<std::string> names;
        for (int i = 0; i < 500; ++i) {
            // Multiplying by 7 keeps the names within a round distinct, and adding the round
            // varies them from one object to the next.
            names.push_back("m" + std::to_string(i * 7 + round));
            QCOMPARE(jo_set_number(o, names.back().c_str(), i), 0);
        }
        // Both threads may raise the count. The check macro is used only after join(), on the
        // thread that runs the test.
        std::atomic<int> wrong{0};
        auto look = [&] {
            for (size_t i = 0; i < names.size(); ++i) {
                if (jo_get_number(o, names[i].c_str()) != double(i))
                    ++wrong;
            }
        };
        std::thread other(look);
        look();
        other.join();
        QCOMPARE(wrong.load(), 0);
    }
}

void TestJson::moveMember_data()
{
    QTest::addColumn<int>("members"); // below and above the size where objects index their names
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // The same moves run on 5 and on 40 members, so plain scanning and the name index must give
    // the same positions.
    for (int members : {5, 40}) {
        QTest::addRow("%d members, first to last", members) << members << 0 << members - 1;
        QTest::addRow("%d members, last to first", members) << members << members - 1 << 0;
        QTest::addRow("%d members, forwards inside", members) << members << 1 << 3;
        QTest::addRow("%d members, backwards inside", members) << members << 3 << 1;
        QTest::addRow("%d members, to itself", members) << members << 2 << 2;
    }
}

// A moved member and the ones it passes take their new places; every name is still found where
// it now stands.
void TestJson::moveMember()
{
    QFETCH(int, members);
    QFETCH(int, from);
    QFETCH(int, to);
    ValuePtr v(jv_init_object());
    JsonObject *o = jv_object(v.get());
    QStringList order;
    for (int i = 0; i < members; ++i) {
        const QByteArray name = "n" + QByteArray::number(i);
        QCOMPARE(jo_set_number(o, name.constData(), i), 0);
        order << QString::fromLatin1(name);
    }
    // The read comes before the move on purpose: an index that exists already has to be updated by
    // the move, not built afterwards from the new order.
    QCOMPARE(jo_get_number(o, "n0"), 0.0); // the first lookup: a large object indexes its names
    QCOMPARE(jo_move_member(o, uint32_t(from), uint32_t(to)), 0);
    // QList::move takes the entry out and inserts it at its new place. With five members, 1 to 3
    // gives n0,n2,n3,n1,n4 and 3 to 1 gives n0,n3,n1,n2,n4.
    order.move(from, to);
    for (int i = 0; i < members; ++i) {
        QCOMPARE(QString::fromLatin1(jo_name_at(o, uint32_t(i))), order.at(i));
        QCOMPARE(jo_index_of(o, order.at(i).toLatin1().constData()), int64_t(i));
    }
    // Valid positions end at members - 1, so the count itself is the first one refused.
    QCOMPARE(jo_move_member(o, uint32_t(members), 0), -1);
    QCOMPARE(jo_move_member(nullptr, 0, 0), -1);
}

void TestJson::setValueRules()
{
    ValuePtr a(jv_init_object());
    ValuePtr b(jv_init_object());
    JsonValue *item = jv_init_string("s");
    QCOMPARE(jo_set_value(jv_object(a.get()), "m", item), 0);
    // The JsonObject and the JsonValue around it are two handles to the same thing, and this call
    // leads back from the inner one to the outer.
    QCOMPARE(jo_wrapping_value(jv_object(a.get())), a.get());
    // A value with a parent is refused everywhere and stays where it is.
    QCOMPARE(jo_set_value(jv_object(b.get()), "m", item), -1);
    // The path would need a new object x. The refusal has to come without leaving that object
    // behind, which the count of 0 below confirms.
    QCOMPARE(jo_path_set_value(jv_object(b.get()), "x.m", item), -1);
    ValuePtr arr(jv_init_array());
    QCOMPARE(ja_append_value(jv_array(arr.get()), item), -1);
    QCOMPARE(jo_count(jv_object(b.get())), 0u);
    QCOMPARE(jo_get_value(jv_object(a.get()), "m"), item);
    // jv_free leaves a member alone instead of leaving a dangling pointer behind.
    jv_free(item);
    QCOMPARE(QByteArray(jo_get_string(jv_object(a.get()), "m")), QByteArray("s"));
    // Setting a member to its own value is refused (it has a parent) and keeps it.
    QCOMPARE(jo_set_value(jv_object(a.get()), "m", item), -1);
    QCOMPARE(QByteArray(jo_get_string(jv_object(a.get()), "m")), QByteArray("s"));
    // A '.' in a plain name is part of the name.
    QCOMPARE(jo_set_number(jv_object(a.get()), "x.y", 1), 0);
    QVERIFY(jo_has(jv_object(a.get()), "x.y"));
    QVERIFY(!jo_path_has(jv_object(a.get()), "x.y"));
}

void TestJson::detachReturnsOwnership()
{
    ValuePtr v(jv_parse("{\"a\":{\"b\":1},\"c\":2,\"d\":3}"));
    JsonObject *o = jv_object(v.get());
    JsonValue *a = jo_get_value(o, "a");
    // Detaching fills the gap as removal does: d, the last member, takes the slot of a, which
    // gives d,c. The second call fails because the name is gone, not because the value is.
    QCOMPARE(jo_detach(o, "a"), 0);
    QCOMPARE(jo_detach(o, "a"), -1);
    QCOMPARE(memberOrder(o), QByteArray("d,c"));
    // From here until it is set again, the detached value belongs to the test and would leak if
    // nothing held it.
    ValuePtr owned(a);
    // Detached, it can go elsewhere, even back into the same object.
    QCOMPARE(jo_set_value(o, "again", owned.release()), 0);
    QCOMPARE(compact(v.get()), QByteArray("{\"d\":3,\"c\":2,\"again\":{\"b\":1}}"));
}

void TestJson::refusesCycles()
{
    ValuePtr root(jv_init_object());
    JsonObject *r = jv_object(root.get());
    // Creates a and b on the way, so inner lies two levels below the root.
    QCOMPARE(jo_path_set_number(r, "a.b.c", 1), 0);
    JsonObject *inner = jo_path_get_object(r, "a.b");
    QVERIFY(inner);
    // The root has no parent, but setting it below itself would make the tree a loop.
    QCOMPARE(jo_set_value(inner, "loop", root.get()), -1);
    QCOMPARE(jo_path_set_value(inner, "x.loop", root.get()), -1);
    QCOMPARE(jo_set_value(r, "self", root.get()), -1);
    ValuePtr arrValue(jv_init_array());
    // The smallest loop, an array inside itself. The value has no parent, so the parent rule alone
    // would let it through.
    QCOMPARE(ja_append_value(jv_array(arrValue.get()), arrValue.get()), -1);
    QCOMPARE(compact(root.get()), QByteArray("{\"a\":{\"b\":{\"c\":1}}}"));
}

void TestJson::nanRefusedEverywhere()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ValuePtr v(jv_parse("{\"n\":5,\"o\":{}}"));
    JsonObject *o = jv_object(v.get());
    const QByteArray before = compact(v.get());
    QVERIFY(!jv_init_number(nan));
    QVERIFY(!jv_init_number(inf));
    QVERIFY(!jv_init_number(-inf));
    QCOMPARE(jo_set_number(o, "n", nan), -1);
    QCOMPARE(jo_set_number(o, "new", inf), -1);
    QCOMPARE(jo_path_set_number(o, "n", nan), -1);
    QCOMPARE(jo_path_set_number(o, "o.x", -inf), -1);
    // Neither p nor q exists. The number must be refused before either is created, or the text
    // compared at the end would show an empty p.
    QCOMPARE(jo_path_set_number(o, "p.q.r", nan), -1);
    QCOMPARE(compact(v.get()), before);
}

void TestJson::pathOperations()
{
    ValuePtr v(jv_init_object());
    JsonObject *o = jv_object(v.get());
    // Setting by path creates the missing objects a and b; the getters that follow never create
    // anything.
    QCOMPARE(jo_path_set_string(o, "a.b.c", "x"), 0);
    QVERIFY(jo_path_get_object(o, "a"));
    QVERIFY(jo_path_get_object(o, "a.b"));
    QCOMPARE(QByteArray(jo_path_get_string(o, "a.b.c")), QByteArray("x"));
    QCOMPARE(jo_path_set_number(o, "a.b.n", 2.5), 0);
    QCOMPARE(jo_path_get_number(o, "a.b.n"), 2.5);
    QCOMPARE(jo_path_set_boolean(o, "a.flag", 0), 0);
    QCOMPARE(jo_path_get_boolean(o, "a.flag"), 0);
    QCOMPARE(jo_path_set_value(o, "a.list", jv_init_array()), 0);
    QVERIFY(jo_path_get_array(o, "a.list"));
    QCOMPARE(jo_path_has(o, "a.b.c"), 1);
    // c is a string, so there is nothing to step into. A path through a scalar is simply not
    // found.
    QCOMPARE(jo_path_has(o, "a.b.c.d"), 0);
    QCOMPARE(jo_path_has(o, "a.zz"), 0);
    // Getters of the wrong kind give their failure results.
    QCOMPARE(jo_path_get_string(o, "a.b.n"), nullptr);
    QCOMPARE(jo_path_get_number(o, "a.b.c"), 0.0);
    QCOMPARE(jo_path_get_boolean(o, "a.b.c"), -1);
    QCOMPARE(jo_path_get_object(o, "a.b.c"), nullptr);
    QCOMPARE(jo_path_get_array(o, "a.b"), nullptr);
    QCOMPARE(compact(v.get()),
             QByteArray("{\"a\":{\"b\":{\"c\":\"x\",\"n\":2.5},\"flag\":false,\"list\":[]}}"));
    // Removal walks, never creates.
    QCOMPARE(jo_path_remove(o, "a.b.c"), 0);
    QCOMPARE(jo_path_remove(o, "a.b.c"), -1);
    QCOMPARE(jo_path_remove(o, "q.r"), -1);
    // flag is a boolean. Removal through it must fail and leave it in place.
    QCOMPARE(jo_path_remove(o, "a.flag.x"), -1);
    QVERIFY(!jo_has(o, "q"));
    QCOMPARE(jo_path_remove(o, "a"), 0);
    QCOMPARE(compact(v.get()), QByteArray("{}"));
    // Empty segments are names like any other.
    QCOMPARE(jo_path_set_number(o, "x..y", 1), 0);
    QCOMPARE(compact(v.get()), QByteArray("{\"x\":{\"\":{\"y\":1}}}"));
    QCOMPARE(jo_path_get_number(o, "x..y"), 1.0);
}

void TestJson::pathSetFailureLeavesNoTrace()
{
    ValuePtr v(jv_parse("{\"a\":1,\"s\":{\"t\":\"u\"}}"));
    JsonObject *o = jv_object(v.get());
    const QByteArray before = compact(v.get());
    // a is a number and s.t a string. Setting below them fails instead of replacing them with
    // objects, so data is never lost to a wrong path.
    QCOMPARE(jo_path_set_string(o, "a.b.c", "x"), -1);
    QCOMPARE(jo_path_set_string(o, "s.t.c", "x"), -1);
    JsonValue *mine = jv_init_number(4);
    QCOMPARE(jo_path_set_value(o, "a.b", mine), -1);
    QCOMPARE(jv_kind(mine), int32_t(JV_NUMBER)); // still the caller's
    jv_free(mine);
    QCOMPARE(compact(v.get()), before);
}

void TestJson::arrays()
{
    ValuePtr v(jv_init_array());
    JsonArray *a = jv_array(v.get());
    QCOMPARE(ja_wrapping_value(a), v.get());
    for (int i = 0; i < 40; ++i)
        QCOMPARE(ja_append_string(a, QByteArray::number(i).constData()), 0);
    QCOMPARE(ja_count(a), 40u);
    // Trace: 40 items 0 to 39. Removing position 0 shifts the rest down and leaves 1 to 39, then
    // position 38 holds 39, the last one. After that 38 items remain, so position 38 no longer
    // exists.
    QCOMPARE(ja_remove_at(a, 0), 0);
    QCOMPARE(ja_remove_at(a, 38), 0);
    QCOMPARE(ja_remove_at(a, 38), -1);
    QCOMPARE(ja_count(a), 38u);
    QCOMPARE(QByteArray(ja_get_string(a, 0)), QByteArray("1"));
    QCOMPARE(QByteArray(ja_get_string(a, 37)), QByteArray("38"));
    QCOMPARE(ja_get_string(a, 38), nullptr);
    QCOMPARE(ja_get_object(a, 0), nullptr);
    // The object lands at position 38, the old count. The string getter must then give null for
    // it, the same answer as for a position past the end.
    QCOMPARE(ja_append_value(a, jv_init_object()), 0);
    QVERIFY(ja_get_object(a, 38));
    QCOMPARE(ja_get_string(a, 38), nullptr);
    QCOMPARE(jv_kind(ja_value_at(a, 38)), int32_t(JV_OBJECT));
    QCOMPARE(ja_value_at(a, 39), nullptr);
    QCOMPARE(ja_clear(a), 0);
    QCOMPARE(ja_count(a), 0u);
    QCOMPARE(compact(v.get()), QByteArray("[]"));
    // Clearing keeps the array usable; only its items are gone.
    QCOMPARE(ja_append_string(a, "again"), 0);
    QCOMPARE(compact(v.get()), QByteArray("[\"again\"]"));
    // Items of an array read from text shift the same way.
    ValuePtr r(jv_parse("[1,2,3]"));
    QCOMPARE(ja_remove_at(jv_array(r.get()), 1), 0);
    QCOMPARE(compact(r.get()), QByteArray("[1,3]"));
}

// The reader stores containers compactly; setters must keep working on them.
void TestJson::editReaderBuiltTree()
{
    ValuePtr v(jv_parse("{\"alpha\":1,\"beta\":[1,2],\"gamma\":{\"x\":\"y\"},\"delta\":null}"));
    JsonObject *o = jv_object(v.get());
    QCOMPARE(jo_remove(o, "alpha"), 0);
    // Unlike object members, array items keep their order on removal. Here delta, the last member,
    // has taken the place of alpha.
    QCOMPARE(memberOrder(o), QByteArray("delta,beta,gamma"));
    for (int i = 0; i < 50; ++i)
        QCOMPARE(jo_set_number(o, QByteArray("m" + QByteArray::number(i)).constData(), i), 0);
    // Three members remained and 50 were added. The large number forces the member storage to
    // outgrow what the reader set up.
    QCOMPARE(jo_count(o), 53u);
    // alpha was removed earlier, so this adds it anew at the end. Removing gamma from position 2
    // then brings it there, which the next check confirms.
    QCOMPARE(jo_set_string(o, "alpha", "back"), 0);
    QCOMPARE(jo_remove(o, "gamma"), 0);
    QCOMPARE(QByteArray(jo_name_at(o, 2)), QByteArray("alpha"));
    QCOMPARE(jo_get_number(o, "m49"), 49.0);
    JsonArray *beta = jo_get_array(o, "beta");
    for (int i = 0; i < 30; ++i)
        QCOMPARE(ja_append_string(beta, "s"), 0);
    QCOMPARE(ja_count(beta), 32u);
    QCOMPARE(jo_detach(o, "beta"), 0);
    // The JsonArray pointer stays good across the detach and the 30 appends, so the value can be
    // recovered from it and owned again.
    ValuePtr beta2(ja_wrapping_value(beta));
    QCOMPARE(jo_remove(o, "delta"), 0);
    QCOMPARE(jo_set_value(o, "delta", beta2.release()), 0);
    const QByteArray text = compact(v.get());
    ValuePtr again(jv_parse(text.constData()));
    QCOMPARE(compact(again.get()), text);
    // Counting through: 53 plus alpha less gamma is 53, less beta is 52, less delta is 51, and
    // delta set again makes 52.
    QCOMPARE(jo_count(jv_object(again.get())), 52u);
}

// The reader keeps small members together with their container; a member detached from it must
// stay whole after the container is gone.
void TestJson::detachedMembersOutliveContainer()
{
    JsonValue *doc =
        jv_parse("{\"s\":\"text\",\"n\":1.5,\"b\":true,\"l\":[\"x\",L7],\"o\":{\"k\":null}}");
    QVERIFY(doc);
    JsonObject *o = jv_object(doc);
    JsonValue *s = jo_get_value(o, "s");
    JsonValue *n = jo_get_value(o, "n");
    JsonValue *l = jo_get_value(o, "l");
    // The order goes from s,n,b,l,o to o,n,b,l, then o,l,b, then o,b as each gap is filled by the
    // last member. This explains the order in the text expected below.
    QCOMPARE(jo_detach(o, "s"), 0);
    QCOMPARE(jo_detach(o, "n"), 0);
    QCOMPARE(jo_detach(o, "l"), 0);
    // Replacing and removing members of the shared block frees them one by one.
    QCOMPARE(jo_set_number(o, "b", 2), 0);
    QCOMPARE(jo_path_remove(o, "o.k"), 0);
    QCOMPARE(compact(doc), QByteArray("{\"o\":{},\"b\":2}"));
    // Only o and b go with the document. The three detached values must not depend on memory that
    // is released here.
    jv_free(doc);
    QCOMPARE(compact(s), QByteArray("\"text\""));
    QCOMPARE(jv_number(n), 1.5);
    JsonArray *arr = jv_array(l);
    // Editing after the container is gone shows that the array can still drop items and grow by
    // itself.
    QCOMPARE(ja_remove_at(arr, 0), 0);
    QCOMPARE(ja_append_string(arr, "y"), 0);
    QCOMPARE(compact(l), QByteArray("[L7,\"y\"]"));
    // A detached member can join another tree, and is freed with it.
    JsonValue *other = jv_init_array();
    QCOMPARE(ja_append_value(jv_array(other), s), 0);
    QCOMPARE(compact(other), QByteArray("[\"text\"]"));
    // This also frees s, which now belongs to the other array, so only n and l are left to free.
    jv_free(other);
    jv_free(n);
    jv_free(l);
}

void TestJson::detachedContainersOutliveTree_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("step"); // every step-th nested container is detached
    // Small enough to follow by hand: four containers are object members, a, a.b, a.d and e. The
    // object with c is inside an array and stays with its list.
    QTest::newRow("small") << QByteArray("{\"a\":{\"b\":[1,{\"c\":\"x\"}],\"d\":{}},\"e\":[]}")
                           << 1;
    QTest::newRow("many chunks, every container") << largeDocument() << 1;
    QTest::newRow("many chunks, some containers") << largeDocument() << 7;
}

// Containers of one read share storage across levels; a container taken out of the tree must
// stay whole, and editable, after the rest of the tree is freed, in whatever order the pieces go.
void TestJson::detachedContainersOutliveTree()
{
    QFETCH(QByteArray, text);
    QFETCH(int, step);
    JsonValue *doc = jv_parse(text.constData());
    QVERIFY(doc);
    QVector<QPair<JsonObject *, QByteArray>> nested;
    collectNested(doc, true, nested);
    QVERIFY(!nested.isEmpty());
    // Deepest first, so each text recorded at its detach stays what the piece holds.
    QVector<JsonValue *> pieces;
    QVector<QByteArray> texts;
    // The list is in pre-order, so going backwards handles a container's descendants before the
    // container itself. Its text can no longer change once it is recorded.
    for (int i = nested.size() - 1; i >= 0; --i) {
        if (i % step != 0)
            continue;
        // The pointer has to be fetched first, because jo_detach returns only success or failure.
        JsonValue *piece = jo_get_value(nested[i].first, nested[i].second.constData());
        QCOMPARE(jo_detach(nested[i].first, nested[i].second.constData()), 0);
        QVERIFY(!jo_has(nested[i].first, nested[i].second.constData()));
        pieces.append(piece);
        texts.append(compact(piece));
    }
    // With a step of 7 many containers are still in the document and die here, while their
    // detached neighbours from the same storage live on.
    jv_free(doc);
    for (int i = 0; i < pieces.size(); ++i)
        QCOMPARE(compact(pieces[i]), texts[i]);
    // Edit the survivors: growth moves their member arrays out of the shared storage.
    for (int i = 0; i < pieces.size(); i += 2) {
        if (JsonObject *o = jv_object(pieces[i])) {
            for (int k = 0; k < 20; ++k)
                QCOMPARE(jo_set_number(o, QByteArray("new" + QByteArray::number(k)).constData(), k),
                         0);
            // More than 20 members means the object had some before the new ones, so the first one
            // is a member from the reader.
            if (jo_count(o) > 20)
                QCOMPARE(jo_remove(o, jo_name_at(o, 0)), 0);
        } else {
            // Appending first makes sure that even an empty array has an item at position 0 to
            // remove.
            QCOMPARE(ja_append_string(jv_array(pieces[i]), "more"), 0);
            QCOMPARE(ja_remove_at(jv_array(pieces[i]), 0), 0);
        }
    }
    // Odd pieces first, then even ones from the back.
    for (int i = 1; i < pieces.size(); i += 2)
        jv_free(pieces[i]);
    // Starts at the largest even index: with 5 pieces 4 / 2 * 2 = 4, with 4 pieces 3 / 2 * 2 = 2.
    // Index 0 passes any step, so there is at least one piece.
    for (int i = (pieces.size() - 1) / 2 * 2; i >= 0; i -= 2)
        jv_free(pieces[i]);
}

// The same long run of replacements, removals, detaches and moves on a tree read from text and on
// a copy built by the setters must give the same text throughout.
void TestJson::editParsedTreeLikeBuiltTree()
{
    ValuePtr parsed(jv_parse(largeDocument().constData()));
    QVERIFY(parsed);
    ValuePtr built(builtCopy(parsed.get()));
    QCOMPARE(compact(built.get()), compact(parsed.get()));
    // The seed is fixed, so a failure comes back in the same round on every run.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // Unsigned arithmetic wraps at 2^32 by definition. The low bits of such a generator repeat
        // after short cycles, so 8 of them are shifted away before the remainder is taken.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 3000; ++round) {
        // The three random numbers are drawn before the loop over the trees. Drawing them inside
        // would give the two trees different edits.
        const QByteArray node = "nodes.n" + QByteArray::number(next(1500));
        const uint32_t op = next(8);
        const uint32_t arg = next(1000);
        for (JsonValue *tree : {parsed.get(), built.get()}) {
            JsonObject *root = jv_object(tree);
            JsonObject *n = jo_path_get_object(root, node.constData());
            if (!n)
                continue;
            switch (op) {
            case 0:
                // If an earlier round emptied pos, this creates x again; otherwise it replaces it.
                // Results of such calls are not checked here, since the comparison of the two
                // texts covers them.
                jo_path_set_number(n, "pos.x", arg);
                break;
            case 1:
                jo_remove(n, "label");
                break;
            case 2:
                jo_set_string(n, "label",
                              QByteArray("renamed " + QByteArray::number(arg)).constData());
                break;
            case 3:
                // The new object is made once per tree, because a value can have only one parent.
                jo_set_value(n, "pos", jv_init_object());
                break;
            case 4: {
                // Move a nested list to the root under a fresh name, replacing what was there.
                JsonValue *list = jo_get_value(n, "list");
                // A node loses its list for good here, so later rounds that pick the same node
                // skip this case and the next. The remainder by 7 limits the root to moved0 to
                // moved6, so replacements do occur.
                if (list && jo_detach(n, "list") == 0)
                    QCOMPARE(
                        jo_set_value(root,
                                     QByteArray("moved" + QByteArray::number(arg % 7)).constData(),
                                     list),
                        0);
                break;
            }
            case 5:
                if (JsonArray *a = jo_get_array(n, "list")) {
                    if (ja_count(a) > 0)
                        ja_remove_at(a, arg % ja_count(a));
                    ja_append_string(a, "appended");
                }
                break;
            case 6:
                // arg * 5 runs from 0 to 4995, which stays within the 5000 members of big. Hitting
                // a name already removed just fails, the same way in both trees.
                jo_path_remove(root, QByteArray("big.b" + QByteArray::number(arg * 5)).constData());
                break;
            default:
                // Creates extra when it is first needed. Forty possible names mean that later
                // rounds sometimes replace and sometimes add.
                jo_path_set_boolean(
                    n, QByteArray("extra.e" + QByteArray::number(arg % 40)).constData(), arg & 1);
                break;
            }
        }
        // Comparing every 500 rounds narrows down where the trees part without writing out the
        // whole document 3000 times.
        if (round % 500 == 0)
            QCOMPARE(compact(parsed.get()), compact(built.get()));
    }
    QCOMPARE(compact(parsed.get()), compact(built.get()));
    QCOMPARE(pretty(parsed.get()), pretty(built.get()));
}

void TestJson::manyMembers()
{
    // Enough members for the reader's duplicate index to be used, with a duplicate at the end.
    QByteArray text = "{";
    // Each member is followed by a comma, so the text can be closed in two ways: with a bare
    // brace, which relies on the trailing comma being allowed, or with one more member.
    for (int i = 0; i < 3000; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    ValuePtr ok(jv_parse(QByteArray(text + "}").constData()));
    QVERIFY(ok);
    QCOMPARE(jo_count(jv_object(ok.get())), 3000u);
    QCOMPARE(jo_get_number(jv_object(ok.get()), "k2999"), 2999.0);
    QCOMPARE(QByteArray(jo_name_at(jv_object(ok.get()), 1234)), QByteArray("k1234"));
    // k1777 sits in the middle of the 3000 names, so the duplicate is found only by looking well
    // beyond the neighbouring members.
    QVERIFY(!jv_parse(QByteArray(text + "\"k1777\":0}").constData()));
    // Names with bytes above 0x7F hash and compare as bytes.
    ValuePtr cjk(jv_parse("{\"流程\":1,\"流\":2,\"\xFF\":3}"));
    QCOMPARE(jo_get_number(jv_object(cjk.get()), "流"), 2.0);
    QCOMPARE(jo_get_number(jv_object(cjk.get()), "流程"), 1.0);
    QCOMPARE(jo_get_number(jv_object(cjk.get()), "\xFF"), 3.0);
    // The escapes decode to the same bytes as the first name. Duplicates must therefore be judged
    // on decoded names, not on the source text.
    QVERIFY(!jv_parse("{\"流程\":1,\"\\u6d41\\u7a0b\":2}"));
}

void TestJson::memberLookupFollowsEdits_data()
{
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("steps");

    // Around the size from which objects are indexed, and well past it; read or built.
    QTest::newRow("read, 15 members") << true << 15 << 300;
    QTest::newRow("read, 16 members") << true << 16 << 300;
    QTest::newRow("built, 17 members") << false << 17 << 300;
    QTest::newRow("built, growing from none") << false << 0 << 400;
    QTest::newRow("read, 1000 members") << true << 1000 << 600;
}

// A random run of additions, replacements, removals (by name, and by position keeping the order),
// detaches and exchanges against a plain list
// of the members: after each step every member is found at its position with its value, removed
// names are not found, and the text is the list's.
void TestJson::memberLookupFollowsEdits()
{
    QFETCH(bool, parsed);
    QFETCH(int, members);
    QFETCH(int, steps);

    // The reference list mirrors the member order as well as the names and values, so every edit
    // below must be repeated on it exactly as the library performs it.
    std::vector<std::pair<QByteArray, int>> ref;
    for (int i = 0; i < members; ++i)
        ref.emplace_back("m" + QByteArray::number(i), i);
    auto text = [&ref] {
        QByteArray t = "{";
        for (size_t i = 0; i < ref.size(); ++i)
            t += (i ? ",\"" : "\"") + ref[i].first + "\":" + QByteArray::number(ref[i].second);
        return t + "}";
    };
    // Reading and building lead to the same members in the same order, so one reference list
    // serves both.
    ValuePtr v(parsed ? jv_parse(text().constData()) : jv_init_object());
    JsonObject *o = jv_object(v.get());
    QVERIFY(o);
    if (!parsed) {
        for (const auto &m : ref)
            QCOMPARE(jo_set_number(o, m.first.constData(), m.second), 0);
    }

    std::vector<QByteArray> gone;
    int next = members;
    uint32_t seed = 7;
    auto random = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // An empty list gives n = 0, and a remainder by 0 must not be taken.
        return n ? (seed >> 8) % n : 0;
    };
    for (int step = 0; step < steps; ++step) {
        // An empty object can only grow, since the other edits need a member to act on.
        const uint32_t op = ref.empty() ? 0 : random(7);
        const auto i = uint32_t(random(uint32_t(ref.size())));
        if (op <= 1) {
            // Added twice as often as removed at first, so the object grows past the index size.
            const QByteArray name = "m" + QByteArray::number(next++);
            QCOMPARE(jo_set_number(o, name.constData(), next), 0);
            ref.emplace_back(name, next);
        } else if (op == 2) {
            QCOMPARE(jo_set_number(o, ref[i].first.constData(), -step), 0);
            ref[i].second = -step;
        } else if (op == 3 || op == 4) {
            // The name is copied because the entry it comes from is overwritten when the list
            // fills its gap.
            const QByteArray name = ref[i].first;
            if (op == 3) {
                QCOMPARE(jo_remove(o, name.constData()), 0);
            } else {
                JsonValue *member = jo_get_value(o, name.constData());
                QCOMPARE(jo_detach(o, name.constData()), 0);
                QCOMPARE(jv_number(member), double(ref[i].second));
                jv_free(member);
            }
            // Repeats what the library does: the last entry takes the freed place. If the removed
            // entry is the last one, it is copied onto itself and dropped.
            ref[i] = ref.back();
            ref.pop_back();
            gone.push_back(name);
        } else if (op == 5) {
            // By position, the others keeping their order (and their positions in the index).
            QCOMPARE(jo_remove_at_keeping_order(o, i), 0);
            gone.push_back(ref[i].first);
            ref.erase(ref.begin() + i);
        } else {
            // i and j may be equal, in which case the exchange must succeed and change nothing.
            const auto j = uint32_t(random(uint32_t(ref.size())));
            QCOMPARE(jo_swap_members(o, i, j), 0);
            std::swap(ref[i], ref[j]);
        }
        QCOMPARE(jo_count(o), uint32_t(ref.size()));
        for (size_t k = 0; k < ref.size(); ++k) {
            QCOMPARE(QByteArray(jo_name_at(o, uint32_t(k))), ref[k].first);
            // Name to position and position to name are both checked after every step, so an index
            // entry left stale by one edit is caught before the next one can hide it.
            QCOMPARE(jo_index_of(o, ref[k].first.constData()), int64_t(k));
            QCOMPARE(jo_get_number(o, ref[k].first.constData()), double(ref[k].second));
        }
        for (const QByteArray &name : gone) {
            if (std::none_of(ref.begin(), ref.end(),
                             [&](const auto &m) { return m.first == name; }))
                QVERIFY2(!jo_has(o, name.constData()), name.constData());
        }
    }
    QCOMPARE(compact(v.get()), text());
}

void TestJson::memberLookupInLargeObjects()
{
    // Names that begin alike, the empty name and bytes above 0x7F, among enough members for an
    // index; dotted paths compare only their segment.
    QByteArray t = "{\"\":-1,\"k\":-2,\"\xE6\xB5\x81\":-3";
    for (int i = 0; i < 200; ++i)
        t += ",\"k" + QByteArray::number(i) + "\":{\"x\":" + QByteArray::number(i) + "}";
    ValuePtr v(jv_parse(QByteArray(t + "}").constData()));
    JsonObject *o = jv_object(v.get());
    QVERIFY(o);
    QCOMPARE(jo_get_number(o, ""), -1.0);
    QCOMPARE(jo_get_number(o, "k"), -2.0);
    QCOMPARE(jo_get_number(o, "\xE6\xB5\x81"), -3.0);
    // Three members come before k0, which puts kN at N + 3: k1 at 4 and k10 at 13.
    QCOMPARE(jo_index_of(o, "k1"), int64_t(4));
    QCOMPARE(jo_index_of(o, "k10"), int64_t(13));
    QCOMPARE(jo_index_of(o, "k1000"), int64_t(-1));
    // These are the first two of the three bytes of an existing name. A lookup must compare the
    // length as well as the bytes.
    QCOMPARE(jo_index_of(o, "\xE6\xB5"), int64_t(-1));
    // The segment k1 is not zero-terminated inside the path, and k and k10 exist too. Only a match
    // of exactly two bytes finds the right member.
    QCOMPARE(jo_path_get_number(o, "k1.x"), 1.0);
    QCOMPARE(jo_path_get_number(o, "k10.x"), 10.0);
    // k exists but holds the number -2, so the path has nowhere to go.
    QVERIFY(!jo_path_has(o, "k.x"));
    QCOMPARE(jo_path_set_number(o, "k199.y", 5), 0);
    QCOMPARE(jo_path_set_number(o, "new.y", 6), 0);
    QCOMPARE(jo_path_get_number(o, "new.y"), 6.0);
    // The 203 members from the text fill positions 0 to 202, and y was added inside k199, so new
    // comes at 203.
    QCOMPARE(jo_index_of(o, "new"), int64_t(203));
    QCOMPARE(jo_path_remove(o, "k5"), 0);
    // k5 stood at 5 + 3 = 8, and the last member, new, has moved into its place. The index has to
    // know the new position, as the next lookup shows.
    QCOMPARE(QByteArray(jo_name_at(o, 8)), QByteArray("new"));
    QCOMPARE(jo_path_get_number(o, "new.y"), 6.0);
    QVERIFY(!jo_has(o, "k5"));
    QCOMPARE(jo_count(o), 203u);
}

void TestJson::valueAccessors_data()
{
    QTest::addColumn<QByteArray>("text");
    // The dash keeps a missing string apart from an empty one, which would look the same as a
    // QByteArray.
    QTest::addColumn<QByteArray>("string"); // "-" for none
    QTest::addColumn<int>("boolean");
    QTest::addColumn<qlonglong>("int64");

    QTest::newRow("string") << QByteArray("[\"a\\u00e9\"]") << QByteArray("a\xC3\xA9") << -1 << 0LL;
    QTest::newRow("empty string") << QByteArray("[\"\"]") << QByteArray("") << -1 << 0LL;
    QTest::newRow("true") << QByteArray("[true]") << QByteArray("-") << 1 << 0LL;
    QTest::newRow("false") << QByteArray("[false]") << QByteArray("-") << 0 << 0LL;
    QTest::newRow("null") << QByteArray("[null]") << QByteArray("-") << -1 << 0LL;
    // An ordinary number is not converted: jv_int64 gives 0 for 3, just as the number getter gives
    // 0 for the L form.
    QTest::newRow("number") << QByteArray("[3]") << QByteArray("-") << -1 << 0LL;
    QTest::newRow("L form") << QByteArray("[L-12]") << QByteArray("-") << -1 << -12LL;
    QTest::newRow("object") << QByteArray("[{}]") << QByteArray("-") << -1 << 0LL;
}

void TestJson::valueAccessors()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, string);
    QFETCH(int, boolean);
    QFETCH(qlonglong, int64);

    ValuePtr v(jv_parse(text.constData()));
    const JsonValue *item = ja_value_at(jv_array(v.get()), 0);
    QVERIFY(item);
    const char *s = jv_string(item);
    // A null pointer has to be tested for before the comparison, because the row with the empty
    // string expects a real, empty text.
    QCOMPARE(s ? QByteArray(s) : QByteArray("-"), string);
    if (s)
        QCOMPARE(s, ja_get_string(jv_array(v.get()), 0));
    QCOMPARE(jv_boolean(item), boolean);
    QCOMPARE(qlonglong(jv_int64(item)), int64);
    QCOMPARE(jv_string(nullptr), nullptr);
    QCOMPARE(jv_boolean(nullptr), -1);
    QCOMPARE(jv_int64(nullptr), int64_t(0));
}

void TestJson::copies_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("built"); // copy a tree made by the setters instead of the read one

    QTest::newRow("scalar") << QByteArray("\"s \\/ \\u6d41\"") << false;
    QTest::newRow("number") << QByteArray("-0") << false;
    QTest::newRow("L form") << QByteArray("L-9223372036854775808") << false;
    QTest::newRow("empty object") << QByteArray("{}") << false;
    QTest::newRow("empty array") << QByteArray("[]") << true;
    QTest::newRow("mixed") << QByteArray("{\"a\":[1,\"x\",true,null,{},[],{\"\":[L5]}],\"b\":{}}")
                           << false;
    QTest::newRow("mixed, built") << QByteArray("{\"a\":[1,\"x\",false,{\"k\":{\"j\":[]}}]}")
                                  << true;
    QTest::newRow("large, read") << largeDocument() << false;
    QTest::newRow("large, built") << largeDocument() << true;
}

// A copy writes the same bytes, shares nothing with its source (each can be edited and freed
// without the other), and takes edits as any read tree does.
void TestJson::copies()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, built);

    ValuePtr read(jv_parse(text.constData()));
    QVERIFY(read);
    // When no built copy is asked for, the tree that was read becomes the source itself. In the
    // other case both live on and the source is the copy made by the setters.
    ValuePtr source(built ? builtCopy(read.get()) : read.release());
    const QByteArray before = pretty(source.get());
    ValuePtr copy(jv_copy(source.get()));
    QVERIFY(copy);
    QVERIFY(copy.get() != source.get());
    // The indented text is compared before any edit, and the hashes after it, so equal content
    // must also give equal hashes for trees made in different ways.
    QCOMPARE(pretty(copy.get()), before);
    QCOMPARE(jv_content_hash(copy.get()), jv_content_hash(source.get()));

    // Edits of the copy leave the source as it was; a member detached from the copy outlives it.
    QVector<QPair<JsonObject *, QByteArray>> nested;
    collectNested(copy.get(), true, nested);
    ValuePtr kept;
    if (!nested.isEmpty()) {
        JsonValue *member = jo_get_value(nested.last().first, nested.last().second.constData());
        const QByteArray memberText = compact(member);
        // The last container in pre-order goes first. The first one may be an ancestor of it, and
        // removing that one earlier would free the member still to be detached.
        QCOMPARE(jo_detach(nested.last().first, nested.last().second.constData()), 0);
        kept.reset(member);
        if (nested.size() > 1)
            QCOMPARE(jo_remove(nested.first().first, nested.first().second.constData()), 0);
        QCOMPARE(pretty(source.get()), before);
        // The rest of the copy is freed while the detached member is still held, and then the
        // member has to give its old text.
        copy.reset();
        QCOMPARE(compact(kept.get()), memberText);
    }
    source.reset();
    QCOMPARE(jv_copy(nullptr), nullptr);
}

void TestJson::copyOfDeepTree()
{
    // Deeper than the reader allows: the copy must not recurse per level either.
    ValuePtr root(deepTree(100000));
    ValuePtr copy(jv_copy(root.get()));
    QVERIFY(copy);
    QVERIFY(compact(copy.get()) == compact(root.get()));
}

void TestJson::stringRefKind()
{
    // No operation makes a kind 8 value; the reader and setters only make owned strings.
    ValuePtr v(jv_parse("[\"a\"]"));
    // Strings from the reader and from jv_init_string have to report the same kind, so that code
    // which switches on the kind needs no case for where a value came from.
    QCOMPARE(jv_kind(ja_value_at(jv_array(v.get()), 0)), int32_t(JV_STRING));
    ValuePtr s(jv_init_string("b"));
    QCOMPARE(jv_kind(s.get()), int32_t(JV_STRING));
    QVERIFY(!jv_init_string(nullptr));
}

void TestJson::nullArguments()
{
    double d = 0;
    QVERIFY(!jv_init_string(nullptr));
    jv_free(nullptr);
    // -1 lies apart from every real kind, so null cannot pass for one of them.
    QCOMPARE(jv_kind(nullptr), -1);
    QCOMPARE(jv_object(nullptr), nullptr);
    QCOMPARE(jv_array(nullptr), nullptr);
    QCOMPARE(jv_number(nullptr), 0.0);

    QCOMPARE(jo_get_value(nullptr, "a"), nullptr);
    QCOMPARE(jo_get_string(nullptr, "a"), nullptr);
    QCOMPARE(jo_get_number(nullptr, "a"), 0.0);
    QCOMPARE(jo_get_boolean(nullptr, "a"), -1);
    QCOMPARE(jo_get_object(nullptr, "a"), nullptr);
    QCOMPARE(jo_get_array(nullptr, "a"), nullptr);
    QCOMPARE(jo_has(nullptr, "a"), 0);
    QCOMPARE(jo_count(nullptr), 0u);
    QCOMPARE(jo_name_at(nullptr, 0), nullptr);
    QCOMPARE(jo_value_at(nullptr, 0), nullptr);
    QCOMPARE(jo_wrapping_value(nullptr), nullptr);
    // The same value is offered to a row of calls that must all refuse it. If one of them took or
    // freed it, the later uses and the final jv_free would fail.
    JsonValue *spare = jv_init_number(1);
    QCOMPARE(jo_set_value(nullptr, "a", spare), -1);
    QCOMPARE(jo_set_string(nullptr, "a", "x"), -1);
    QCOMPARE(jo_set_number(nullptr, "a", 1), -1);
    QCOMPARE(jo_set_boolean(nullptr, "a", 1), -1);
    QCOMPARE(jo_remove(nullptr, "a"), -1);
    QCOMPARE(jo_detach(nullptr, "a"), -1);
    QCOMPARE(jo_remove_at_keeping_order(nullptr, 0), -1);
    ValuePtr one(jv_parse("{\"a\":1}"));
    // The object has one member, at position 0, so 1 is just past the end. The member must survive
    // the refusal.
    QCOMPARE(jo_remove_at_keeping_order(jv_object(one.get()), 1), -1);
    QCOMPARE(jo_count(jv_object(one.get())), 1u);

    QCOMPARE(jo_path_get_value(nullptr, "a.b"), nullptr);
    QCOMPARE(jo_path_get_string(nullptr, "a.b"), nullptr);
    QCOMPARE(jo_path_get_number(nullptr, "a.b"), 0.0);
    QCOMPARE(jo_path_get_boolean(nullptr, "a.b"), -1);
    QCOMPARE(jo_path_get_object(nullptr, "a.b"), nullptr);
    QCOMPARE(jo_path_get_array(nullptr, "a.b"), nullptr);
    QCOMPARE(jo_path_has(nullptr, "a.b"), 0);
    QCOMPARE(jo_path_set_value(nullptr, "a.b", spare), -1);
    QCOMPARE(jo_path_set_string(nullptr, "a.b", "x"), -1);
    QCOMPARE(jo_path_set_number(nullptr, "a.b", 1), -1);
    QCOMPARE(jo_path_set_boolean(nullptr, "a.b", 1), -1);
    QCOMPARE(jo_path_remove(nullptr, "a.b"), -1);

    QCOMPARE(ja_count(nullptr), 0u);
    QCOMPARE(ja_get_object(nullptr, 0), nullptr);
    QCOMPARE(ja_get_string(nullptr, 0), nullptr);
    QCOMPARE(ja_value_at(nullptr, 0), nullptr);
    QCOMPARE(ja_append_value(nullptr, spare), -1);
    QCOMPARE(ja_append_string(nullptr, "x"), -1);
    QCOMPARE(ja_remove_at(nullptr, 0), -1);
    QCOMPARE(ja_clear(nullptr), -1);

    QCOMPARE(jv_parse(nullptr), nullptr);
    QCOMPARE(jv_parse_n(nullptr, 5), nullptr);
    QCOMPARE(jv_serialize(nullptr), nullptr);
    QCOMPARE(jv_serialize_pretty(nullptr), nullptr);
    jv_free_text(nullptr);

    // Null names, texts and values with a valid record.
    ValuePtr v(jv_parse("{\"a\":{\"b\":1}}"));
    JsonObject *o = jv_object(v.get());
    QCOMPARE(jo_get_value(o, nullptr), nullptr);
    QCOMPARE(jo_get_string(o, nullptr), nullptr);
    QCOMPARE(jo_get_number(o, nullptr), 0.0);
    QCOMPARE(jo_get_boolean(o, nullptr), -1);
    QCOMPARE(jo_get_object(o, nullptr), nullptr);
    QCOMPARE(jo_get_array(o, nullptr), nullptr);
    QCOMPARE(jo_has(o, nullptr), 0);
    QCOMPARE(jo_set_value(o, nullptr, spare), -1);
    QCOMPARE(jo_set_value(o, "a", nullptr), -1);
    QCOMPARE(jo_set_string(o, nullptr, "x"), -1);
    QCOMPARE(jo_set_string(o, "a", nullptr), -1);
    QCOMPARE(jo_set_number(o, nullptr, 1), -1);
    QCOMPARE(jo_set_boolean(o, nullptr, 1), -1);
    QCOMPARE(jo_remove(o, nullptr), -1);
    QCOMPARE(jo_detach(o, nullptr), -1);
    QCOMPARE(jo_path_get_value(o, nullptr), nullptr);
    QCOMPARE(jo_path_has(o, nullptr), 0);
    QCOMPARE(jo_path_set_value(o, nullptr, spare), -1);
    QCOMPARE(jo_path_set_value(o, "a.c", nullptr), -1);
    QCOMPARE(jo_path_set_string(o, nullptr, "x"), -1);
    QCOMPARE(jo_path_set_string(o, "a.c", nullptr), -1);
    QCOMPARE(jo_path_set_number(o, nullptr, 1), -1);
    QCOMPARE(jo_path_set_boolean(o, nullptr, 1), -1);
    QCOMPARE(jo_path_remove(o, nullptr), -1);
    // a holds an object. Asking for it as an array gives null rather than a misread block.
    JsonArray *arr = jv_array(jo_path_get_value(o, "a"));
    QCOMPARE(arr, nullptr);
    ValuePtr list(jv_init_array());
    QCOMPARE(ja_append_value(jv_array(list.get()), nullptr), -1);
    QCOMPARE(ja_append_string(jv_array(list.get()), nullptr), -1);
    // After all the refused calls the tree must read exactly as before: no member added, and none
    // replaced on the way to a failure.
    QCOMPARE(compact(v.get()), QByteArray("{\"a\":{\"b\":1}}"));
    QCOMPARE(ja_count(jv_array(list.get())), 0u);
    // The spare value passed to every failing call is still the caller's.
    d = jv_number(spare);
    QCOMPARE(d, 1.0);
    jv_free(spare);
}

namespace {

// Collects what a streaming writer gives, piece by piece.
struct Pieces
{
    QByteArray all;
    int count = 0;
    // The default of -1 never equals the count, which starts at 0 and only grows, so such a sink
    // takes everything.
    int stopAfter = -1; // the sink answers "stop" once this many pieces have come
};

// Has the signature the streaming writers call back with. The context is the Pieces passed to the
// writer, 0 asks for more and any other result ends the output.
int32_t collect(void *context, const char *bytes, size_t size)
{
    auto *p = static_cast<Pieces *>(context);
    if (size == 0)
        return -1; // a writer never hands over an empty piece
    p->all.append(bytes, int(size));
    ++p->count;
    return p->count == p->stopAfter ? 1 : 0;
}

} // namespace

void TestJson::streamingWriters_data()
{
    QTest::addColumn<QByteArray>("text");
    // Judged on the indented text, since that is the run whose pieces streamingWriters counts.
    QTest::addColumn<bool>("several"); // larger than one piece
    QTest::newRow("scalar") << QByteArray("12.5") << false;
    QTest::newRow("empty containers") << QByteArray(R"({"a":{},"b":[]})") << false;
    QTest::newRow("nested with escapes")
        << QByteArray(R"({"a":[1,{"b":"x/y\n\u0001"}],"c":null})") << false;
    QByteArray array = "[";
    for (int i = 0; i < 30000; ++i)
        array += (i ? "," : "") + QByteArray::number(i) + ".25";
    array += "]";
    QTest::newRow("long array") << array << true;
    QByteArray longString = "{\"s\":\"";
    // Each round adds 10 bytes to the text and 11 to the output, because the bare slash gains a
    // backslash. One string of about 220000 bytes must therefore be split in the middle, escapes
    // and multi-byte characters included.
    for (int i = 0; i < 20000; ++i)
        longString += "ab/\\n\\\"\xe4\xb8\xad";
    longString += "\"}";
    QTest::newRow("one string longer than a piece") << longString << true;
    // The text is only 2000 bytes long, but indented it grows to almost 4 million spaces: 4 * 999
    // * 999 over all lines.
    QByteArray deep;
    for (int i = 0; i < 1000; ++i)
        deep += "[";
    for (int i = 0; i < 1000; ++i)
        deep += "]";
    QTest::newRow("deep nesting") << deep << true;
}

// The streaming writers give exactly the bytes of the block writers, however many pieces.
void TestJson::streamingWriters()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, several);
    ValuePtr v(jv_parse(text.constData()));
    QVERIFY(v);
    Pieces p;
    QCOMPARE(jv_write_pretty(v.get(), collect, &p), 0);
    QCOMPARE(p.all, pretty(v.get()));
    QCOMPARE(p.count > 1, several);
    Pieces c;
    QCOMPARE(jv_write(v.get(), collect, &c), 0);
    QCOMPARE(c.all, compact(v.get()));

    // Starts with a wrong value, so the check below proves that the function has set the length
    // itself.
    size_t len = 99;
    char *t = jv_serialize_pretty_len(v.get(), &len);
    QVERIFY(t);
    QCOMPARE(len, std::strlen(t));
    QCOMPARE(QByteArray(t, int(len)), pretty(v.get()));
    jv_free_text(t);
}

void TestJson::streamingWriterStops()
{
    QByteArray array = "[";
    for (int i = 0; i < 30000; ++i)
        array += (i ? "," : "") + QByteArray::number(i);
    array += "]";
    ValuePtr v(jv_parse(array.constData()));
    QVERIFY(v);
    Pieces p;
    p.stopAfter = 1;
    // A stop by the sink is reported as a failure, although the bytes delivered up to then are a
    // correct beginning of the text.
    QCOMPARE(jv_write_pretty(v.get(), collect, &p), -1);
    QCOMPARE(p.count, 1); // nothing more after the sink said stop
    QVERIFY(pretty(v.get()).startsWith(p.all));

    Pieces none;
    QCOMPARE(jv_write(nullptr, collect, &none), -1);
    QCOMPARE(jv_write_pretty(nullptr, collect, &none), -1);
    QCOMPARE(jv_write(v.get(), nullptr, &none), -1);
    QCOMPARE(jv_write_pretty(v.get(), nullptr, &none), -1);
    // None of the refused calls may have reached the sink, not even with an empty piece.
    QCOMPARE(none.count, 0);
    size_t len = 99;
    QVERIFY(!jv_serialize_pretty_len(nullptr, &len));
    // On failure the length is set to 0 and not left at its old value, so a caller that looks only
    // at the length sees no bytes.
    QCOMPARE(len, size_t(0));
    // The length is optional; a null pointer for it must not stop the text from being made.
    char *t = jv_serialize_pretty_len(v.get(), nullptr);
    QVERIFY(t);
    jv_free_text(t);
}

// Every function that can change a tree counts a change when called, even one that then fails;
// reading and writing out do not. A cached answer about a tree relies on both.
void TestJson::changeCount_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("counts");
    // The position in this list is the case number in changeCount, so a name can be added or moved
    // only together with its case.
    const char *names[] = {"jo_set_value",
                           "jo_set_string",
                           "jo_set_number",
                           "jo_set_boolean",
                           "jo_remove",
                           "jo_detach",
                           "jo_path_set_string (new members)",
                           "jo_path_set_number (existing)",
                           "jo_path_remove",
                           "ja_append_value",
                           "ja_append_string",
                           "ja_remove_at",
                           "ja_clear",
                           "jo_swap_members",
                           "jv_parse",
                           "jv_parse_n",
                           "jv_parse_source",
                           "jv_free",
                           "jo_remove failing",
                           "reads",
                           "writing out",
                           "content hash"};
    // Entries 0 to 18 must raise the count and 19 to 21 must not. The failing removal is number 18
    // and belongs to the first group.
    for (int i = 0; i < int(sizeof names / sizeof *names); ++i)
        QTest::newRow(names[i]) << i << (i < 19);
}

void TestJson::changeCount()
{
    QFETCH(int, which);
    QFETCH(bool, counts);
    JsonValue *doc = jv_parse(R"({"a": 1, "b": {"c": [1, "x"]}, "d": true})");
    QVERIFY(doc != nullptr);
    JsonObject *root = jv_object(doc);
    JsonArray *list = jo_path_get_array(root, "b.c");
    QVERIFY(list != nullptr);
    // Created before the count is read, so that making it cannot affect the result.
    JsonValue *spare = jv_init_string("spare");
    JsonValue *extra = nullptr;
    // Everything that prepares the trees has to stay above this line and everything that frees
    // them below the second reading, because parsing and jv_free count as changes too.
    const uint64_t before = jv_change_count();
    switch (which) {
    case 0:
        QCOMPARE(jo_set_value(root, "e", spare), 0);
        // The tree owns the string now. Clearing the pointer keeps the cleanup below from handing
        // it to jv_free a second time.
        spare = nullptr;
        break;
    case 1:
        QCOMPARE(jo_set_string(root, "a", "one"), 0);
        break;
    case 2:
        QCOMPARE(jo_set_number(root, "a", 2), 0);
        break;
    case 3:
        QCOMPARE(jo_set_boolean(root, "d", 0), 0);
        break;
    case 4:
        QCOMPARE(jo_remove(root, "a"), 0);
        break;
    case 5:
        // After the detach the value no longer belongs to the document, so it is remembered here
        // and freed with the other leftovers.
        extra = jo_get_value(root, "d");
        QCOMPARE(jo_detach(root, "d"), 0);
        break;
    case 6:
        QCOMPARE(jo_path_set_string(root, "f.g.h", "new"), 0);
        break;
    case 7:
        QCOMPARE(jo_path_set_number(root, "a", 5), 0);
        break;
    case 8:
        QCOMPARE(jo_path_remove(root, "b.c"), 0);
        break;
    case 9:
        QCOMPARE(ja_append_value(list, spare), 0);
        spare = nullptr;
        break;
    case 10:
        QCOMPARE(ja_append_string(list, "y"), 0);
        break;
    case 11:
        QCOMPARE(ja_remove_at(list, 0), 0);
        break;
    case 12:
        QCOMPARE(ja_clear(list), 0);
        break;
    case 13:
        QCOMPARE(jo_swap_members(root, 0, 2), 0);
        break;
    case 14:
        extra = jv_parse("{}");
        break;
    case 15:
        extra = jv_parse_n("[]", 2);
        break;
    case 16: {
        // Plays the part of an input that arrives in blocks: the first call delivers the two bytes
        // of an empty array and the second returns 0 to signal the end. The flag in the context
        // tells the two apart.
        const auto source = [](void *context, char *buffer, size_t capacity) -> int64_t {
            bool &given = *static_cast<bool *>(context);
            if (given || capacity < 2)
                return 0;
            given = true;
            std::memcpy(buffer, "[]", 2);
            return 2;
        };
        bool given = false;
        extra = jv_parse_source(source, &given, 2, nullptr);
        QVERIFY(extra != nullptr);
        break;
    }
    case 17:
        jv_free(spare);
        spare = nullptr;
        break;
    case 18:
        // The name does not exist and nothing is altered, yet the count must rise: it follows
        // calls, not actual differences.
        QCOMPARE(jo_remove(root, "missing"), -1);
        break;
    case 19:
        // Covers a plain getter, a count and a path lookup. If one of them counted as a change, a
        // cached answer would be thrown away just by looking at the tree.
        QCOMPARE(jo_get_number(root, "a"), 1.0);
        QCOMPARE(ja_count(list), 2u);
        QVERIFY(jo_path_get_value(root, "b.c") != nullptr);
        break;
    case 20: {
        char *text = jv_serialize_pretty(doc);
        QVERIFY(text != nullptr);
        jv_free_text(text);
        break;
    }
    case 21:
        QVERIFY(jv_content_hash(doc) != 0);
        break;
    }
    const uint64_t after = jv_change_count();
    if (extra != nullptr)
        jv_free(extra);
    if (spare != nullptr)
        jv_free(spare);
    jv_free(doc);
    if (counts)
        QVERIFY2(after > before, "the change was not counted");
    else
        QCOMPARE(after, before);
}

QTEST_APPLESS_MAIN(TestJson)
#include "tst_json.moc"
