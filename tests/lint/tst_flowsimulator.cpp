/*
 * Feeds short input lines to parseSimInput, matchBranches and FlowSimulator and compares the
 * parsed kinds, the branch verdicts and the events with exact expected values. Matching and the
 * full runs share one parsed fixture, which is loaded before the first test and freed after the
 * last. The tests for special cases write their own small JSON scripts and free them when they
 * finish. A run drains the simulator with take() after construction and again after an input, so
 * the events of the opening nodes can be told from those the input caused. The messages are
 * compared word for word, so a change of wording in the simulator or the matcher has to be made
 * here too.
 */
#include "lint/branchmatch.h"
#include "lint/flowsimulator.h"
#include "lint/scriptrules.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QFile>
#include <QtTest>

// The branch matching and the offline run over a script with text, key and completion branches,
// their priorities (one tie), ANY, the prefixes and "cleaninput", a global flow with a return
// node, a knowledge-base class and a noise rule.
class TestFlowSimulator : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in declaration order, with initTestCase before the tests and
    // cleanupTestCase after them. A slot ending in _data fills the table for the test of the same
    // name, which then runs once per row.
    void initTestCase();
    void cleanupTestCase();
    void parseInput_data();
    void parseInput();
    void match_data();
    void match();
    void verdicts();
    void run_data();
    void run();
    void anyAfterPrompts_data();
    void anyAfterPrompts();
    void brokenScripts_data();
    void brokenScripts();
    void legacyKeywords_data();
    void legacyKeywords();
    void oneBudgetPerInput_data();
    void oneBudgetPerInput();
    void reasonsQuoteShort();

private:
    // Owned by the test object: set in initTestCase, released in cleanupTestCase, and only read in
    // between by match, verdicts and run. A test that changed it would affect the ones after it.
    JsonValue *m_doc = nullptr;
};

void TestFlowSimulator::initTestCase()
{
    // The fixture directory macro has to expand to a plain string literal, because it is joined
    // with the file name at compile time.
    QFile f(QStringLiteral(TALVANE_SIMULATE_FIXTURES "/branches.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The length is passed explicitly, and the document taken out of the result becomes this
    // object's to free. If it is null, the check below fails and Qt Test runs none of the tests
    // that read it.
    m_doc = loadFlowDocument(bytes.constData(), size_t(bytes.size())).document;
    QVERIFY(m_doc);
}

void TestFlowSimulator::cleanupTestCase()
{
    jv_free(m_doc);
}

void TestFlowSimulator::parseInput_data()
{
    QTest::addColumn<QString>("line");
    // The kind travels as an int, so the enum needs no meta-type registration to be a table
    // column; parseInput casts its result the same way.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    // The letter that marks recognised text stays in the value: "F好的" comes back whole. The
    // explicit "text:" form further down is removed instead, leaving just "好".
    QTest::newRow("finished text") << "F好的" << int(SimInputKind::Text) << "F好的";
    QTest::newRow("partial text") << "S好" << int(SimInputKind::Text) << "S好";
    QTest::newRow("terminated keys") << "D12#" << int(SimInputKind::Keys) << "D12#";
    QTest::newRow("keys without terminator") << "d1" << int(SimInputKind::Keys) << "d1";
    QTest::newRow("timeout") << "TIMEOUT()" << int(SimInputKind::Complete) << "TIMEOUT()";
    // This starts with D as keys do, so the word with parentheses has to be told from keys. The
    // bare "DONE" below is neither a completion nor keys.
    QTest::newRow("done is no keys") << "DONE(x)" << int(SimInputKind::Complete) << "DONE(x)";
    QTest::newRow("explicit text") << "text:好" << int(SimInputKind::Text) << "好";
    QTest::newRow("explicit keys") << "dtmf:D9" << int(SimInputKind::Keys) << "D9";
    QTest::newRow("explicit completion") << "complete:x" << int(SimInputKind::Complete) << "x";
    // Invalid input keeps its text in the value, and an empty line is invalid with an empty value.
    QTest::newRow("no prefix") << "好的" << int(SimInputKind::Invalid) << "好的";
    QTest::newRow("bare word") << "DONE" << int(SimInputKind::Invalid) << "DONE";
    QTest::newRow("empty") << "" << int(SimInputKind::Invalid) << "";
}

void TestFlowSimulator::parseInput()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, value);
    const SimInput in = parseSimInput(line.toStdString());
    QCOMPARE(int(in.kind), kind);
    QCOMPARE(QString::fromStdString(in.value), value);
}

