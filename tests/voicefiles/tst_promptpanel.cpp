// The "声音" tab over a script and real voice files: its rows, a click naming the element, the
// exports written where the user chose, and a folder of recordings brought in with progress and
// cancel.
#include "voicefiles/promptpanel.h"
#include "voicefiles/prompttablemodel.h"
#include "voicefiles/recordingimportjob.h"

#include "base/documentaccess.h"
#include "lint/prompttable.h"
#include "scriptedprompts.h"
#include "soxwav.h"
#include "testdocument.h"
#include "wavfixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Gives four table rows in this order: 0 is a.wav and 1 is b.wav from node F1, 2 is c.wav from F2,
// 3 is d.wav from P1. The tests address rows by these numbers, so adding or reordering entries
// here shifts their expectations.
const char kScript[] = R"({
  "flow": {
    "F1": {"action": "play", "playbacks": ["a.wav", "b.wav"], "playbacks_text": ["甲", "乙"]},
    "F2": {"action": "play", "mismatchplaybacks": ["c.wav"]}
  },
  "prompt": {"P1": {"playbacks": ["d.wav"], "playbacks_text": ["丁"]}}
})";

} // namespace

// QtTest runs init() and cleanup() around each test function, and around each data row of the
// _data() ones, so a file written by one case is never seen by the next.
class TestPromptPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowsAndSummary();
    void clickNamesTheElement_data();
    void clickNamesTheElement();
    void exports_data();
    void exports();
    void importBringsRecordingsIn();
    void cancelledImportStopsBetweenFiles();
    void importNeedsASavedScript();

private:
    QTableView *table() const { return m_panel->findChild<QTableView *>("tableView_prompts"); }
    // Members are destroyed in reverse order of declaration, so the panel goes first and the
    // folder last, matching cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestDocument> m_doc;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<PromptPanel> m_panel;
};

// Only a.wav and c.wav are made. That leaves row 0 correct, rows 1 and 3 missing, and row 2 in the
// wrong format because c.wav is stereo.
void TestPromptPanel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The first tone doubles as the probe for sox: failure here skips, while a failure of any
    // later tone counts as a real test failure.
    if (!soxTone(m_dir->filePath("a.wav"), 8000, 1, 16, 0.5))
        QSKIP("sox is not installed");
    QVERIFY(soxTone(m_dir->filePath("c.wav"), 8000, 2, 16, 0.5));
    m_doc = std::make_unique<TestDocument>(kScript);
    const QString folder = m_dir->path();
    // The lambda holds its own copy of the path, so it does not depend on m_dir staying alive. It
    // is set before the panel is built, so the first table is already checked against this folder.
    setScriptFolderSource([folder] { return folder; });
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_panel = std::make_unique<PromptPanel>();
    m_panel->resize(800, 400);
    m_panel->show();
    // The click test needs laid-out cells, and the isVisible() checks on the progress bar need a
    // shown parent window.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

void TestPromptPanel::cleanup()
{
    // Teardown runs opposite to init(): the panel goes while the prompts, document and folder
    // still exist, and the folder source is cleared before its directory is deleted.
    m_panel.reset();
    m_prompts.reset();
    setScriptFolderSource({});
    m_doc.reset();
    m_dir.reset();
}

