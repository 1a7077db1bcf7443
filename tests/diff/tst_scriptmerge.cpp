/*
 * Checks the three-way merge of scripts: from a common base and two edited versions, ours and
 * theirs, it expects one merged document, a list of conflicts and a list of renumbered ids. Most
 * fixtures are built by replacing pieces of one small base script, so a row shows just what each
 * side changed. The row data passes through merge(), which parses all four texts, merges three and
 * compares the result with the fourth by meaning. Two further slots check that ours stays as
 * written when theirs brings nothing new, and that unusable input is refused.
 */
#include "diff/scriptfacts.h"
#include "diff/scriptmerge.h"
#include "model/json.h"

#include <QtTest>

#include <cstring>
#include <memory>

// Declared ahead of the fixture texts, whose quotes the meta-object compiler misreads.
class TestScriptMerge : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this first and then runs merge() once for each row it adds.
    void merge_data();
    void merge();
    void oursUnchangedWhenTheirsIsBase();
    void refusesMalformed();
};

namespace {

using Document = std::unique_ptr<JsonValue, void (*)(JsonValue *)>;

// Hands the tree to a Document together with its deleter. A text that cannot be parsed shows up as
// a null Document, which merge() checks for before it goes on.
Document parse(const QByteArray &text)
{
    return Document(jv_parse(text.constData()), &jv_free);
}

// Gives a value as text for comparing and for failure messages. The serialised text belongs to the
// caller, so it is copied into the QByteArray before jv_free_text() releases it; a null text
// becomes "(null)".
QByteArray compact(const JsonValue *v)
{
    char *t = jv_serialize(v);
    QByteArray out(t ? t : "(null)");
    jv_free_text(t);
    return out;
}

// Turns the merge's messages, UTF-8 in std::string, into the list type of the test columns, so
// that a mismatch is printed readably.
QStringList lines(const std::vector<std::string> &v)
{
    QStringList out;
    for (const std::string &s : v)
        out.append(QString::fromStdString(s));
    return out;
}

// A small script: Start -> F1 (play) -> F2 (hangup), and F1 -> F3 (hangup).
const char kBase[] = R"J({"flow":{
  "Start":{"action":"start","subflow":{"F1":{}}},
  "F1":{"action":"cti_play_and_detect_speech","description":"问候",
        "argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''","position":{"x":0,"y":0},
        "subflow":{"F2":{"priority":"1","condition":{"text":["好"],"dtmf":["D1"]}},"F3":{}}},
  "F2":{"action":"hangup","description":"再见"},
  "F3":{"action":"hangup","description":"挂断"}},
 "kb":{"C1":{"name":"价格","prompts":["P1"]}},
 "prompt":{"P1":{"name":"多少钱","keywords":["价格"],"playbacks":["p1.wav"]}},
 "global":{"ttsurl":"http://a/tts","interrupt":"0"},
 "classify":[{"name":"A","id":"1","rule":[]},{"name":"B","id":"2","rule":[]}]})J";

// kBase with the replacements applied, each a pair of texts.
QByteArray edit(std::initializer_list<std::pair<const char *, const char *>> replacements)
{
    // The pairs are applied in turn to the same copy, so a later pair searches the text that
    // earlier ones have already changed.
    QByteArray text(kBase);
    for (const auto &r : replacements) {
        // Only the first occurrence is replaced. A search text must therefore be long enough to
        // hit the intended place first: "F2" also occurs in a link before it occurs as a node.
        const int at = text.indexOf(r.first);
        // The message is not JSON, so a row whose search text no longer matches the base stops at
        // the fixture check in merge() and does not test an unedited script.
        if (at < 0)
            return QByteArray("fixture text not found: ") + r.first;
        // Offset and length are both in bytes, which matters because the base holds Chinese text
        // of several bytes per character.
        text.replace(at, int(std::strlen(r.first)), r.second);
    }
    return text;
}

} // namespace