void TestFlowSimulator::match_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("target"); // empty: no branch matches

    QTest::newRow("regex anchored on the prefix") << "F1"
                                                  << "F是的"
                                                  << "F2";
    // "E是" contains the right word but fails the F anchor of \"^F(是|对)\", so F2 is passed over and
    // the next branch in order, F8, takes it.
    QTest::newRow("error prefix misses the anchor, tie goes to the later one") << "F1"
                                                                               << "E是"
                                                                               << "F8";
    // F3's pattern is "^好". Against "F好的" it can match only once the leading F is gone, which is
    // what this row pins down.
    QTest::newRow("cleaninput strips the prefix for an anchored regex") << "F1"
                                                                        << "F好的"
                                                                        << "F3";
    QTest::newRow("without a prefix") << "F1"
                                      << "text:好"
                                      << "F3";
    QTest::newRow("terminated keys whole") << "F1"
                                           << "D1"
                                           << "F4";
    // The same key as the row above with a lower-case d finds no branch: without "cleaninput" the
    // marker letter is part of the comparison. No other branch of F1 catches it either.
    QTest::newRow("unterminated keys are other keys") << "F1"
                                                      << "d1"
                                                      << "";
    // Here D2 and d2 both reach F9, the counterpart of the D1 and d1 rows, where the letter
    // decides.
    QTest::newRow("cleaninput: terminator does not matter") << "F1"
                                                            << "D2"
                                                            << "F9";
    QTest::newRow("cleaninput: same keys") << "F1"
                                           << "d2"
                                           << "F9";
    // Both F5 and the ANY branch F6 could take this completion. F5 comes earlier in the comparison
    // order and wins; the next row, which F5 does not accept, falls through to F6.
    QTest::newRow("completion by priority before ANY") << "F1"
                                                       << "TIMEOUT()"
                                                       << "F5";
    QTest::newRow("completion ANY") << "F1"
                                    << "ERROR(asr)"
                                    << "F6";
    QTest::newRow("text nothing") << "F1"
                                  << "F别的"
                                  << "";
    // An E with no words after it still counts as text, so ANY accepts it.
    QTest::newRow("text ANY") << "F2"
                              << "E"
                              << "F7";
    QTest::newRow("queue completion") << "F3"
                                      << "DONE(answered)"
                                      << "F4";
    QTest::newRow("queue ANY") << "F3"
                               << "TIMEOUT()"
                               << "F6";
    QTest::newRow("queue has no text branches") << "F3"
                                                << "F好"
                                                << "";
    QTest::newRow("synonym group words") << "G1"
                                         << "F我要转人工"
                                         << "F10";
}

void TestFlowSimulator::match()
{
    QFETCH(QString, node);
    QFETCH(QString, input);
    QFETCH(QString, target);
    const JsonObject *root = jv_object(m_doc);
    // The node is looked up by its id in the flow section. The check that follows stops the row on
    // a wrong id before the entry is used.
    const JsonObject *entry = flowNode(flowSection(root), node.toUtf8().constData());
    QVERIFY(entry);
    // The node kind comes from the entry's own action, as it would for a real script, while
    // verdicts passes the kind directly. The synonym section is needed for the row with group
    // words.
    const BranchMatch m = matchBranches(flowSection(root), jo_get_object(root, "synonym"), entry,
                                        nodeKindOf(jo_get_string(entry, "action")),
                                        parseSimInput(input.toStdString()));
    // The chosen value is an index into the branches in comparison order, or -1 for none. It must
    // be tested before the cast to size_t; none becomes an empty string, which equals the empty
    // target in the table.
    const QString chosen =
        m.chosen < 0 ? QString() : QString::fromStdString(m.branches[size_t(m.chosen)].target);
    QCOMPARE(chosen, target);
    for (size_t i = 0; i < m.branches.size(); ++i) {
        // Holds for each row: only the chosen branch is marked matched, and comparison stops right
        // after it. With index 2 chosen out of seven, branches 0 to 2 are compared and 3 to 6 are
        // not. With -1, none is matched and all are compared. A reason is required in either case.
        QCOMPARE(m.branches[i].matched, int(i) == m.chosen);
        QCOMPARE(m.branches[i].compared, m.chosen < 0 || int(i) <= m.chosen);
        QVERIFY(!m.branches[i].reason.empty());
    }
}

