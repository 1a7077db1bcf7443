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

private:
    JsonValue *m_doc = nullptr;
};

void TestFlowSimulator::initTestCase()
{
    QFile f(QStringLiteral(TALVANE_SIMULATE_FIXTURES "/branches.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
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
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::newRow("finished text") << "F好的" << int(SimInputKind::Text) << "F好的";
    QTest::newRow("partial text") << "S好" << int(SimInputKind::Text) << "S好";
    QTest::newRow("terminated keys") << "D12#" << int(SimInputKind::Keys) << "D12#";
    QTest::newRow("keys without terminator") << "d1" << int(SimInputKind::Keys) << "d1";
    QTest::newRow("timeout") << "TIMEOUT()" << int(SimInputKind::Complete) << "TIMEOUT()";
    QTest::newRow("done is no keys") << "DONE(x)" << int(SimInputKind::Complete) << "DONE(x)";
    QTest::newRow("explicit text") << "text:好" << int(SimInputKind::Text) << "好";
    QTest::newRow("explicit keys") << "dtmf:D9" << int(SimInputKind::Keys) << "D9";
    QTest::newRow("explicit completion") << "complete:x" << int(SimInputKind::Complete) << "x";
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
    QTest::newRow("error prefix misses the anchor, tie goes to the later one") << "F1"
                                                                               << "E是"
                                                                               << "F8";
    QTest::newRow("cleaninput strips the prefix for an anchored regex") << "F1"
                                                                        << "F好的"
                                                                        << "F3";
    QTest::newRow("without a prefix") << "F1"
                                      << "text:好"
                                      << "F3";
    QTest::newRow("terminated keys whole") << "F1"
                                           << "D1"
                                           << "F4";
    QTest::newRow("unterminated keys are other keys") << "F1"
                                                      << "d1"
                                                      << "";
    QTest::newRow("cleaninput: terminator does not matter") << "F1"
                                                            << "D2"
                                                            << "F9";
    QTest::newRow("cleaninput: same keys") << "F1"
                                           << "d2"
                                           << "F9";
    QTest::newRow("completion by priority before ANY") << "F1"
                                                       << "TIMEOUT()"
                                                       << "F5";
    QTest::newRow("completion ANY") << "F1"
                                    << "ERROR(asr)"
                                    << "F6";
    QTest::newRow("text nothing") << "F1"
                                  << "F别的"
                                  << "";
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
    const JsonObject *entry = flowNode(flowSection(root), node.toUtf8().constData());
    QVERIFY(entry);
    const BranchMatch m = matchBranches(flowSection(root), jo_get_object(root, "synonym"), entry,
                                        nodeKindOf(jo_get_string(entry, "action")),
                                        parseSimInput(input.toStdString()));
    const QString chosen =
        m.chosen < 0 ? QString() : QString::fromStdString(m.branches[size_t(m.chosen)].target);
    QCOMPARE(chosen, target);
    for (size_t i = 0; i < m.branches.size(); ++i) {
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
    QCOMPARE(order, QStringList({"F2", "F8", "F3", "F4", "F9", "F5", "F6"}));
    QCOMPARE(m.chosen, 2);
    QCOMPARE(QString::fromStdString(m.branches[0].reason),
             QStringLiteral("文本条件\"^F(是|对)\"都不匹配\"F好的\""));
    QCOMPARE(QString::fromStdString(m.branches[2].reason), QStringLiteral("匹配文本条件\"^好\""));
    QCOMPARE(QString::fromStdString(m.branches[3].reason),
             QStringLiteral("未比较：前面的分支已匹配"));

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

    QTest::newRow("queue then transfer")
        << QStringList{"F好", "DONE(answered)"} << QStringList{"Start", "F1", "F3", "F4"} << ""
        << "转移到1001";
    QTest::newRow("timeout hangs up with the cause")
        << QStringList{"TIMEOUT()"} << QStringList{"Start", "F1", "F5"} << ""
        << "挂机：NO_ANSWER";
    QTest::newRow("global flow and back")
        << QStringList{"F转人工吧"} << QStringList{"Start", "F1", "F10", "F1"} << "F1"
        << "welcome.wav";
    QTest::newRow("no match plays the no-match prompt")
        << QStringList{"F别的"} << QStringList{"Start", "F1"} << "F1"
        << "没有分支匹配，播放未匹配放音sorry.wav";
    QTest::newRow("knowledge base answers and stays")
        << QStringList{"F费用多少"} << QStringList{"Start", "F1"} << "F1"
        << "关键词\"W.价格\"命中，播放price.wav";
    QTest::newRow("noise is dropped") << QStringList{"F嗯嗯"} << QStringList{"Start", "F1"} << "F1"
                                      << "识别结果被噪音规则\"^嗯+$\"过滤，不做匹配";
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
    QCOMPARE(sim.ended(), current.isEmpty());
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
    QTest::newRow("partial text is no unmatched input") << "S随"
                                                        << "";
    QTest::newRow("a named branch, not ANY") << "F好"
                                             << "";
}

void TestFlowSimulator::anyAfterPrompts()
{
    QFETCH(QString, input);
    QFETCH(QString, note);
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
    QTest::newRow("no start") << QByteArray("{\"flow\":{}}") << "缺少开始节点Start";
    QTest::newRow("start without branch")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\"}}}") << "开始节点没有分支";
    QTest::newRow("branch to nowhere")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F9\":{}}}}}")
        << "节点F9不存在";
    QTest::newRow("return with nowhere to go")
        << QByteArray("{\"flow\":{\"Start\":{\"action\":\"start\",\"subflow\":{\"F1\":{}}},"
                      "\"F1\":{\"action\":\"return\"}}}")
        << "返回节点没有可返回的流程";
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
    QTest::newRow("keywords win over keyworks")
        << QByteArray(R"({"keyworks": ["价格"], "keywords": ["费用"], "playbacks": ["p.wav"]})")
        << "F价格多少"
        << "";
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
    FlowSimulator sim(jv_object(doc));
    sim.take();
    sim.input(parseSimInput(said.toStdString()));
    QString got;
    for (const FlowSimulator::Event &e : sim.take()) {
        if (e.kind == FlowSimulator::Event::Kb)
            got = QString::fromStdString(e.text);
    }
    QCOMPARE(got, kb);
    jv_free(doc);
}

QTEST_APPLESS_MAIN(TestFlowSimulator)
#include "tst_flowsimulator.moc"
