/*
 * Runs the script-wide replace on a fixture and checks the previewed lines, the values written,
 * the serialized bytes, and undo and redo. A replacing test loads its own ScriptDocument from
 * m_fixture, collects matches with findReplacements(), passes all or some of them to
 * applyReplacements() and reads the tree back through the paths the matches carry. initTestCase()
 * has to succeed first, since it fills m_fixture and m_original, the reference for an unchanged
 * document. Further tables cover patterns that are refused and the parsing of scope names.
 */
#include "base/documentreplace.h"
#include "base/scriptdocument.h"
#include "lint/scriptreplace.h"
#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QFile>
#include <QtTest>

#include <cstring>
#include <memory>
#include <set>

// The replace over a fixture script with Chinese texts, carried out through the document's
// owner as the window and the command line do.
class TestDocumentReplace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scopes_data();
    void scopes();
    void argumentThroughComposer();
    void someOfTheMatches();
    void staleMatchLeftOut();
    void errors_data();
    void errors();
    void scopeNames_data();
    void scopeNames();

private:
    // Loads the fixture into doc as the editor does; false when it does not load.
    bool load(ScriptDocument &doc) const;
    // Kept as raw bytes and parsed anew by each load(), so the edits of one test do not reach
    // another.
    QByteArray m_fixture;
    QByteArray m_original; // the fixture as the editor saves it
};

// Serializes with an explicit length and releases the text through jv_free_text. A failed
// serialization gives an empty array, which initTestCase() rules out for the reference.
static QByteArray pretty(const JsonValue *v)
{
    size_t size = 0;
    std::unique_ptr<char, void (*)(char *)> text(jv_serialize_pretty_len(v, &size), &jv_free_text);
    return text ? QByteArray(text.get(), int(size)) : QByteArray();
}

// Turns matches into their preview lines. Comparing the whole list checks the order and number of
// matches as well as their texts, and a failure shows readable lines.
static QStringList lines(const std::vector<ReplaceMatch> &matches)
{
    QStringList out;
    for (const ReplaceMatch &m : matches)
        out << QString::fromStdString(replaceMatchLine(m));
    return out;
}

// Follows the path one object at a time from root; an empty path gives root itself. It works on
// any tree, so the same path can be looked up in the edited and in the untouched document.
static const JsonObject *objectAt(const JsonObject *root, const DocPath &path)
{
    for (const std::string &name : path)
        root = jo_get_object(root, name.c_str());
    return root;
}

// The text at the match's place in root, read in the match's form.
static QString valueAt(const JsonObject *root, const ReplaceMatch &m)
{
    const JsonObject *holder = objectAt(root, m.path);
    const JsonValue *v = jo_get_value(holder, m.member.c_str());
    // The form decides what index means: nothing for a whole string, the entry of a list for an
    // item, the field after splitting for an argument. For "F1 argument[9]" the string is split
    // and its tenth field returned.
    switch (m.form) {
    case ReplaceMatch::Whole:
        return QString::fromUtf8(jv_string(v));
    case ReplaceMatch::Item:
        return QString::fromUtf8(jv_string(ja_value_at(jv_array(v), uint32_t(m.index))));
    case ReplaceMatch::Argument: {
        const char *arg = jv_string(v);
        const auto fields = splitArgumentFields(arg, arg ? std::strlen(arg) : 0, 14);
        // An index beyond the fields found gives an empty string instead of reading past the end,
        // so a lost field shows up as a failed comparison.
        return m.index < int(fields.size()) ? QString::fromStdString(fields[size_t(m.index)])
                                            : QString();
    }
    }
    return QString();
}