// Each row gives the three inputs, the expected document, and the exact conflict and renumbering
// messages. The document is compared by meaning, so the order of members is free in the expected
// text while the order of list entries is not.
void TestScriptMerge::merge_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("ours");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("conflicts");
    QTest::addColumn<QStringList>("renumbered");

    const QByteArray base(kBase);
    // Ours edits F1 and theirs F2. Both edits survive, and nothing is reported.
    QTest::newRow("independent node edits")
        << base << edit({{"\"问候\"", "\"你好\""}}) << edit({{"\"再见\"", "\"拜拜\""}})
        << edit({{"\"问候\"", "\"你好\""}, {"\"再见\"", "\"拜拜\""}}) << QStringList()
        << QStringList();
    // Both sides reach the same value, so there is nothing to decide and no conflict, although
    // both differ from the base.
    QTest::newRow("the same field changed the same way")
        << base << edit({{"\"再见\"", "\"拜拜\""}}) << edit({{"\"再见\"", "\"拜拜\""}})
        << edit({{"\"再见\"", "\"拜拜\""}}) << QStringList() << QStringList();
    // When both sides change a field to different values, ours stays. The message names the place
    // and then gives our value, theirs and the original.
    QTest::newRow("the same field changed differently keeps ours")
        << base << edit({{"\"再见\"", "\"拜拜\""}}) << edit({{"\"再见\"", "\"回见\""}})
        << edit({{"\"再见\"", "\"拜拜\""}})
        << QStringList{"节点 F2 description：本方 \"拜拜\"，对方 \"回见\"，原来 \"再见\"；保留本方"}
        << QStringList();
    // The argument is merged by field, not as one text. Ours changes the first field from 1 to 2,
    // theirs the second from empty to 3, and the result holds 2 and 3.
    QTest::newRow("different argument fields of one node")
        << base << edit({{"'1' '' ''", "'2' '' ''"}}) << edit({{"'1' '' ''", "'1' '3' ''"}})
        << edit({{"'1' '' ''", "'2' '3' ''"}}) << QStringList() << QStringList();
    // The conflict concerns one argument field, so the message uses the label of that field and
    // not the word argument.
    QTest::newRow("the same argument field differently")
        << base << edit({{"'1' '' ''", "'2' '' ''"}}) << edit({{"'1' '' ''", "'0' '' ''"}})
        << edit({{"'1' '' ''", "'2' '' ''"}})
        << QStringList{"节点 F1 模式：本方 \"2\"，对方 \"0\"，原来 \"1\"；保留本方"}
        << QStringList();
    // Our edit saves F2 from their removal. The link from F1 to F2 goes all the same, because ours
    // left it untouched and theirs took it out, so F2 ends up with no link leading to it.
    QTest::newRow("removed by theirs, changed by ours")
        << base << edit({{"\"再见\"", "\"拜拜\""}})
        << edit(
               {{"\"F2\":{\"priority\":\"1\",\"condition\":{\"text\":[\"好\"],\"dtmf\":[\"D1\"]}},",
                 ""},
                {"\n  \"F2\":{\"action\":\"hangup\",\"description\":\"再见\"},", ""}})
        << edit(
               {{"\"再见\"", "\"拜拜\""},
                {"\"F2\":{\"priority\":\"1\",\"condition\":{\"text\":[\"好\"],\"dtmf\":[\"D1\"]}},",
                 ""}})
        << QStringList{"节点 F2：对方删除，本方修改；保留本方"} << QStringList();
    // Our removal wins over their edit, and the lost edit is reported. F3 is the last member of
    // flow, so the fixture also has to drop the comma after F2 to remain valid JSON.
    QTest::newRow("changed by theirs, removed by ours")
        << base
        << edit({{"\n  \"F3\":{\"action\":\"hangup\",\"description\":\"挂断\"}", ""},
                 {"\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"},",
                  "\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"}"},
                 {",\"F3\":{}", ""}})
        << edit({{"\"挂断\"", "\"结束\""}})
        << edit({{"\n  \"F3\":{\"action\":\"hangup\",\"description\":\"挂断\"}", ""},
                 {"\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"},",
                  "\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"}"},
                 {",\"F3\":{}", ""}})
        << QStringList{"节点 F3：对方修改，本方删除；不保留"} << QStringList();
    // Ours did not touch F3 or the link to it, so their removal is taken for both without a
    // conflict. Our own edit of F1 stays.
    QTest::newRow("an unchanged node removed by theirs goes with its links")
        << base << edit({{"\"问候\"", "\"你好\""}})
        << edit({{",\"F3\":{}", ""},
                 {"\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"},",
                  "\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"}"},
                 {"\n  \"F3\":{\"action\":\"hangup\",\"description\":\"挂断\"}", ""}})
        << edit({{"\"问候\"", "\"你好\""},
                 {",\"F3\":{}", ""},
                 {"\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"},",
                  "\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"}"},
                 {"\n  \"F3\":{\"action\":\"hangup\",\"description\":\"挂断\"}", ""}})
        << QStringList() << QStringList();
    // Ours left F3 itself unchanged, but its new link from Start needs the node. F3 is therefore
    // kept and reported, while the old link from F1 still goes as theirs wanted.
    QTest::newRow("a node removed by theirs stays for our new link")
        << base << edit({{"\"subflow\":{\"F1\":{}}", "\"subflow\":{\"F1\":{},\"F3\":{}}"}})
        << edit({{",\"F3\":{}", ""},
                 {"\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"},",
                  "\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"}"},
                 {"\n  \"F3\":{\"action\":\"hangup\",\"description\":\"挂断\"}", ""}})
        << edit({{",\"F3\":{}", ""},
                 {"\"subflow\":{\"F1\":{}}", "\"subflow\":{\"F1\":{},\"F3\":{}}"}})
        << QStringList{"节点 F3：对方删除，本方的连线 Start -> F3仍在使用；保留本方"}
        << QStringList();
    // The reverse case: our removal of F3 stands, so their new link to it is dropped. Taking it
    // would leave a link that points at no node.
    QTest::newRow("their new link to a node we removed is left out")
        << base
        << edit({{",\"F3\":{}", ""},
                 {"\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"},",
                  "\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"}"},
                 {"\n  \"F3\":{\"action\":\"hangup\",\"description\":\"挂断\"}", ""}})
        << edit({{"\"subflow\":{\"F1\":{}}", "\"subflow\":{\"F1\":{},\"F3\":{}}"}})
        << edit({{",\"F3\":{}", ""},
                 {"\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"},",
                  "\"F2\":{\"action\":\"hangup\",\"description\":\"再见\"}"},
                 {"\n  \"F3\":{\"action\":\"hangup\",\"description\":\"挂断\"}", ""}})
        << QStringList{"连线 Start -> F3：对方新增，本方已删除节点 F3；不加入"} << QStringList();

    // Both add F4 (ours a hangup, theirs a return to F4 itself, with a link from F1), and both
    // add a prompt P2 to class C1.
    QTest::newRow("both add F4 and P2: theirs' are renumbered with their references")
        << base
        << edit({{"\"F3\":{}}}", "\"F3\":{},\"F4\":{}}}"},
                 {"\"description\":\"挂断\"}", "\"description\":\"挂断\"},\"F4\":{\"action\":"
                                               "\"hangup\",\"description\":\"ours\"}"},
                 {"\"prompts\":[\"P1\"]", "\"prompts\":[\"P1\",\"P2\"]"},
                 {"\"playbacks\":[\"p1.wav\"]}", "\"playbacks\":[\"p1.wav\"]},\"P2\":{\"name\":"
                                                 "\"ours\"}"}})
        << edit({{"\"F3\":{}}}", "\"F3\":{},\"F4\":{\"priority\":\"2\"}}}"},
                 {"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"F4\":{\"action\":\"return\",\"argument\":\"'F4'\","
                  "\"subflow\":{\"F2\":{}}}"},
                 {"\"prompts\":[\"P1\"]", "\"prompts\":[\"P2\",\"P1\"]"},
                 {"\"playbacks\":[\"p1.wav\"]}", "\"playbacks\":[\"p1.wav\"]},\"P2\":{\"name\":"
                                                 "\"theirs\",\"switchflow\":\"F4\"}"}})
        << edit({{"\"F3\":{}}}", "\"F3\":{},\"F4\":{},\"F5\":{\"priority\":\"2\"}}}"},
                 {"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"F4\":{\"action\":\"hangup\",\"description\":"
                  "\"ours\"},\"F5\":{\"action\":\"return\",\"argument\":\"'F5'\","
                  "\"subflow\":{\"F2\":{}}}"},
                 {"\"prompts\":[\"P1\"]", "\"prompts\":[\"P1\",\"P2\",\"P3\"]"},
                 {"\"playbacks\":[\"p1.wav\"]}",
                  "\"playbacks\":[\"p1.wav\"]},\"P2\":{\"name\":\"ours\"},\"P3\":{\"name\":"
                  "\"theirs\",\"switchflow\":\"F5\"}"}})
        << QStringList() << QStringList{"对方的节点 F4 改为 F5", "对方的知识库问题 P2 改为 P3"};
    // Two ids both sides created, referred to by theirs from links, a global-flow list and a
    // return: both are renumbered, in theirs' order, with every reference.
    QTest::newRow("both add F4 and F5: both renumbered with their references")
        << base
        << edit({{"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"F4\":{\"action\":\"hangup\",\"description\":\"o4\"},"
                  "\"F5\":{\"action\":\"hangup\",\"description\":\"o5\"}"}})
        << edit({{"\"F3\":{}}}", "\"F3\":{},\"F5\":{},\"F4\":{}}}"},
                 {"\"description\":\"再见\"}",
                  "\"description\":\"再见\",\"globalflow\":[\"F5\",\"x\",\"F4\"]}"},
                 {"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"F4\":{\"action\":\"return\",\"argument\":\"'F5'\"},"
                  "\"F5\":{\"action\":\"hangup\",\"description\":\"t5\"}"}})
        << edit({{"\"F3\":{}}}", "\"F3\":{},\"F6\":{},\"F7\":{}}}"},
                 {"\"description\":\"再见\"}",
                  "\"description\":\"再见\",\"globalflow\":[\"F7\",\"x\",\"F6\"]}"},
                 {"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"F4\":{\"action\":\"hangup\",\"description\":\"o4\"},"
                  "\"F5\":{\"action\":\"hangup\",\"description\":\"o5\"},"
                  "\"F6\":{\"action\":\"return\",\"argument\":\"'F7'\"},"
                  "\"F7\":{\"action\":\"hangup\",\"description\":\"t5\"}"}})
        << QStringList() << QStringList{"对方的节点 F4 改为 F6", "对方的节点 F5 改为 F7"};
    // The two new nodes differ just in their position, which does not make them different things.
    // They become one node at our place, x 1 and y 1, and theirs needs no new id.
    QTest::newRow("both add the same F4: one node")
        << base
        << edit({{"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"F4\":{\"action\":\"hangup\",\"position\":{\"x\":1,"
                  "\"y\":1}}"}})
        << edit({{"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"F4\":{\"action\":\"hangup\",\"position\":{\"x\":5,"
                  "\"y\":5}}"}})
        << edit({{"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"F4\":{\"action\":\"hangup\",\"position\":{\"x\":1,"
                  "\"y\":1}}"}})
        << QStringList() << QStringList();
    // The new id keeps its letter and takes the next number free for that letter: G1 becomes G2,
    // whatever the numbers of the F nodes. The globalflow entry that theirs added to F1 has to
    // follow, or it would point at our G1.
    QTest::newRow("a global node added on both sides counts with G")
        << base
        << edit({{"\"description\":\"挂断\"}", "\"description\":\"挂断\"},\"G1\":{"
                                               "\"action\":\"global\",\"description\":\"a\"}"}})
        << edit({{"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"G1\":{\"action\":\"global\",\"description\":\"b\"}"},
                 {"\"argument\":\"'1'", "\"globalflow\":[\"G1\"],\"argument\":\"'1'"}})
        << edit({{"\"description\":\"挂断\"}",
                  "\"description\":\"挂断\"},\"G1\":{\"action\":\"global\",\"description\":\"a\"},"
                  "\"G2\":{\"action\":\"global\",\"description\":\"b\"}"},
                 {"\"argument\":\"'1'", "\"globalflow\":[\"G2\"],\"argument\":\"'1'"}})
        << QStringList() << QStringList{"对方的节点 G1 改为 G2"};
    // Entries added on both sides to one list are joined, ours before theirs: 好, 行, 可以. The dtmf
    // change and the new complete list come from theirs alone and are taken as they are.
    QTest::newRow("link conditions edited on both sides")
        << base << edit({{"\"text\":[\"好\"]", "\"text\":[\"好\",\"行\"]"}})
        << edit({{"\"text\":[\"好\"],\"dtmf\":[\"D1\"]",
                  "\"text\":[\"好\",\"可以\"],\"dtmf\":[\"D2\"],\"complete\":[\"TIMEOUT()\"]"}})
        << edit({{"\"text\":[\"好\"],\"dtmf\":[\"D1\"]",
                  "\"text\":[\"好\",\"行\",\"可以\"],\"dtmf\":[\"D2\"],\"complete\":"
                  "[\"TIMEOUT()\"]"}})
        << QStringList() << QStringList();
    // A priority is a single value and cannot be joined like a list, so ours stays and the
    // conflict is reported.
    QTest::newRow("link priority changed differently")
        << base << edit({{"\"priority\":\"1\"", "\"priority\":\"2\""}})
        << edit({{"\"priority\":\"1\"", "\"priority\":\"3\""}})
        << edit({{"\"priority\":\"1\"", "\"priority\":\"2\""}})
        << QStringList{"连线 F1 -> F2 priority：本方 \"2\"，对方 \"3\"，原来 \"1\"；保留本方"}
        << QStringList();
    // Removal and addition are applied entry by entry: ours takes out 好, theirs adds 行, and 行
    // alone is left. Compared as whole lists, the two sides would have been in conflict.
    QTest::newRow("a condition entry removed on one side, another added on the other")
        << base << edit({{"\"text\":[\"好\"]", "\"text\":[]"}})
        << edit({{"\"text\":[\"好\"]", "\"text\":[\"好\",\"行\"]"}})
        << edit({{"\"text\":[\"好\"]", "\"text\":[\"行\"]"}}) << QStringList() << QStringList();
    // Both sides add a keyword, and both are kept after the common one, ours first. The sound list
    // changed in theirs alone, so their version replaces it.
    QTest::newRow("knowledge-base prompt edits")
        << base << edit({{"\"keywords\":[\"价格\"]", "\"keywords\":[\"价格\",\"W.贵\"]"}})
        << edit({{"\"playbacks\":[\"p1.wav\"]", "\"playbacks\":[\"p2.wav\"]"},
                 {"\"keywords\":[\"价格\"]", "\"keywords\":[\"价格\",\"多少\"]"}})
        << edit({{"\"playbacks\":[\"p1.wav\"]", "\"playbacks\":[\"p2.wav\"]"},
                 {"\"keywords\":[\"价格\"]", "\"keywords\":[\"价格\",\"W.贵\",\"多少\"]"}})
        << QStringList() << QStringList();
    // The whole prompt section with the comma and line break before it, so that cutting it out
    // leaves valid JSON. It has to match the base text byte for byte.
    const char *const prompt1 = ",\n "
                                "\"prompt\":{\"P1\":{\"name\":\"多少钱\",\"keywords\":[\"价格\"],"
                                "\"playbacks\":[\"p1.wav\"]}}";
    // Theirs empties C1 and drops P1, but our new class C2 still refers to it. P1 is kept for C2
    // and reported, while the emptied list of C1 is taken from theirs.
    QTest::newRow("a prompt theirs removed stays in our new class")
        << base
        << edit(
               {{"\"prompts\":[\"P1\"]}}", "\"prompts\":[\"P1\"]},\"C2\":{\"prompts\":[\"P1\"]}}"}})
        << edit({{"\"prompts\":[\"P1\"]", "\"prompts\":[]"}, {prompt1, ""}})
        << edit({{"\"prompts\":[\"P1\"]}}", "\"prompts\":[]},\"C2\":{\"prompts\":[\"P1\"]}}"}})
        << QStringList{"知识库问题 P1：对方删除，本方的知识库分类 C2仍在使用；保留本方"}
        << QStringList();
    // Ours has removed P1, so their new class C2 is taken without it and ends with an empty list.
    // The left-out entry is reported, since part of their addition is lost.
    QTest::newRow("their new class leaves out a prompt we removed")
        << base << edit({{"\"prompts\":[\"P1\"]", "\"prompts\":[]"}, {prompt1, ""}})
        << edit(
               {{"\"prompts\":[\"P1\"]}}", "\"prompts\":[\"P1\"]},\"C2\":{\"prompts\":[\"P1\"]}}"}})
        << edit({{"\"prompts\":[\"P1\"]}}", "\"prompts\":[]},\"C2\":{\"prompts\":[]}}"},
                 {prompt1, ""}})
        << QStringList{"知识库分类 C2：对方加入知识库问题 P1，本方已删除这个问题；不加入"}
        << QStringList();
    // Unlike keywords, a sound list that both sides changed is not joined by entry. It is treated
    // as one value: ours stays, and the message shows all three lists.
    QTest::newRow("a prompt's sound list changed differently")
        << base << edit({{"\"playbacks\":[\"p1.wav\"]", "\"playbacks\":[\"a.wav\"]"}})
        << edit({{"\"playbacks\":[\"p1.wav\"]", "\"playbacks\":[\"b.wav\"]"}})
        << edit({{"\"playbacks\":[\"p1.wav\"]", "\"playbacks\":[\"a.wav\"]"}})
        << QStringList{"知识库问题 P1 playbacks：本方 [\"a.wav\"]，对方 [\"b.wav\"]，原来 "
                       "[\"p1.wav\"]；保留本方"}
        << QStringList();
    // Settings are merged by key. Both their changed ttsurl and their removal of interrupt are
    // taken, because ours left these keys alone.
    QTest::newRow("a global key edited on one side")
        << base << edit({{"\"问候\"", "\"你好\""}})
        << edit({{"\"http://a/tts\"", "\"http://b/tts\""}, {",\"interrupt\":\"0\"", ""}})
        << edit({{"\"问候\"", "\"你好\""},
                 {"\"http://a/tts\"", "\"http://b/tts\""},
                 {",\"interrupt\":\"0\"", ""}})
        << QStringList() << QStringList();
    // Ours is the base here, so the section theirs adds is taken whole.
    QTest::newRow("a settings section theirs adds")
        << base << base << edit({{"\"global\":", "\"largemodel\":{\"url\":\"u\"},\"global\":"}})
        << edit({{"\"global\":", "\"largemodel\":{\"url\":\"u\"},\"global\":"}}) << QStringList()
        << QStringList();
    // With the section gone on both sides it stays gone: the merge does not bring it back, not
    // even as an empty object.
    QTest::newRow("a settings section both sides remove")
        << base << edit({{",\n \"global\":{\"ttsurl\":\"http://a/tts\",\"interrupt\":\"0\"}", ""}})
        << edit({{",\n \"global\":{\"ttsurl\":\"http://a/tts\",\"interrupt\":\"0\"}", ""}})
        << edit({{",\n \"global\":{\"ttsurl\":\"http://a/tts\",\"interrupt\":\"0\"}", ""}})
        << QStringList() << QStringList();
    // Here ours still has the section. Their removal is applied key by key, which takes out both
    // keys and leaves an empty object behind; compare the row before, where both sides removed it.
    QTest::newRow("a settings section theirs removes")
        << base << base
        << edit({{",\n \"global\":{\"ttsurl\":\"http://a/tts\",\"interrupt\":\"0\"}", ""}})
        << edit({{"\"global\":{\"ttsurl\":\"http://a/tts\",\"interrupt\":\"0\"}", "\"global\":{}"}})
        << QStringList() << QStringList();
    // Categories pair up by id, so three changes fit together: ours removes 1, theirs renames 2
    // and appends 3. Paired by place, the entry left in ours would have met the wrong one in
    // theirs.
    QTest::newRow("categories by id")
        << base << edit({{"{\"name\":\"A\",\"id\":\"1\",\"rule\":[]},", ""}})
        << edit({{"\"name\":\"B\"", "\"name\":\"B2\""},
                 {"\"rule\":[]}]", "\"rule\":[]},{\"name\":\"C\",\"id\":\"3\",\"rule\":[]}]"}})
        << edit({{"{\"name\":\"A\",\"id\":\"1\",\"rule\":[]},", ""},
                 {"\"name\":\"B\"", "\"name\":\"B2\""},
                 {"\"rule\":[]}]", "\"rule\":[]},{\"name\":\"C\",\"id\":\"3\",\"rule\":[]}]"}})
        << QStringList() << QStringList();
    // New categories have the id "": without an id of their own, categories are told apart by
    // name, and among those of one name by their order.
    const char *lastCategory = "{\"name\":\"B\",\"id\":\"2\",\"rule\":[]}]";
    // C and D have the same empty id but different names, so they are separate categories. Both
    // are kept, ours first.
    QTest::newRow("categories without an id added on both sides are both kept")
        << base
        << edit({{lastCategory, "{\"name\":\"B\",\"id\":\"2\",\"rule\":[]},"
                                "{\"name\":\"C\",\"id\":\"\",\"rule\":[]}]"}})
        << edit({{lastCategory, "{\"name\":\"B\",\"id\":\"2\",\"rule\":[]},"
                                "{\"name\":\"D\",\"id\":\"\",\"rule\":[\"d\"]}]"}})
        << edit({{lastCategory, "{\"name\":\"B\",\"id\":\"2\",\"rule\":[]},"
                                "{\"name\":\"C\",\"id\":\"\",\"rule\":[]},"
                                "{\"name\":\"D\",\"id\":\"\",\"rule\":[\"d\"]}]"}})
        << QStringList() << QStringList();
    // Here the id member is missing on both sides. The name and content agree, so the two
    // additions are one category and not a duplicate.
    QTest::newRow("the same category without an id added on both sides is one")
        << base
        << edit({{lastCategory, "{\"name\":\"B\",\"id\":\"2\",\"rule\":[]},"
                                "{\"name\":\"C\",\"rule\":[]}]"}})
        << edit({{lastCategory, "{\"name\":\"B\",\"id\":\"2\",\"rule\":[]},"
                                "{\"name\":\"C\",\"rule\":[]}]"}})
        << edit({{lastCategory, "{\"name\":\"B\",\"id\":\"2\",\"rule\":[]},"
                                "{\"name\":\"C\",\"rule\":[]}]"}})
        << QStringList() << QStringList();
    // Their Z at the front moves X and Y down one place, and still our rule lands in Y because the
    // name identifies it. The order of ours is kept, so Z goes to the end.
    QTest::newRow("one side edits a category without an id, the other adds one before it")
        << QByteArray(R"J({"classify":[{"name":"X","id":"","rule":[]},
                                       {"name":"Y","id":"","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"X","id":"","rule":[]},
                                       {"name":"Y","id":"","rule":["y"]}]})J")
        << QByteArray(R"J({"classify":[{"name":"Z","id":"","rule":[]},
                                       {"name":"X","id":"","rule":[]},
                                       {"name":"Y","id":"","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"X","id":"","rule":[]},
                                       {"name":"Y","id":"","rule":["y"]},
                                       {"name":"Z","id":"","rule":[]}]})J")
        << QStringList() << QStringList();
    // The name alone cannot tell the two apart, so the first X is matched with the first and the
    // second with the second. Each side's rule reaches its own category.
    QTest::newRow("categories of one name without an id, by their order")
        << QByteArray(R"J({"classify":[{"name":"X","rule":[]},{"name":"X","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"X","rule":["1"]},{"name":"X","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"X","rule":[]},{"name":"X","rule":["2"]}]})J")
        << QByteArray(R"J({"classify":[{"name":"X","rule":["1"]},{"name":"X","rule":["2"]}]})J")
        << QStringList() << QStringList();
    // The message names the category by its made-up key #X and shows (none) as the original value,
    // since the base has no tip.
    QTest::newRow("a category without an id edited differently on both sides")
        << QByteArray(R"J({"classify":[{"name":"X","id":"","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"X","id":"","tip":"a","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"X","id":"","tip":"b","rule":[]}]})J")
        << QByteArray(R"J({"classify":[{"name":"X","id":"","tip":"a","rule":[]}]})J")
        << QStringList{"意图分类 #X tip：本方 \"a\"，对方 \"b\"，原来 (none)；保留本方"}
        << QStringList();
    // The argument text is the same on all sides, but the new action has no fields to split it
    // into. The result must hold the text whole, not fields merged under the old action.
    QTest::newRow("theirs gives a node an action whose argument is one text")
        << base << base
        << edit({{"\"cti_play_and_detect_speech\",\"description\"", "\"custom\",\"description\""}})
        << edit({{"\"cti_play_and_detect_speech\",\"description\"", "\"custom\",\"description\""}})
        << QStringList() << QStringList();
    // The same step backwards: the base and ours hold the argument as one text, theirs as fields
    // of the action, and theirs must come out unchanged.
    QTest::newRow("theirs gives a node back an action with argument fields")
        << edit({{"\"cti_play_and_detect_speech\",\"description\"", "\"custom\",\"description\""}})
        << edit({{"\"cti_play_and_detect_speech\",\"description\"", "\"custom\",\"description\""}})
        << base << base << QStringList() << QStringList();
    // Both members must be absent afterwards. An argument rebuilt from fields that are now empty
    // would leave a member theirs no longer has.
    QTest::newRow("theirs removes a node's action and argument")
        << base << base
        << edit({{"\"action\":\"cti_play_and_detect_speech\",", ""},
                 {"\"argument\":\"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''\",", ""}})
        << edit({{"\"action\":\"cti_play_and_detect_speech\",", ""},
                 {"\"argument\":\"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''\",", ""}})
        << QStringList() << QStringList();
    // Members named like the fields the merge makes up are fields of their own: theirs' change
    // to either is taken, and lands where it belongs.
    const char kLookalikes[] = R"J({"flow":{
      "F1":{"action":"hangup","argument":"'A'","argument#1":"x","":"e",
            "subflow":{"F2":{"condition":{"text":["t"]},"condition.text":"m"}}},
      "F2":{"action":"hangup"}}})J";
    // Does for this fixture what edit() does for the base script, with one replacement and the
    // same kind of message if the text is not found.
    const auto lookalike = [&kLookalikes](const char *from, const char *to) {
        QByteArray text(kLookalikes);
        const int at = text.indexOf(from);
        return at < 0 ? QByteArray("fixture text not found: ") + from
                      : text.replace(at, int(std::strlen(from)), to);
    };
    // The change to the first argument field must go into argument; the member "argument#1" keeps
    // its "x".
    QTest::newRow("theirs changes the argument beside a member \"argument#1\"")
        << QByteArray(kLookalikes) << QByteArray(kLookalikes) << lookalike("'A'", "'B'")
        << lookalike("'A'", "'B'") << QStringList() << QStringList();
    // Both places change at once, the argument in ours and the member in theirs. If the two shared
    // a key, one change would hide the other or a conflict would appear.
    QTest::newRow("theirs changes a member \"argument#1\"")
        << QByteArray(kLookalikes) << lookalike("'A'", "'C'") << lookalike("\"x\"", "\"y\"")
        << lookalike("'A'", "'C'").replace("\"x\"", "\"y\"") << QStringList() << QStringList();
    // The member sits in the link beside a real condition with a text list. Their new value must
    // replace "m" and leave the list with "t" as it was.
    QTest::newRow("theirs changes a member \"condition.text\"")
        << QByteArray(kLookalikes) << QByteArray(kLookalikes) << lookalike("\"m\"", "\"n\"")
        << lookalike("\"m\"", "\"n\"") << QStringList() << QStringList();
    // A member may have an empty name and is still a field of its own, so the change from "e" to
    // "f" has to arrive there.
    QTest::newRow("theirs changes a member named \"\"")
        << QByteArray(kLookalikes) << QByteArray(kLookalikes) << lookalike("\"e\"", "\"f\"")
        << lookalike("\"e\"", "\"f\"") << QStringList() << QStringList();
    // A position is taken whole from ours: the result is x 10, y 0 and not a mix of x 10 and y 30.
    // Layout is not worth a conflict, so nothing is reported.
    QTest::newRow("both moved a node: ours stays, no conflict")
        << base << edit({{"\"x\":0,\"y\":0", "\"x\":10,\"y\":0"}})
        << edit({{"\"x\":0,\"y\":0", "\"x\":0,\"y\":30"}})
        << edit({{"\"x\":0,\"y\":0", "\"x\":10,\"y\":0"}}) << QStringList() << QStringList();
}