void TestPromptPanel::rowsAndSummary()
{
    // The tester stays attached for the whole function, so the model's signals during the later
    // refresh are checked too.
    QAbstractItemModelTester tester(m_panel->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    PromptTableModel *model = m_panel->model();
    QCOMPARE(model->rowCount(), 4);
    // Reads through a fresh index on each call, so the same lambda shows the new state after the
    // refresh.
    auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    QCOMPARE(cell(0, PromptTableModel::File), QString("a.wav"));
    QCOMPARE(cell(0, PromptTableModel::Text), QString("甲"));
    QCOMPARE(cell(0, PromptTableModel::Status), QString("正常"));
    QCOMPARE(cell(0, PromptTableModel::Seconds), QString("0.50"));
    QCOMPARE(cell(1, PromptTableModel::Status), QString("缺失"));
    // Positions count from 1: b.wav is the second entry of F1's list.
    QCOMPARE(cell(1, PromptTableModel::Position), QString("2"));
    QCOMPARE(cell(2, PromptTableModel::List), QString("mismatchplaybacks"));
    QCOMPARE(cell(2, PromptTableModel::Status),
             QString("不是8kHz单声道16位（8000 Hz，2声道，16位）"));
    QCOMPARE(cell(3, PromptTableModel::Element), QString("知识库问题 P1"));
    // Only rows that are not right stand out.
    QVERIFY(!model->index(0, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(model->index(1, 0).data(Qt::ForegroundRole).isValid());
    // The three problems are b.wav and d.wav, which are missing, and c.wav, which is stereo.
    QCOMPARE(m_panel->findChild<QLabel *>("label_summary")->text(),
             QString("4 处，4 个文件，3 个有问题"));

    // A file coming onto the disk shows after a refresh.
    QVERIFY(soxTone(m_dir->filePath("b.wav"), 8000, 1, 16, 0.25));
    QTest::mouseClick(m_panel->findChild<QToolButton *>("toolButton_refresh"), Qt::LeftButton);
    QCOMPARE(cell(1, PromptTableModel::Status), QString("正常"));
}

void TestPromptPanel::clickNamesTheElement_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("kb");
    QTest::addColumn<QString>("id");
    QTest::newRow("a node's row") << 2 << false << "F2";
    QTest::newRow("a knowledge-base row") << 3 << true << "P1";
}

void TestPromptPanel::clickNamesTheElement()
{
    QFETCH(int, row);
    QFETCH(bool, kb);
    QFETCH(QString, id);
    QSignalSpy picked(m_panel.get(), &PromptPanel::elementActivated);
    QTableView *view = table();
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the view itself.
    const QRect cell = view->visualRect(m_panel->model()->index(row, PromptTableModel::File));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toBool(), kb);
    QCOMPARE(picked.at(0).at(1).toString(), id);
}

void TestPromptPanel::exports_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("csv");
    QTest::newRow("table as CSV") << "toolButton_exportCsv"
                                  << "导出声音表格" << true;
    QTest::newRow("recording script") << "toolButton_exportScript"
                                      << "导出录音稿" << false;
}

void TestPromptPanel::exports()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(bool, csv);
    const QString out = m_dir->filePath("export.out");
    // One answer is queued for one chooser. The second click below finds the queue empty, which
    // stands for the user cancelling.
    m_prompts->files.enqueue(out);
    QTest::mouseClick(m_panel->findChild<QToolButton *>(button), Qt::LeftButton);
    QCOMPARE(m_prompts->kinds(), QStringList{"saveFile"});
    QCOMPARE(m_prompts->calls.at(0).caption, caption);
    QVERIFY(m_prompts->calls.at(0).dir.startsWith(m_dir->path() + "/prompts."));
    const std::vector<PromptRow> &rows = m_panel->model()->rows();
    // The expected bytes come from the same functions and rows, so this checks which export a
    // button runs and that it is written unchanged, not the format itself.
    const std::string expected = csv ? promptTableCsv(rows) : recordingScript(rows);
    QCOMPARE(readBytes(out), QByteArray::fromStdString(expected));

    // Cancelling the chooser writes nothing.
    QVERIFY(QFile::remove(out));
    QTest::mouseClick(m_panel->findChild<QToolButton *>(button), Qt::LeftButton);
    QVERIFY(!QFile::exists(out));
}