void TestFlowSimulator::verdicts()
{
    // The order and the reasons say why each branch was or was not taken.
    const JsonObject *root = jv_object(m_doc);
    const JsonObject *f1 = flowNode(flowSection(root), "F1");
    const BranchMatch m =
        matchBranches(flowSection(root), nullptr, f1, NodeKind::Play, parseSimInput("F好的"));
    QStringList order;
    for (const BranchVerdict &v : m.branches)
        order << QString::fromStdString(v.target);
    // The verdicts come in the order the branches are tried, not sorted by name. Index 2 is F3, so
    // F2 and F8 must have failed first and F4 onwards must have been skipped.
    QCOMPARE(order, QStringList({"F2", "F8", "F3", "F4", "F9", "F5", "F6"}));
    QCOMPARE(m.chosen, 2);
    // The failure quotes the input with its F, since this condition is compared with the prefix in
    // place.
    QCOMPARE(QString::fromStdString(m.branches[0].reason),
             QStringLiteral("文本条件\"^F(是|对)\"都不匹配\"F好的\""));
    QCOMPARE(QString::fromStdString(m.branches[2].reason), QStringLiteral("匹配文本条件\"^好\""));
    // F4 is a key branch, yet its reason is the earlier match and not the kind of input: a skipped
    // branch is not examined at all.
    QCOMPARE(QString::fromStdString(m.branches[3].reason),
             QStringLiteral("未比较：前面的分支已匹配"));

    // For a queue node the reason names the node kind, so a text input is turned down without
    // looking at patterns.
    const BranchMatch q =
        matchBranches(flowSection(root), nullptr, flowNode(flowSection(root), "F3"), NodeKind::Acd,
                      parseSimInput("F好"));
    QCOMPARE(QString::fromStdString(q.branches[0].reason),
             QStringLiteral("排队节点的分支没有文本条件"));
}

void TestFlowSimulator::run_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("path"); // the nodes entered, in order
    QTest::addColumn<QString>("current");  // empty once ended
    QTest::addColumn<QString>("last");     // the text of the last event

    // Start and F1 are entered by the constructor, before any input. "F好" then leads to the queue
    // F3, and its completion leads to F4, where the call ends.
    QTest::newRow("queue then transfer")
        << QStringList{"F好", "DONE(answered)"} << QStringList{"Start", "F1", "F3", "F4"} << ""
        << "转移到1001";
    QTest::newRow("timeout hangs up with the cause")
        << QStringList{"TIMEOUT()"} << QStringList{"Start", "F1", "F5"} << ""
        << "挂机：NO_ANSWER";
    // The text is taken by the branch of global flow G1, so F10 is entered but G1 itself does not
    // show up in the path. The return brings F1 back as a second entry, and its welcome prompt is
    // the last event.
    QTest::newRow("global flow and back")
        << QStringList{"F转人工吧"} << QStringList{"Start", "F1", "F10", "F1"} << "F1"
        << "welcome.wav";
    // Staying in a node is not entering it again: F1 appears once in the path here and in the two
    // rows below, although it is still the current node.
    QTest::newRow("no match plays the no-match prompt")
        << QStringList{"F别的"} << QStringList{"Start", "F1"} << "F1"
        << "没有分支匹配，播放未匹配放音sorry.wav";
    QTest::newRow("knowledge base answers and stays")
        << QStringList{"F费用多少"} << QStringList{"Start", "F1"} << "F1"
        << "关键词\"W.价格\"命中，播放price.wav";
    QTest::newRow("noise is dropped") << QStringList{"F嗯嗯"} << QStringList{"Start", "F1"} << "F1"
                                      << "识别结果被噪音规则\"^嗯+$\"过滤，不做匹配";
    // D1 ends the call at F4. The second input adds an event saying it was ignored, but no node is
    // entered.
    QTest::newRow("input after the end")
        << QStringList{"D1", "F是"} << QStringList{"Start", "F1", "F4"} << ""
        << "通话已结束，忽略输入";
}

