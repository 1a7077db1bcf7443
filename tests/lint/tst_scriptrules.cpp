/*
 * Pins the small form rules that decide whether a script's text values are well formed, and the
 * regular expression wrapper used for text conditions. Nearly every test is a table: the _data
 * slot lists an input with its expected verdict, and the slot of the same name makes one call per
 * row. No state is shared, so rows and tests can be added or moved freely. Inputs go in as UTF-8,
 * which matters for the patterns with Chinese text.
 */
#include "lint/pattern.h"
#include "lint/scriptrules.h"

#include <QtTest>

// The documented forms of conditions and values, and the regular expressions of text conditions.
class TestScriptRules : public QObject
{
    Q_OBJECT

private slots:
    void completionForm_data();
    void completionForm();
    void keyForm_data();
    void keyForm();
    void dtmfFilter_data();
    void dtmfFilter();
    void voiceFile_data();
    void voiceFile();
    void kinds();
    void pattern_data();
    void pattern();
    void runawayPatternStops();
};

void TestScriptRules::completionForm_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("allowBreak");
    // The rows fix three results: 0 for a known word with its parentheses, 1 for a known word
    // standing bare, 2 for anything else.
    QTest::addColumn<int>("form");
    QTest::newRow("timeout, empty reason") << "TIMEOUT()" << true << 0;
    QTest::newRow("done with reason") << "DONE(ok)" << true << 0;
    // This row and the next pass the same text; only the flag turns BREAK from a known word into a
    // refused one.
    QTest::newRow("break after a prompt") << "BREAK(x)" << true << 0;
    QTest::newRow("break after a queue") << "BREAK(x)" << false << 2;
    QTest::newRow("bare word") << "ERROR" << true << 1;
    QTest::newRow("unknown word") << "FINISH(x)" << true << 2;
    QTest::newRow("lower case") << "done()" << true << 2;
    QTest::newRow("unclosed") << "DONE(x" << true << 2;
    QTest::newRow("empty") << "" << true << 2;
    // The parenthesis must follow the word directly, so matching DONE as a mere prefix would be
    // wrong.
    QTest::newRow("word with a tail") << "DONEX()" << true << 2;
}

void TestScriptRules::completionForm()
{
    QFETCH(QString, entry);
    QFETCH(bool, allowBreak);
    QFETCH(int, form);
    QCOMPARE(completionConditionForm(entry.toStdString(), allowBreak), form);
}

void TestScriptRules::keyForm_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("ok");
    // A key condition is D or d followed by digits, *, # or the capitals A to D. The first letter
    // may be in either case, the letters after it may not.
    QTest::newRow("terminated keys") << "D123" << true;
    QTest::newRow("unterminated keys") << "d0" << true;
    QTest::newRow("star hash letters") << "d*#ABCD" << true;
    // No keys after the prefix is still a valid form, while the empty string at the end of the
    // table is not.
    QTest::newRow("terminator only") << "D" << true;
    QTest::newRow("no prefix") << "123" << false;
    QTest::newRow("lower-case letter key") << "da" << false;
    QTest::newRow("letter beyond D") << "DE" << false;
    QTest::newRow("blank") << "D1 2" << false;
    QTest::newRow("empty") << "" << false;
}

void TestScriptRules::keyForm()
{
    QFETCH(QString, entry);
    QFETCH(bool, ok);
    QCOMPARE(keyConditionForm(entry.toStdString()), ok);
}

void TestScriptRules::dtmfFilter_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("hash") << "#" << true;
    QTest::newRow("star") << "*" << true;
    QTest::newRow("any") << "any" << true;
    QTest::newRow("none") << "none" << true;
    QTest::newRow("max 16") << "max=16" << true;
    // An unset filter is accepted, unlike an empty key or completion condition.
    QTest::newRow("unset") << "" << true;
    // The number after max= has to be there and be above zero, so "max=0" fails just as "max="
    // does.
    QTest::newRow("max 0") << "max=0" << false;
    QTest::newRow("max without a number") << "max=" << false;
    QTest::newRow("two keys") << "##" << false;
    QTest::newRow("ANY in capitals") << "ANY" << false;
}

