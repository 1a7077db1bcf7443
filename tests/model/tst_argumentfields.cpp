// The field splitter of a node's "argument" string, on plain bytes.

#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

// The functions under test work on UTF-8 bytes, and toStdString does that conversion from Qt's
// UTF-16.
std::vector<std::string> utf8Values(const QStringList &values)
{
    std::vector<std::string> out;
    for (const QString &v : values)
        out.push_back(v.toStdString());
    return out;
}

QStringList fromUtf8(const std::vector<std::string> &values)
{
    QStringList out;
    for (const std::string &v : values)
        out.append(QString::fromStdString(v));
    return out;
}

// The argument string written into a node entry, saved as the editor saves, and read back from
// the saved text as the editor loads it; "<lost>" when any step fails.
QString savedAndReloaded(const std::string &argument)
{
    // The smallest document with a node to write to. Going through real JSON text adds a second
    // layer of escaping over the argument's own, and both have to undo cleanly.
    JsonValue *doc = jv_parse(R"({"flow":{"F1":{"action":"cti_play_and_detect_speech"}}})");
    jo_set_string(flowNode(flowSection(jv_object(doc)), "F1"), "argument", argument.c_str());
    char *text = jv_serialize_pretty(doc);
    // The tree is released before the text is loaded, so the value read back can only come from
    // the saved text.
    jv_free(doc);
    if (text == nullptr)
        return QStringLiteral("<lost>");
    const FlowLoad load = loadFlowDocument(text, std::strlen(text));
    jv_free_text(text);
    const char *back =
        jo_get_string(flowNode(flowSection(jv_object(load.document)), "F1"), "argument");
    // Copied into a QString before the document is freed, since the pointer may lead into it.
    const QString out = back != nullptr ? QString::fromUtf8(back) : QStringLiteral("<lost>");
    jv_free(load.document);
    return out;
}

} // namespace

// Tests splitting and composing apart from each other first, then as a pair. Splitting may change
// bare words or repeated blanks, but a composed string must split back into the values it was made
// from.
class TestArgumentFields : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void byteLevelBounds();
    void composeAsBefore_data();
    void composeAsBefore();
    void composeEscapes_data();
    void composeEscapes();
    void roundTrip_data();
    void roundTrip();
};

void TestArgumentFields::split_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("maxFields");
    QTest::addColumn<QStringList>("expected");

    // The quotes go and the empty pair still counts as a field, so later fields keep their
    // positions.
    QTest::newRow("quoted fields with an empty one and a blank inside")
        << "'1' '' 'abc def'" << 14 << QStringList{"1", "", "abc def"};
    QTest::newRow("bare words") << "1001 XML default" << 3 << QStringList{"1001", "XML", "default"};
    // With the limit at 3, 'c' and 'd' both land in the third field. Their quotes are dropped and
    // the blank between them stays, giving "c d".
    QTest::newRow("the last allowed field takes the rest")
        << "'a' 'b' 'c' 'd'" << 3 << QStringList{"a", "b", "c d"};
    // A quote without a partner is kept as a character, and the blank after it does not split: the
    // result is one field, not two.
    QTest::newRow("a lone quote stays") << "it's ok" << 14 << QStringList{"it's ok"};
    QTest::newRow("one field joins quoted and bare text") << "'a b' c" << 1 << QStringList{"a b c"};
    // No text and no room both give an empty list, not a list with one empty field.
    QTest::newRow("empty string gives no fields") << "" << 14 << QStringList{};
    QTest::newRow("no fields allowed") << "'a'" << 0 << QStringList{};
    QTest::newRow("fewer fields than allowed") << "'1' '3'" << 14 << QStringList{"1", "3"};
    QTest::newRow("two fields into a one-field type")
        << "'NORMAL_CLEARING' 'x'" << 1 << QStringList{"NORMAL_CLEARING x"};
    QTest::newRow("leading and repeated blanks are skipped")
        << "   a    b  " << 14 << QStringList{"a", "b"};
    // Needed because the last field takes the rest of the text, here "b" and three blanks. Quoted
    // blanks, as in the next row, belong to the value and are kept.
    QTest::newRow("trailing blanks of the last field go") << "a b   " << 2 << QStringList{"a", "b"};
    QTest::newRow("blanks inside quotes stay, even at the end")
        << "'a '" << 14 << QStringList{"a "};
    // Without the C++ escapes the input reads 'it\'s' \"x\" a\\b.
    QTest::newRow("escaped quote, double quote and backslash")
        << "'it\\'s' \\\"x\\\" a\\\\b" << 14 << QStringList{"it's", "\"x\"", "a\\b"};
    // \s turns into a blank that belongs to the value, so "a\sb" is one field and not two.
    QTest::newRow("escaped control characters")
        << "a\\nb a\\rb a\\sb a\\tb" << 14 << QStringList{"a\nb", "a\rb", "a b", "a\tb"};
    QTest::newRow("an escaped blank does not end the field")
        << "a\\ b c" << 14 << QStringList{"a\\ b", "c"};
    QTest::newRow("unknown escape keeps its backslash") << "a\\qb" << 14 << QStringList{"a\\qb"};
    QTest::newRow("backslash as the last character") << "a b\\" << 14 << QStringList{"a", "b\\"};
    QTest::newRow("quoted blank keeps fields together")
        << "'x y' z" << 14 << QStringList{"x y", "z"};
    QTest::newRow("UTF-8 text passes through")
        << QString::fromUtf8("'你好' '世界 上'") << 14
        << QStringList{QString::fromUtf8("你好"), QString::fromUtf8("世界 上")};
}