void TestFlowSimulator::run()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, path);
    QFETCH(QString, current);
    QFETCH(QString, last);
    FlowSimulator sim(jv_object(m_doc));
    // The constructor already runs up to the first node that waits for input, so its events are
    // collected before the loop. Later batches are appended to give one path for the whole call.
    std::vector<FlowSimulator::Event> events = sim.take();
    for (const QString &i : inputs) {
        sim.input(parseSimInput(i.toStdString()));
        for (FlowSimulator::Event &e : sim.take())
            events.push_back(std::move(e));
    }
    QStringList entered;
    for (const FlowSimulator::Event &e : events) {
        if (e.kind == FlowSimulator::Event::Enter)
            entered << QString::fromStdString(e.node);
    }
    QCOMPARE(entered, path);
    QCOMPARE(QString::fromStdString(sim.current()), current);
    // An empty current node and an ended call must go together.
    QCOMPARE(sim.ended(), current.isEmpty());
    // Needed before back(), which is undefined on an empty vector.
    QVERIFY(!events.empty());
    QCOMPARE(QString::fromStdString(events.back().text), last);
}

void TestFlowSimulator::anyAfterPrompts_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("note"); // empty: none
    QTest::newRow("finished text, no-match prompt set")
        << "F随便"
        << "配置了未匹配放音：服务器先播放未匹配放音，超过未匹配限制后才执行ANY分支";
    QTest::newRow("keys, no-match prompt set")
        << "D9"
        << "配置了未匹配放音：服务器先播放未匹配放音，超过未匹配限制后才执行ANY分支";
    QTest::newRow("timeout, no-input prompt set")
        << "TIMEOUT()"
        << "配置了无输入放音：服务器先播放无输入放音，超过无输入限制后才执行ANY分支";
    // ANY takes this input as well, but partial text does not lead to the no-match prompt, so no
    // note is expected.
    QTest::newRow("partial text is no unmatched input") << "S随"
                                                        << "";
    QTest::newRow("a named branch, not ANY") << "F好"
                                             << "";
}

void TestFlowSimulator::anyAfterPrompts()
{
    QFETCH(QString, input);
    QFETCH(QString, note);
    // F2 takes just the named word, and F3 takes anything else of the three input kinds. Both hang
    // up, so the call ends in each row and the rows differ only in the note.
    JsonValue *doc = jv_parse(R"({"flow": {
        "Start": {"action": "start", "subflow": {"F1": {}}},
        "F1": {"action": "cti_play_and_detect_speech", "mismatchplaybacks": ["m.wav"],
               "timeoutplaybacks": ["t.wav"], "filter": {"dtmf": "#"},
               "subflow": {"F2": {"priority": "1", "condition": {"text": ["好"]}},
                           "F3": {"priority": "2", "condition": {"text": ["ANY"],
                                  "dtmf": ["ANY"], "complete": ["ANY"]}}}},
        "F2": {"action": "hangup"}, "F3": {"action": "hangup"}}})");
    QVERIFY(doc);
    FlowSimulator sim(jv_object(doc));
    // Throws away the opening events, so a note found below can only come from the input.
    sim.take();
    sim.input(parseSimInput(input.toStdString()));
    QString got;
    for (const FlowSimulator::Event &e : sim.take()) {
        if (e.kind == FlowSimulator::Event::Note)
            got = QString::fromStdString(e.text);
    }
    QCOMPARE(got, note);
    QVERIFY(sim.ended()); // the branch is taken all the same
    jv_free(doc);
}