void TestScriptRules::dtmfFilter()
{
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QCOMPARE(dtmfFilterForm(value.toStdString()), ok);
}

void TestScriptRules::voiceFile_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("file");
    QTest::newRow("wav") << "a.wav" << true;
    QTest::newRow("text") << "您好" << false;
    // Ending like a sound file is not enough: an address is refused, while a relative path such as
    // sounds/bye.wav passes.
    QTest::newRow("url") << "http://x/y.mp3" << false;
    QTest::newRow("two letters after the dot") << "ab.cd" << false;
    // A plain number passes as a file because it has the shape of one. Callers have to expect
    // that.
    QTest::newRow("number") << "1.5" << true;
    QTest::newRow("path") << "sounds/bye.wav" << true;
}

void TestScriptRules::voiceFile()
{
    QFETCH(QString, entry);
    QFETCH(bool, file);
    QCOMPARE(isVoiceFileEntry(entry.toStdString()), file);
}

void TestScriptRules::kinds()
{
    // The enums are compared as ints so that a failure can print both values.
    QCOMPARE(int(nodeKindOf("cti_play_and_detect_speech")), int(NodeKind::Play));
    QCOMPARE(int(nodeKindOf("global")), int(NodeKind::Global));
    // Action names are case-sensitive, and a null action gives Unknown, so a node without one can
    // be passed on directly.
    QCOMPARE(int(nodeKindOf("Global")), int(NodeKind::Unknown));
    QCOMPARE(int(nodeKindOf(nullptr)), int(NodeKind::Unknown));
    // Play and global nodes must share one value; zero means that a node takes no conditions, as
    // for return and start.
    QCOMPARE(conditionKindsOf(NodeKind::Play), 7);
    QCOMPARE(conditionKindsOf(NodeKind::Global), 7);
    QCOMPARE(conditionKindsOf(NodeKind::Acd), 2);
    QCOMPARE(conditionKindsOf(NodeKind::Return), 0);
    QCOMPARE(conditionKindsOf(NodeKind::Start), 0);
}

void TestScriptRules::pattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("found");
    // A search may match anywhere: the second alternative is found after the F and before 啊.
    QTest::newRow("alternatives") << "好的|可以" << true << "F可以啊" << true;
    // 很 is three bytes in UTF-8, yet the single dot has to cover it. A matcher working on bytes
    // would fail here.
    QTest::newRow("dot is one chinese character") << "^F.好$" << true << "F很好" << true;
    QTest::newRow("anchored at the prefix") << "^好" << true << "F好" << false;
    // Only two digits follow the F, one short of the three asked for.
    QTest::newRow("character class") << "[0-9]{3}" << true << "F12" << false;
    QTest::newRow("unclosed group") << "(abc" << false << "abc" << false;
    QTest::newRow("unclosed class") << "[a-" << false << "a" << false;
    QTest::newRow("dangling repeat") << "*x" << false << "x" << false;
}

void TestScriptRules::pattern()
{
    QFETCH(QString, pattern);
    QFETCH(bool, ok);
    QFETCH(QString, subject);
    QFETCH(bool, found);
    Pattern p(pattern.toStdString());
    QCOMPARE(p.ok(), ok);
    // The error text is empty exactly when the pattern compiled.
    QCOMPARE(p.error().empty(), ok);
    // Runs for broken patterns as well: a search with one must return false.
    QCOMPARE(p.search(subject.toStdString()), found);
}

void TestScriptRules::runawayPatternStops()
{
    // Nested repeats over a subject that fails at the end backtrack exponentially.
    Pattern p("^(a+)+$");
    // The pattern itself is valid; the cost arises only while searching.
    QVERIFY(p.ok());
    // A run of 64 letters can be split into groups in 2^63 ways, and the final b makes each one
    // fail. The search has to give up and answer false instead of trying them all.
    QVERIFY(!p.search(std::string(64, 'a') + "b"));
    // The same object must still find a match after a search that was cut short.
    QVERIFY(p.search(std::string(64, 'a')));
}

QTEST_APPLESS_MAIN(TestScriptRules)
#include "tst_scriptrules.moc"