void TestArgumentFields::split()
{
    QFETCH(QString, input);
    QFETCH(int, maxFields);
    QFETCH(QStringList, expected);
    // The length passed on is the size in bytes, which for Chinese text is larger than the number
    // of characters.
    const QByteArray utf8 = input.toUtf8();
    QStringList fields;
    for (const std::string &f :
         splitArgumentFields(utf8.constData(), size_t(utf8.size()), maxFields))
        fields.append(QString::fromStdString(f));
    QCOMPARE(fields, expected);
}

void TestArgumentFields::byteLevelBounds()
{
    // The splitter must stay inside the given length: the byte after it is not part of the text.
    const char text[] = "'a' 'b\\";
    // The array has 8 bytes: seven characters and the terminating zero. Two less leaves 'a' 'b and
    // puts the backslash just outside. Reading one byte too far would show up in the second field.
    const std::vector<std::string> fields = splitArgumentFields(text, sizeof(text) - 2, 14);
    QCOMPARE(int(fields.size()), 2);
    QCOMPARE(QString::fromStdString(fields[0]), QString("a"));
    // The second quote is never closed within the length, so it stays in the value.
    QCOMPARE(QString::fromStdString(fields[1]), QString("'b"));
    // A null text gives no fields even with a length above zero, so the pointer has to be tested
    // before the length is used.
    QVERIFY(splitArgumentFields(nullptr, 5, 14).empty());
}

void TestArgumentFields::composeAsBefore_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no values") << QStringList{} << "";
    // An empty value is written as a pair of quotes; left out, the values after it would move up
    // one position when split.
    QTest::newRow("empty fields keep their quotes")
        << QStringList{"1", "3", "", ""} << "'1' '3' '' ''";
    // Only the quotes around a value are added here: blanks, double quotes and Chinese text need
    // no escape inside them.
    QTest::newRow("blanks, double quotes and CJK as they stand")
        << QStringList{" a b ", "\"x\"", QString::fromUtf8("你好 世界")}
        << QString::fromUtf8("' a b ' '\"x\"' '你好 世界'");
    QTest::newRow("a path with forward slashes")
        << QStringList{"/rec/${uuid}.wav"} << "'/rec/${uuid}.wav'";
}

void TestArgumentFields::composeAsBefore()
{
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(composeArgumentFields(utf8Values(values))), expected);
}

void TestArgumentFields::composeEscapes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // D:\rec\new has its backslashes doubled. Written singly, \r and \n would be read back as a
    // carriage return and a newline.
    QTest::newRow("windows path") << "D:\\rec\\new"
                                  << "'D:\\\\rec\\\\new'";
    QTest::newRow("apostrophe") << "it's"
                                << "'it\\'s'";
    // A single backslash before the closing quote would escape that quote and leave the field
    // open.
    QTest::newRow("lone backslash") << "\\"
                                    << "'\\\\'";
    QTest::newRow("quote at the end") << "a'"
                                      << "'a\\''";
}

void TestArgumentFields::composeEscapes()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(composeArgumentFields({value.toStdString()})), expected);
}

void TestArgumentFields::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    // Runs from the blank to the tilde, 95 rows. The end value 0x7f still fits a signed char, so
    // the counter cannot wrap.
    for (char c = 0x20; c < 0x7f; ++c)
        QTest::addRow("ASCII 0x%02x", c) << QString(QLatin1Char(c));
    QString printable;
    for (char c = 0x20; c < 0x7f; ++c)
        printable += QLatin1Char(c);
    QTest::newRow("all printable ASCII in one value") << printable;
    // Reversing gives each character other neighbours: the backslash stands before ] in the first
    // value and before [ in this one.
    QString reversed = printable;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("printable ASCII reversed") << reversed;
    QTest::newRow("windows recording path") << "D:\\rec\\new\\${uuid}.wav";
    QTest::newRow("hot words with apostrophes") << "it's,don't,'quoted'";
    // The value has a real backslash before the quote, so both need an escape: 'a\\\'b'. Escaping
    // only the quote would merge the two.
    QTest::newRow("backslash before a quote") << "a\\'b";
    QTest::newRow("trailing backslash") << "dir\\";
    // These are pairs of a backslash and a letter or quote, and must come back as such, not as
    // control characters.
    QTest::newRow("escapes the splitter knows, spelled out") << "\\n\\r\\s\\t\\\"";
    QTest::newRow("JSON parameters") << "{\"变量\"=\"名字\", 'k':'v'}";
    QTest::newRow("CJK") << QString::fromUtf8("你好，世界。请稍等");
    QTest::newRow("CJK with quote and backslash") << QString::fromUtf8("录音\\子目录 '张三'");
    QTest::newRow("inner blanks") << "a  b   c";
}

// Every value survives compose -> save -> reload -> split in every position, and its neighbours
// keep theirs.
void TestArgumentFields::roundTrip()
{
    QFETCH(QString, value);
    for (int pos = 0; pos < 3; ++pos) {
        QStringList values{"1", "x y", QString(), value};
        // Puts the value at index 0, 1 and 2 in turn while the others keep their order. At pos 1
        // the list is "1", value, "x y", "".
        values.move(3, pos);
        // The extra "last" field shows when a value swallows the separator or closing quote after
        // it, because the fields behind it would then change.
        const QString reloaded =
            savedAndReloaded(composeArgumentFields(utf8Values(values + QStringList{"last"})));
        const QByteArray bytes = reloaded.toUtf8();
        // The limit of 14 is well above the five fields, so none of them are joined.
        const QStringList back =
            fromUtf8(splitArgumentFields(bytes.constData(), std::size_t(bytes.size()), 14));
        QCOMPARE(back, values + QStringList{"last"});
    }
}

QTEST_APPLESS_MAIN(TestArgumentFields)
#include "tst_argumentfields.moc"