void TestFlowSimulator::brokenScripts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("end");
    // None of these scripts needs an input: the run fails or stops while the simulator is being
    // constructed.
    QTest::newRow("no start") << QByteArray("{\"flow\":{}}") << "缺少开始节点Start";
    QTest::newRow("start without branch")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\"}}}") << "开始节点没有分支";
    QTest::newRow("branch to nowhere")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F9\":{}}}}}")
        << "节点F9不存在";
    // F1 is reached straight from Start and names no node to return to, so there is no flow to go
    // back to.
    QTest::newRow("return with nowhere to go")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                      "\"F1\":{\"action\":\"return\"}}}")
        << "返回节点没有可返回的流程";
    // F1 returns to F1 without waiting for input. Only the limit on nodes passed without waiting
    // lets the constructor finish.
    QTest::newRow("return to itself forever")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                      "\"F1\":{\"action\":\"return\",\"argument\":\"'F1'\"}}}")
        << "经过太多不等待输入的节点，可能有死循环";
}

void TestFlowSimulator::brokenScripts()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, end);
    JsonValue *doc = jv_parse(json.constData());
    QVERIFY(doc);
    FlowSimulator sim(jv_object(doc));
    const std::vector<FlowSimulator::Event> events = sim.take();
    QVERIFY(sim.ended());
    QVERIFY(!events.empty());
    // The reason has to arrive as the closing End event, not merely appear somewhere among the
    // events.
    QCOMPARE(int(events.back().kind), int(FlowSimulator::Event::End));
    QCOMPARE(QString::fromStdString(events.back().text), end);
    jv_free(doc);
}

void TestFlowSimulator::legacyKeywords_data()
{
    QTest::addColumn<QByteArray>("prompt"); // the entry of P1, the one prompt of class C1
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("kb"); // the knowledge-base event's text; empty: no answer
    QTest::newRow("keywords") << QByteArray(R"({"keywords": ["价格"], "playbacks": ["p.wav"]})")
                              << "F价格多少"
                              << "关键词\"价格\"命中，播放p.wav";
    QTest::newRow("only the older keyworks")
        << QByteArray(R"({"keyworks": ["价格"], "playbacks": ["p.wav"]})") << "F价格多少"
        << "关键词\"价格\"命中，播放p.wav";
    // The input contains the word under "keyworks" but not "费用", so an answer here would mean the
    // two lists were merged.
    QTest::newRow("keywords win over keyworks")
        << QByteArray(R"({"keyworks": ["价格"], "keywords": ["费用"], "playbacks": ["p.wav"]})")
        << "F价格多少"
        << "";
    // What counts is that "keywords" is present, not that it has entries: an empty list still
    // hides the older one.
    QTest::newRow("keyworks not read beside empty keywords")
        << QByteArray(R"({"keyworks": ["价格"], "keywords": [], "playbacks": ["p.wav"]})")
        << "F价格多少"
        << "";
}

// Older scripts keep a prompt's keywords under "keyworks"; the knowledge-base tree and lint read
// them as its keywords, so the run must answer from them too.
void TestFlowSimulator::legacyKeywords()
{
    QFETCH(QByteArray, prompt);
    QFETCH(QString, said);
    QFETCH(QString, kb);
    // The row's prompt is already a JSON object and is spliced in as the value of P1; the closing
    // braces after it end the prompt section and the document. F2 waits for a word that none of
    // the inputs contain, so it does not take them.
    const QByteArray json = R"({"flow": {
        "Start": {"action": "start", "subflow": {"F1": {}}},
        "F1": {"action": "cti_play_and_detect_speech", "kb": "C1",
               "subflow": {"F2": {"priority": "1", "condition": {"text": ["不"]}}}},
        "F2": {"action": "hangup"}},
        "kb": {"C1": {"name": "c", "prompts": ["P1"]}},
        "prompt": {"P1": )" + prompt
                            + "}}";
    JsonValue *doc = jv_parse(json.constData());
    QVERIFY(doc);
    QString got;
    {
        // The inner scope ends the simulator before the document it was built on is freed. The
        // text is copied to a QString first, so it can be compared afterwards.
        FlowSimulator sim(jv_object(doc));
        sim.take();
        sim.input(parseSimInput(said.toStdString()));
        for (const FlowSimulator::Event &e : sim.take()) {
            if (e.kind == FlowSimulator::Event::Kb)
                got = QString::fromStdString(e.text);
        }
    }
    jv_free(doc);
    QCOMPARE(got, kb);
}