void TestDocumentReplace::initTestCase()
{
    // The build supplies the source directory as a string literal, so the fixture is found
    // whatever the working directory is.
    QFile f(QStringLiteral(TALVANE_SOURCE_DIR "/tests/base/data/script_zh.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    m_fixture = f.readAll();
    ScriptDocument doc;
    QVERIFY(load(doc));
    // The reference is the loaded tree written out again, not the file's own bytes. Differences in
    // layout between the file and the serializer therefore do not count as changes.
    m_original = pretty(doc.value());
    QVERIFY(!m_original.isEmpty());
}

// Parses a new tree and hands it to doc, which keeps it from then on; nothing here frees it. When
// parsing fails, doc is left as it was.
bool TestDocumentReplace::load(ScriptDocument &doc) const
{
    FlowLoad loaded = loadFlowDocument(m_fixture.constData(), size_t(m_fixture.size()));
    if (loaded.document == nullptr)
        return false;
    doc.reset(loaded.document, true, true);
    return true;
}

void TestDocumentReplace::scopes_data()
{
    QTest::addColumn<unsigned>("scopes");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("expected");

    // Left alone everywhere: the global settings, "nlpid", a hangup's "kbswitchflow", the
    // references "W.星河", the group's own name, the number in a text list.
    QTest::newRow("flow: descriptions, prompt texts, conditions, hot words")
        << unsigned(ReplaceInFlow) << "星河"
        << "银河" << false << true
        << QStringList{
               "F1 description: 欢迎致电星河公司 -> 欢迎致电银河公司",
               "F1 playbacks_text[0]: 您好，这里是星河公司 -> 您好，这里是银河公司",
               "F1 playbacks[1]: 您好，这里是星河公司 -> 您好，这里是银河公司",
               "F1 replaybacks: 再说一遍：星河公司 -> 再说一遍：银河公司",
               "F1 argument[9]: 星河 套餐 -> 银河 套餐",
               "F1 -> F2 description: 星河：确认 -> 银河：确认",
               "F1 -> F2 condition.text[1]: 要星河套餐 -> 要银河套餐",
               "F3 description: 再见，星河祝您愉快 -> 再见，银河祝您愉快",
               "G1 description: 星河全局 -> 银河全局",
           };
    QTest::newRow("kb: names, texts, a list held as one string")
        << unsigned(ReplaceInKb) << "星河"
        << "银河" << false << true
        << QStringList{
               "知识库分类 C1 name: 星河产品 -> 银河产品",
               "知识库分类 C1 description: 星河公司的产品问答 -> 银河公司的产品问答",
               "知识库问题 P1 playbacks_text[0]: 星河套餐每月99元 -> 银河套餐每月99元",
               "知识库问题 P1 playbacks[0]: 星河套餐每月99元 -> 银河套餐每月99元",
               "知识库问题 P2 name: 星河地址 -> 银河地址",
               "知识库问题 P2 playbacks: 星河大厦三楼 -> 银河大厦三楼",
           };
    // Only the matched part is replaced, so 星河地址 becomes 星河X. The alternative W would also hit
    // references that begin with it, and the expected list shows that none is touched. The
    // spelling keyworks is searched too and reported under that name.
    QTest::newRow("kb: keywords, the older spelling, references left")
        << unsigned(ReplaceInKb) << "地址|价格|W"
        << "X" << true << true
        << QStringList{
               "知识库问题 P1 name: 价格 -> X",
               "知识库问题 P1 keywords[0]: 价格 -> X",
               "知识库问题 P2 name: 星河地址 -> 星河X",
               "知识库问题 P2 keyworks[0]: 地址 -> X",
           };
    QTest::newRow("synonym words") << unsigned(ReplaceInSynonyms) << "星河"
                                   << "银河" << false << true
                                   << QStringList{
                                          "同义词组 肯定 words[2]: 星河 -> 银河",
                                          "同义词组 星河 words[0]: 星河 -> 银河",
                                          "同义词组 星河 words[1]: 星河公司 -> 银河公司",
                                      };
    // The scope is decided for each entry, not for the list: F1's playbacks[0] is a file and
    // appears here, while its playbacks[1] is a text and appears under the flow scope.
    QTest::newRow("files only when asked")
        << unsigned(ReplaceInFiles) << "星河"
        << "银河" << false << true
        << QStringList{
               "F1 playbacks[0]: 星河欢迎.wav -> 银河欢迎.wav",
               "知识库问题 P1 playbacks[1]: 星河价格.wav -> 银河价格.wav",
           };
    // WAV finds wav, and only the letters found are replaced, so the rest of the file name stays.
    QTest::newRow("files, ignoring case")
        << unsigned(ReplaceInFiles) << "WAV"
        << "mp3" << false << false
        << QStringList{
               "F1 playbacks[0]: 星河欢迎.wav -> 星河欢迎.mp3",
               "知识库问题 P1 playbacks[1]: 星河价格.wav -> 星河价格.mp3",
           };
    QTest::newRow("case kept: nothing") << unsigned(ReplaceInFiles) << "WAV"
                                        << "mp3" << false << true << QStringList();
    // The group catches 99 out of 99元, and $1块 turns it into 99块.
    QTest::newRow("regex with a group")
        << unsigned(ReplaceDefaultScopes) << "(\\d+)元"
        << "$1块" << true << true
        << QStringList{
               "知识库问题 P1 playbacks_text[0]: 星河套餐每月99元 -> 星河套餐每月99块",
               "知识库问题 P1 playbacks[0]: 星河套餐每月99元 -> 星河套餐每月99块",
           };
    // Group references are expanded only for a regex; here $1 is written as it stands.
    QTest::newRow("a plain replacement keeps its dollar")
        << unsigned(ReplaceInSynonyms) << "对"
        << "$1" << false << true << QStringList{"同义词组 肯定 words[1]: 对 -> $1"};
    // 星河 is two characters but six bytes in UTF-8, so the pattern fits only if the dot takes a
    // whole character. The anchors keep 星河公司 out.
    QTest::newRow("a regex's dot is one Chinese character")
        << unsigned(ReplaceInSynonyms) << "^星.$"
        << "某某" << true << true
        << QStringList{"同义词组 肯定 words[2]: 星河 -> 某某",
                       "同义词组 星河 words[0]: 星河 -> 某某"};
    // The pattern is found, but each result would equal its old text, so no match is reported and
    // nothing is written.
    QTest::newRow("a replacement equal to the text is no change")
        << unsigned(ReplaceDefaultScopes) << "星河"
        << "星河" << false << true << QStringList();
}

// Exactly the listed values change, each to its new text in its old form; every other byte of
// the saved file stays; undo brings the bytes back and redo the replaced ones.
void TestDocumentReplace::scopes()
{
    QFETCH(unsigned, scopes);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, expected);

    ScriptDocument doc;
    QVERIFY(load(doc));
    ScriptReplaceOptions options;
    options.pattern = pattern.toStdString();
    options.replacement = replacement.toStdString();
    options.regex = regex;
    options.caseSensitive = caseSensitive;
    options.scopes = scopes;
    std::string error;
    const std::vector<ReplaceMatch> matches = findReplacements(doc.root(), options, &error);
    QCOMPARE(QString::fromStdString(error), QString());
    QCOMPARE(lines(matches), expected);

    // applyReplacements() counts the members written, not the matches. In the synonym row three
    // matches lie in two lists, so the set holds two entries and 2 is expected.
    std::set<std::pair<DocPath, std::string>> members;
    for (const ReplaceMatch &m : matches)
        members.insert({m.path, m.member});
    QCOMPARE(applyReplacements(doc, matches), int(members.size()));
    // The indexes found before the replace still fit, because texts are exchanged in place and no
    // entry is added or removed.
    for (const ReplaceMatch &m : matches)
        QCOMPARE(valueAt(doc.root(), m), QString::fromStdString(m.after));
    const QByteArray replaced = pretty(doc.value());
    // Holds in both directions: matches have to change the bytes, and a row without matches has to
    // leave them alone.
    QCOMPARE(replaced == m_original, matches.empty());

    // Takes the recorded changes as one edit; false applies it backwards, true forwards. Rows
    // without a match come through here too, so an edit with no changes also has to apply
    // successfully.
    const DocumentEdit edit = doc.takeEdit();
    QVERIFY(doc.apply(edit, false));
    QCOMPARE(pretty(doc.value()), m_original);
    QVERIFY(doc.apply(edit, true));
    QCOMPARE(pretty(doc.value()), replaced);

    // Each written member put back as it was: then nothing else may differ, to the byte.
    ScriptDocument before;
    QVERIFY(load(before));
    for (const auto &[path, member] : members) {
        const JsonValue *old = jo_get_value(objectAt(before.root(), path), member.c_str());
        // The old value is part of the tree that before holds, so doc is given a copy. Whatever
        // the replace changed outside the listed members is not put back and would fail the
        // comparison below.
        QVERIFY(doc.setValue(path, member.c_str(), jv_copy(old)));
    }
    QCOMPARE(pretty(doc.value()), m_original);
}

// Puts a quote into a field of a string whose fields are themselves quoted. Field 9 goes from 星河
// 套餐 to it's 套餐, and the other thirteen fields have to keep their places, the empty ones included.
void TestDocumentReplace::argumentThroughComposer()
{
    ScriptDocument doc;
    QVERIFY(load(doc));
    ScriptReplaceOptions options;
    options.pattern = "星河";
    options.replacement = "it's";
    options.scopes = ReplaceInFlow;
    std::vector<ReplaceMatch> matches = findReplacements(doc.root(), options);
    // Drops the matches in other members, so exactly one member is written and the count of 1
    // below is certain.
    matches.erase(std::remove_if(matches.begin(), matches.end(),
                                 [](const ReplaceMatch &m) { return m.member != "argument"; }),
                  matches.end());
    QCOMPARE(int(matches.size()), 1);
    QCOMPARE(applyReplacements(doc, matches), 1);
    // The composer quotes every field and escapes the quote, so the splitter reads it back.
    QCOMPARE(QByteArray(jo_path_get_string(flowSection(doc.root()), "F1.argument")),
             QByteArray("'1' '' '' '' '' '' '' '' '' 'it\\'s 套餐' '' '' '' ''"));
}

// Replacing one by one: the second entry of a list changes, the first matching one stays.
void TestDocumentReplace::someOfTheMatches()
{
    ScriptDocument doc;
    QVERIFY(load(doc));
    ScriptReplaceOptions options;
    options.pattern = "星河";
    options.replacement = "银河";
    options.scopes = ReplaceInSynonyms;
    const std::vector<ReplaceMatch> matches = findReplacements(doc.root(), options);
    QCOMPARE(int(matches.size()), 3);
    // The matches come in the order of the "synonym words" row: 肯定 words[2], then 星河 words[0] and
    // words[1]. Index 2 is therefore 星河公司.
    QCOMPARE(applyReplacements(doc, {matches[2]}), 1);
    // The group is still found under 星河, since its name is a key and the replace leaves it alone.
    const JsonArray *group = jo_get_array(jo_get_object(doc.root(), "synonym"), "星河");
    QCOMPARE(QByteArray(ja_get_string(group, 0)), QByteArray("星河"));
    QCOMPARE(QByteArray(ja_get_string(group, 1)), QByteArray("银河公司"));
    QCOMPARE(
        QByteArray(ja_get_string(jo_get_array(jo_get_object(doc.root(), "synonym"), "肯定"), 2)),
        QByteArray("星河"));
}

// A match is written only while its place still holds the text it was found in. The flow matches
// each lie in a member of their own, so one stale match lowers the count by exactly one.
void TestDocumentReplace::staleMatchLeftOut()
{
    ScriptDocument doc;
    QVERIFY(load(doc));
    ScriptReplaceOptions options;
    options.pattern = "星河";
    options.replacement = "银河";
    options.scopes = ReplaceInFlow;
    const std::vector<ReplaceMatch> matches = findReplacements(doc.root(), options);
    QVERIFY(!matches.empty());
    QCOMPARE(QString::fromStdString(matches.front().field), QStringLiteral("description"));
    // The description changed after the preview was made: it is not overwritten.
    QVERIFY(doc.setString({"flow", "F1"}, "description", "新的描述"));
    QCOMPARE(applyReplacements(doc, matches), int(matches.size()) - 1);
    const JsonObject *flow = flowSection(doc.root());
    QCOMPARE(QString::fromUtf8(jo_path_get_string(flow, "F1.description")),
             QStringLiteral("新的描述"));
    // G1 comes after the stale match in the list, so this shows that leaving one out does not stop
    // the others.
    QCOMPARE(QString::fromUtf8(jo_path_get_string(flow, "G1.description")),
             QStringLiteral("银河全局"));
}

void TestDocumentReplace::errors_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");

    QTest::newRow("empty pattern") << QString() << "x" << false;
    QTest::newRow("regex that does not compile") << "(星河"
                                                 << "x" << true;
    // The pattern itself is valid but has no group, so the replacement is what has to be refused,
    // already at the search.
    QTest::newRow("a group the pattern lacks") << "星河"
                                               << "$2" << true;
}