void TestScriptMerge::merge()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, ours);
    QFETCH(QByteArray, theirs);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, conflicts);
    QFETCH(QStringList, renumbered);

    const Document b = parse(base);
    const Document o = parse(ours);
    const Document t = parse(theirs);
    const Document e = parse(expected);
    // Stops before the merge if any of the four texts could not be parsed, including those where
    // edit() returned its message.
    QVERIFY2(b && o && t && e, "a fixture is not JSON");
    scriptmerge::Outcome out =
        scriptmerge::mergeScripts(jv_object(b.get()), jv_object(o.get()), jv_object(t.get()));
    // The outcome hands over a raw pointer that the caller has to free. It is wrapped at once,
    // because a failing check below returns from the function early.
    const Document merged(out.document, &jv_free);
    // A null document means the merge was refused, and the reason is then printed with the
    // failure.
    QVERIFY2(merged, out.error.c_str());
    // The messages are checked before the document, so a wrong decision shows up first in its own
    // words.
    QCOMPARE(lines(out.conflicts), conflicts);
    QCOMPARE(lines(out.renumbered), renumbered);
    // Decided by meaning, since members may come in another order than in the expected text. The
    // texts are compared only after a mismatch, to print both documents.
    if (!scriptfacts::sameValue(merged.get(), e.get()))
        QCOMPARE(compact(merged.get()), compact(e.get()));
}