// A script whose first waiting node meets many patterns that backtrack until the step limit
// (on its own branches, its noise rules, its knowledge-base keywords or a global flow's branch),
// with a branch that takes any text after them. Each such match takes milliseconds; their sum
// must not.
static QByteArray slowScript(const QString &where, int count)
{
    QStringList slow;
    // A run of a's can be split between the nested repeats in exponentially many ways. The
    // caller's input ends in "!", so "$" fails for each split and the matcher keeps backtracking.
    for (int i = 0; i < count; ++i)
        slow << QStringLiteral("\"(a+)+$\"");
    const QString list = slow.join(',');
    QString node = QStringLiteral("\"action\":\"cti_play_and_detect_speech\"");
    QString branches;
    QString nodes;
    QString sections;
    // Any text ends the call, unless the global flow is what is asked: ANY would come first.
    QString last = QStringLiteral("ANY");
    if (where == QLatin1String("branches")) {
        for (int i = 0; i < count; ++i) {
            // Ids start at F10 to stay clear of F1 and F2. With a count of 300 the branches run
            // from F10 at priority 1 to F309 at priority 300, all ahead of F2 at 99999. The
            // trailing comma joins them to F2, which the template adds.
            branches += QStringLiteral("\"F%1\":{\"priority\":\"%2\",\"condition\":{\"text\":"
                                       "[\"(a+)+$\"]}},")
                            .arg(i + 10)
                            .arg(i + 1);
            // Each target gets a node of its own, so no branch points to a missing one.
            nodes += QStringLiteral(",\"F%1\":{\"action\":\"hangup\"}").arg(i + 10);
        }
    } else if (where == QLatin1String("noise")) {
        node += QStringLiteral(",\"noiserule\":[%1]").arg(list);
    } else if (where == QLatin1String("kb")) {
        // With this priority the keywords are tried before the node's branches; oneBudgetPerInput
        // relies on that when it expects no match event.
        node += QStringLiteral(",\"kb\":\"C1\",\"kb_priority\":\"1\"");
        sections = QStringLiteral(",\"kb\":{\"C1\":{\"prompts\":[\"P1\"]}},"
                                  "\"prompt\":{\"P1\":{\"keywords\":[%1]}}")
                       .arg(list);
    } else {
        node += QStringLiteral(",\"globalflow\":[\"G1\"]");
        // Unlike the first case, all the patterns sit in the text list of a single branch, so the
        // limit has to work inside one branch's conditions too.
        nodes = QStringLiteral(",\"G1\":{\"action\":\"global\",\"subflow\":{\"F2\":{"
                               "\"condition\":{\"text\":[%1]}}}}")
                    .arg(list);
        last = QStringLiteral("^不会有$");
    }
    // The places are the extra fields of F1, the branches before F2, F2's text, the extra nodes
    // and the extra sections. Each piece carries its own comma, so an empty one still leaves valid
    // JSON.
    return QStringLiteral("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                          "\"F1\":{%1,\"subflow\":{%2\"F2\":{\"priority\":\"99999\","
                          "\"condition\":{\"text\":[\"%3\"]}}}},"
                          "\"F2\":{\"action\":\"hangup\"}%4}%5}")
        .arg(node, branches, last, nodes, sections)
        .toUtf8();
}

void TestFlowSimulator::oneBudgetPerInput_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("node branches") << "branches";
    QTest::newRow("noise rules") << "noise";
    QTest::newRow("knowledge-base keywords") << "kb";
    QTest::newRow("a global flow's branch") << "global";
}