void TestDocumentReplace::errors()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    ScriptDocument doc;
    QVERIFY(load(doc));
    ScriptReplaceOptions options;
    options.pattern = pattern.toStdString();
    options.replacement = replacement.toStdString();
    options.regex = regex;
    std::string error;
    QVERIFY(findReplacements(doc.root(), options, &error).empty());
    QVERIFY(!error.empty());
    // A refused search leaves the document as it was, to the byte.
    QCOMPARE(pretty(doc.value()), m_original);

    // These options are valid again, so the null root alone accounts for the empty result.
    options.pattern = "星河";
    options.replacement = "x";
    options.regex = false;
    QVERIFY(findReplacements(nullptr, options, &error).empty());
    QVERIFY(!error.empty());
}

void TestDocumentReplace::scopeNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<unsigned>("scopes");

    QTest::newRow("one") << "kb" << true << unsigned(ReplaceInKb);
    QTest::newRow("several") << "flow,synonym" << true
                             << unsigned(ReplaceInFlow | ReplaceInSynonyms);
    // The name all reaches further than the default scopes: it adds the file names, which are
    // otherwise replaced only on request.
    QTest::newRow("all") << "all" << true << unsigned(ReplaceDefaultScopes | ReplaceInFiles);
    QTest::newRow("unknown") << "flow,texts" << false << 0u;
    // The comma leaves an empty name behind it, which is refused although flow on its own is
    // valid.
    QTest::newRow("empty name") << "flow," << false << 0u;
}

void TestDocumentReplace::scopeNames()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(unsigned, scopes);
    // A value that no row expects. It has to survive a failed parse, so the valid flow in
    // "flow,texts" must not be stored before the unknown name is noticed.
    unsigned got = 12345;
    QCOMPARE(parseReplaceScopes(text.toStdString(), &got), ok);
    QCOMPARE(got, ok ? scopes : 12345u);
}

QTEST_GUILESS_MAIN(TestDocumentReplace)
#include "tst_documentreplace.moc"