void TestScriptMerge::oursUnchangedWhenTheirsIsBase()
{
    // Nothing to take: the merged script is ours to the byte, member order included.
    const Document b = parse(kBase);
    // Besides the edit, a new member z is put in the middle of the document, before kb. A merge
    // that rebuilt the top level in an order of its own would be noticed.
    const Document o = parse(edit({{"\"问候\"", "\"你好\""}, {"\"kb\":", "\"z\":1,\"kb\":"}}));
    const Document t = parse(kBase);
    scriptmerge::Outcome out =
        scriptmerge::mergeScripts(jv_object(b.get()), jv_object(o.get()), jv_object(t.get()));
    const Document merged(out.document, &jv_free);
    QVERIFY(merged);
    // Compared as serialised text, unlike in merge(), because sameValue() would overlook members
    // that changed places.
    QCOMPARE(compact(merged.get()), compact(o.get()));
    QVERIFY(out.conflicts.empty());
}

// Both refusals must come back as a null document in the outcome.
void TestScriptMerge::refusesMalformed()
{
    const Document b = parse(kBase);
    // Valid JSON whose flow is a list where the merge needs an object. The base text serves as
    // base and as theirs, so ours is the one input at fault.
    const Document o = parse(R"J({"flow":[]})J");
    scriptmerge::Outcome out =
        scriptmerge::mergeScripts(jv_object(b.get()), jv_object(o.get()), jv_object(b.get()));
    QVERIFY(!out.document);
    // The message has to say which of the three inputs is at fault as well as which member.
    QCOMPARE(QString::fromStdString(out.error),
             QStringLiteral("ours: \"flow\" is not of its kind"));
    // A missing base is refused as well, even though ours and theirs are identical and usable.
    out = scriptmerge::mergeScripts(nullptr, jv_object(b.get()), jv_object(b.get()));
    QVERIFY(!out.document);
}

// The tests need no event loop, so the generated main() creates no application object.
QTEST_APPLESS_MAIN(TestScriptMerge)
#include "tst_scriptmerge.moc"