void TestFlowSimulator::oneBudgetPerInput()
{
    QFETCH(QString, where);
    const QByteArray text = slowScript(where, 300);
    JsonValue *doc = jv_parse(text.constData());
    // Prints the generated script when it does not parse, as the text is built from pieces and
    // hard to picture.
    QVERIFY2(doc, text.constData());
    FlowSimulator sim(jv_object(doc));
    sim.take();
    // Each of these matches stops at its step limit after milliseconds: 300 of them are far
    // beyond a budget of 20 ms, so the budget, not the patterns, ends the input.
    sim.input(parseSimInput("F" + std::string(40, 'a') + "!"), std::chrono::milliseconds(20));
    const std::vector<FlowSimulator::Event> events = sim.take();
    QVERIFY(!events.empty());
    QCOMPARE(QString::fromStdString(events.back().text),
             QStringLiteral("正则表达式匹配用时超过20毫秒，其余条件未比较，留在本节点"));
    QCOMPARE(QString::fromStdString(sim.current()), QStringLiteral("F1"));
    const FlowSimulator::Event *matched = nullptr;
    for (const FlowSimulator::Event &e : events) {
        // Running out of time is not the same as no match: conditions are left uncompared, so the
        // simulator must neither enter a node nor report NoMatch.
        QVERIFY(e.kind != FlowSimulator::Event::Enter && e.kind != FlowSimulator::Event::NoMatch);
        if (e.kind == FlowSimulator::Event::Match || e.kind == FlowSimulator::Event::Global)
            matched = &e;
    }
    // The matching the budget stopped: no branch chosen, and the last one never tried, saying so.
    if (where != QLatin1String("noise") && where != QLatin1String("kb")) {
        QVERIFY(matched);
        QVERIFY(matched->match.outOfTime);
        QCOMPARE(matched->match.chosen, -1);
        // When the slow patterns are on the node's own branches, this is F2 with ANY, which would
        // have accepted the text had it been tried.
        const BranchVerdict &last = matched->match.branches.back();
        QVERIFY(!last.compared);
        QCOMPARE(QString::fromStdString(last.reason), QStringLiteral("未比较：匹配用时超过20毫秒"));
    } else {
        QVERIFY(!matched); // stopped before the branches
    }
    jv_free(doc);
}

void TestFlowSimulator::reasonsQuoteShort()
{
    // A long pattern and a long input are quoted cut short, and a long list by its first ten.
    QStringList entries;
    // The number follows 300 x's, beyond the point where the quote is cut, so all twelve entries
    // look alike once shortened.
    for (int i = 0; i < 12; ++i)
        entries << QStringLiteral("\"%1%2\"").arg(QString(300, QLatin1Char('x'))).arg(i);
    const QByteArray text =
        QStringLiteral("{\"flow\":{\"F1\":{\"action\":\"cti_play_and_detect_speech\","
                       "\"subflow\":{\"F2\":{\"condition\":{\"text\":[%1]}}}},"
                       "\"F2\":{\"action\":\"hangup\"}}}")
            .arg(entries.join(','))
            .toUtf8();
    JsonValue *doc = jv_parse(text.constData());
    QVERIFY(doc);
    const JsonObject *flow = flowSection(jv_object(doc));
    // The input has no x, so all twelve patterns fail and the single branch must give a reason
    // that covers the whole list.
    const BranchMatch m = matchBranches(flow, nullptr, flowNode(flow, "F1"), NodeKind::Play,
                                        parseSimInput("F" + std::string(1000, 'y')));
    QCOMPARE(m.branches.size(), size_t(1));
    const QString x200 = QString(200, QLatin1Char('x'));
    QStringList quoted;
    for (int i = 0; i < 10; ++i)
        quoted << "\"" + x200 + "…\"";
    // Ten entries are quoted, each cut to 200 characters, and the total of 12 is stated after
    // them. The prefix counts towards the limit for the input: F and 199 y's make 200.
    QCOMPARE(QString::fromStdString(m.branches[0].reason),
             "文本条件" + quoted.join(QStringLiteral("、")) + "等12个都不匹配\"F"
                 + QString(199, QLatin1Char('y')) + "…\"");
    jv_free(doc);
}

// No application object is created, as these tests need no event loop. The class is declared in
// this source file, so its moc output has to be included below it.
QTEST_APPLESS_MAIN(TestFlowSimulator)
#include "tst_flowsimulator.moc"