void TestPromptPanel::importBringsRecordingsIn()
{
    QTemporaryDir studio;
    // The odd capitals check that recordings match b.wav and d.wav regardless of case. This one is
    // also 16 kHz stereo, so it must be converted to end up as 正常.
    QVERIFY(soxTone(studio.filePath("B.WAV"), 16000, 2, 16, 0.3));
    QVERIFY(soxTone(studio.filePath("d.Wav"), 8000, 1, 16, 0.3));
    m_prompts->files.enqueue(studio.path());
    // Both spies are attached before the click, so no early signal is missed.
    QSignalSpy ended(m_panel.get(), &PromptPanel::importEnded);
    QSignalSpy progress(m_panel->importJob(), &RecordingImportJob::progress);
    QTest::mouseClick(m_panel->findChild<QToolButton *>("toolButton_importRecordings"),
                      Qt::LeftButton);
    QVERIFY(m_panel->findChild<QProgressBar *>("progressBar_import")->isVisible());
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    // Progress is reported once per file in the table, including the two that are kept.
    QCOMPARE(progress.count(), 4);
    QCOMPARE(progress.last().at(0).toInt(), 4);
    QVERIFY(!m_panel->findChild<QProgressBar *>("progressBar_import")->isVisible());
    QCOMPARE(m_prompts->kinds(), (QStringList{"directory", "information"}));
    QCOMPARE(m_prompts->calls.at(1).text,
             QString("a.wav: 已存在，保留\nb.wav: 已导入\nc.wav: 已存在，保留\nd.wav: 已导入"));
    // The table has followed: b and d are there now, c is still stereo.
    PromptTableModel *model = m_panel->model();
    QCOMPARE(model->index(1, PromptTableModel::Status).data().toString(), QString("正常"));
    QCOMPARE(model->index(3, PromptTableModel::Status).data().toString(), QString("正常"));
    QCOMPARE(int(model->rows()[2].status), int(PromptStatus::WrongFormat));
}

void TestPromptPanel::cancelledImportStopsBetweenFiles()
{
    // Each tone below is 300 s of 16 kHz stereo at 16 bits, about 19 MB of samples.
    QTemporaryDir studio;
    // Long enough that the cancel below comes while the first one is converted, even where the
    // worker runs fast and the window slowly (a sanitizer build).
    for (const char *name : {"b.wav", "d.wav"})
        QVERIFY(soxTone(studio.filePath(name), 16000, 2, 16, 300.0));
    QSignalSpy ended(m_panel.get(), &PromptPanel::importEnded);
    QVERIFY(m_panel->importRecordingsFrom(studio.path()));
    // A second run is not started while one is under way.
    QVERIFY(!m_panel->importRecordingsFrom(studio.path()));
    QTest::mouseClick(m_panel->findChild<QToolButton *>("toolButton_cancelImport"), Qt::LeftButton);
    // Cancelling still ends with importEnded, this time carrying true.
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    const std::vector<RecordingResult> &results = m_panel->importJob()->results();
    // A complete run gives four results, one per file, so fewer shows that the remaining files
    // were not reached.
    QVERIFY(results.size() < 4);
    QVERIFY(m_prompts->calls.last().text.endsWith("导入已取消，其余文件未导入。"));
    // Every file is whole or absent, and no temporary file is left.
    for (const QString &name : QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden)) {
        // Hidden files are listed as well, so a leftover with a dot name would fail here.
        QVERIFY2(name.endsWith(".wav"), qPrintable(name));
        QVERIFY(readBytes(m_dir->filePath(name)).startsWith("RIFF"));
    }
}

void TestPromptPanel::importNeedsASavedScript()
{
    // Undoes the source set by init(), as if the script had no folder yet. The lone warning below
    // shows that no directory chooser was opened.
    setScriptFolderSource({});
    QTest::mouseClick(m_panel->findChild<QToolButton *>("toolButton_importRecordings"),
                      Qt::LeftButton);
    QCOMPARE(m_prompts->kinds(), QStringList{"warning"});
    QCOMPARE(m_prompts->calls.at(0).text, QString("请先保存脚本：录音将导入到脚本所在目录。"));
    // The folder passed in exists, so the refusal comes from the script having no folder.
    QVERIFY(!m_panel->importRecordingsFrom(m_dir->path()));
}

QTEST_MAIN(TestPromptPanel)
#include "tst_promptpanel.moc"
