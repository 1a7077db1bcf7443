/*
 * Checks the decision confirmUploadDespiteErrors() returns and the wording uploadQuestionText()
 * builds. Scripted prompts take the place of the message box: answers are queued before the call,
 * and the boxes asked for are read back from the recorded calls afterwards. The findings are made
 * by hand, so no script is checked here.
 */
#include "findings/uploadcheck.h"

#include "scriptedprompts.h"

#include <QtTest>

// The question before an upload: asked only when there are errors, listing them, and its answer
// deciding.
class TestUploadCheck : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void text();
    void longListCut();
};

// Places the finding on a node; text() turns one into a link by setting place and target
// afterwards.
static LintFinding finding(LintSeverity s, const char *id, const char *message)
{
    LintFinding f;
    f.severity = s;
    f.place = LintPlace::Node;
    f.id = id;
    f.message = message;
    return f;
}

void TestUploadCheck::decision_data()
{
    QTest::addColumn<bool>("withError");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("warnings only: no question") << false << QList<bool>{} << true << QStringList{};
    QTest::newRow("errors, upload anyway")
        << true << QList<bool>{true} << true << QStringList{"question"};
    QTest::newRow("errors, cancelled")
        << true << QList<bool>{false} << false << QStringList{"question"};
    // With no answer queued the box counts as closed, which must refuse the upload just as
    // cancelling does.
    QTest::newRow("errors, box closed")
        << true << QList<bool>{} << false << QStringList{"question"};
}

void TestUploadCheck::decision()
{
    QFETCH(bool, withError);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, upload);
    QFETCH(QStringList, asked);
    ScriptedPrompts prompts;
    for (bool a : answers)
        prompts.answers.enqueue(a);
    // The warning is there in every row, so the first row proves that warnings alone raise no
    // question.
    std::vector<LintFinding> f{finding(LintSeverity::Warning, "F1", "w")};
    if (withError)
        f.push_back(finding(LintSeverity::Error, "F2", "e"));
    QCOMPARE(confirmUploadDespiteErrors(nullptr, f), upload);
    QCOMPARE(prompts.kinds(), asked);
}

void TestUploadCheck::text()
{
    ScriptedPrompts prompts;
    prompts.answers.enqueue(false);
    LintFinding link = finding(LintSeverity::Error, "F12", "分支指向不存在的节点F13");
    link.place = LintPlace::Link;
    link.target = "F13";
    const std::vector<LintFinding> f{
        finding(LintSeverity::Warning, "F1", "警告不列出"), link,
        finding(LintSeverity::Error, "F3", "排队节点没有填写排队名字")};
    QVERIFY(!confirmUploadDespiteErrors(nullptr, f));
    QCOMPARE(prompts.calls.size(), 1);
    QCOMPARE(prompts.calls[0].caption, QStringLiteral("上传"));
    // Only the two errors of the three findings are counted and listed. A link shows both its
    // ends, a node only its own id.
    QCOMPARE(prompts.calls[0].text, QStringLiteral("脚本检查发现2个错误，上线后通话可能出错：\n"
                                                   "F12 -> F13: 分支指向不存在的节点F13\n"
                                                   "F3: 排队节点没有填写排队名字\n"
                                                   "\n仍然上传吗？"));
}

void TestUploadCheck::longListCut()
{
    std::vector<LintFinding> f;
    for (int i = 0; i < 13; ++i)
        f.push_back(finding(LintSeverity::Error, "F1", "e"));
    const QString text = uploadQuestionText(f);
    QVERIFY(text.startsWith(QStringLiteral("脚本检查发现13个错误")));
    // Ten of the thirteen errors get a line and the last line counts the other 13 - 10 = 3, while
    // the heading still gives the full number.
    QCOMPARE(text.count(QStringLiteral("F1: e\n")), 10);
    QVERIFY(text.contains(QStringLiteral("……还有3个错误，见检查结果。\n")));
}

QTEST_MAIN(TestUploadCheck)
#include "tst_uploadcheck.moc"
