// The prompt table over a script and real voice files on disk, its CSV and recording script, and
// the recordings import that works through it.
#include "lint/prompttable.h"
#include "lint/recordingimport.h"
#include "model/json.h"
#include "voice/voiceimport.h"

#include "soxwav.h"
#include "wavfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two nodes and a knowledge-base prompt, naming a file of every status: a.wav is right, b.wav is
// missing, c.wav is 16 kHz, d.wav stereo, e.wav no WAV at all, f.wav lies in the voice folder.
// "你好" is a text to speak and has no row; the second F1 entry's text is at the same position
// (its quotes written as \u0022: moc misreads a backslash before a quote in a raw string).
const char kScript[] = R"({
  "flow": {
    "F1": {"action": "play", "playbacks": ["a.wav", "你好", "b.wav"],
           "playbacks_text": ["第一句", "你好", "第二句, \u0022引号\u0022"]},
    "F2": {"action": "play", "playbacks": ["a.wav"], "replaybacks": ["c.wav"],
           "timeoutplaybacks": ["d.wav", "f.wav"]}
  },
  "prompt": {
    "P1": {"name": "资费", "playbacks": ["e.wav"], "playbacks_text": ["每月六十元"]}
  },
  "global": {"voicedir": "voices"}
})";

JsonValue *parse(const char *text)
{
    return jv_parse(text);
}

} // namespace

// Rows, CSV and recording script are checked on one shared table: kScript, read as if it lay in
// m_dir beside the recordings that initTestCase() makes there. The tests of a single file and of
// the import use temporary folders of their own, so they cannot change what the shared table
// finds.
class TestPromptTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { jv_free(m_doc); }
    void rows_data();
    void rows();
    void textsBesideTheFiles_data();
    void textsBesideTheFiles();
    void statusOfOneFile_data();
    void statusOfOneFile();
    void voiceFolders_data();
    void voiceFolders();
    void csvField_data();
    void csvField();
    void csvTable();
    void recordingScriptListsEachFileOnce();
    void importMatchesNamesInAnyCase();
    void importKeepsExistingUnlessForced();
    void importReportsRefusalAndLeavesNoFile();

private:
    // Builds the rows anew on each call and passes m_dir as the folder of the script, so the
    // relative voicedir "voices" leads to m_dir/voices.
    std::vector<PromptRow> table() const;
    QTemporaryDir m_dir;
    JsonValue *m_doc = nullptr;
};

void TestPromptTable::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The first tone doubles as the test for sox. If it cannot be made, skipping in initTestCase()
    // leaves out the tests of the whole class; a later tone that cannot be made is a failure.
    if (!soxTone(m_dir.filePath("a.wav"), 8000, 1, 16, 0.5))
        QSKIP("sox is not installed");
    QVERIFY(soxTone(m_dir.filePath("c.wav"), 16000, 1, 16, 1.0));
    QVERIFY(soxTone(m_dir.filePath("d.wav"), 8000, 2, 16, 0.25));
    QVERIFY(writeBytes(m_dir.filePath("e.wav"), "RIFF but not really a wave file"));
    QVERIFY(QDir(m_dir.path()).mkdir("voices"));
    QVERIFY(soxTone(m_dir.filePath("voices/f.wav"), 8000, 1, 16, 2.0));
    m_doc = parse(kScript);
    QVERIFY(m_doc);
}

std::vector<PromptRow> TestPromptTable::table() const
{
    const JsonObject *root = jv_object(m_doc);
    return promptTable(root, promptFolders(root, m_dir.path().toStdString()));
}

// The expected order is nodes before knowledge-base prompts, and within F2 playbacks, then
// replaybacks, then timeoutplaybacks. Positions count from 0 over the whole list, spoken texts
// included: in ["a.wav", "你好", "b.wav"] the file b.wav is at 2 although it makes only the second
// row.
void TestPromptTable::rows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("kb");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("seconds");

    const int ok = int(PromptStatus::Present);
    const int missing = int(PromptStatus::Missing);
    const int wrong = int(PromptStatus::WrongFormat);
    const int unreadable = int(PromptStatus::Unreadable);
    QTest::newRow("present, with its text") << 0 << "F1" << false << "playbacks" << 0 << "a.wav"
                                            << "第一句" << ok << 0.5;
    QTest::newRow("missing, text by position past a spoken entry")
        << 1 << "F1" << false << "playbacks" << 2 << "b.wav"
        << "第二句, \"引号\"" << missing << 0.0;
    QTest::newRow("the same file in another node")
        << 2 << "F2" << false << "playbacks" << 0 << "a.wav"
        << "" << ok << 0.5;
    // A file in the wrong format still gets its length, as its header can be read; only a missing
    // or unreadable file is expected with 0 seconds.
    QTest::newRow("16 kHz") << 3 << "F2" << false << "replaybacks" << 0 << "c.wav"
                            << "" << wrong << 1.0;
    QTest::newRow("stereo") << 4 << "F2" << false << "timeoutplaybacks" << 0 << "d.wav"
                            << "" << wrong << 0.25;
    QTest::newRow("found in the voice folder")
        << 5 << "F2" << false << "timeoutplaybacks" << 1 << "f.wav"
        << "" << ok << 2.0;
    QTest::newRow("knowledge base, no wave file")
        << 6 << "P1" << true << "playbacks" << 0 << "e.wav"
        << "每月六十元" << unreadable << 0.0;
}

void TestPromptTable::rows()
{
    QFETCH(int, row);
    const std::vector<PromptRow> rows = table();
    // F1 names two files, F2 four and P1 one, while "你好" makes no row. The size has to be checked
    // before rows is indexed below.
    QCOMPARE(rows.size(), size_t(7));
    const PromptRow &r = rows[size_t(row)];
    QFETCH(QString, element);
    QCOMPARE(QString::fromStdString(r.element), element);
    QFETCH(bool, kb);
    QCOMPARE(r.knowledgeBase, kb);
    QFETCH(QString, list);
    QCOMPARE(QString::fromStdString(r.list), list);
    QFETCH(int, position);
    QCOMPARE(int(r.position), position);
    QFETCH(QString, file);
    QCOMPARE(QString::fromStdString(r.file), file);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(r.text), text);
    QFETCH(int, status);
    QCOMPARE(int(r.status), status);
    QFETCH(double, seconds);
    QVERIFY2(qAbs(r.seconds - seconds) < 0.01, qPrintable(QString::number(r.seconds)));
    // The path is empty exactly for missing files. An unreadable file was found, so its path is
    // known.
    QCOMPARE(r.path.empty(), r.status == PromptStatus::Missing);
}

void TestPromptTable::statusOfOneFile_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "DIR": a folder of the file's name
    QTest::addColumn<int>("status");
    QTest::addColumn<unsigned>("rate");
    QTest::addColumn<double>("seconds");

    WavSpec good;
    // 4000 samples of two bytes make 8000 bytes, which is 0.5 s at 8000 Hz. The next two rows put
    // the same bytes under another header, so their expected lengths change with the header alone.
    good.data = pcm16(square500(4000, 3000));
    QTest::newRow("8 kHz mono 16-bit")
        << buildWav(good) << int(PromptStatus::Present) << 8000u << 0.5;
    // 16-bit stereo takes 4 bytes a frame: 8000 / 4 = 2000 frames, and 2000 / 44100 is about 0.045
    // s.
    WavSpec cd = good;
    cd.rate = 44100;
    cd.channels = 2;
    QTest::newRow("44.1 kHz stereo, which the importer refuses")
        << buildWav(cd) << int(PromptStatus::WrongFormat) << 44100u << 4000 * 2 / 4.0 / 44100;
    // One byte a sample turns the same 8000 bytes into 8000 samples, a full second at 8000 Hz.
    // Rate and channels are right here, so the format is wrong for its coding and sample width
    // alone.
    WavSpec alaw = good;
    alaw.tag = 6;
    alaw.bits = 8;
    QTest::newRow("A-law") << buildWav(alaw) << int(PromptStatus::WrongFormat) << 8000u << 1.0;
    QTest::newRow("cut in the header")
        << buildWav(good).left(30) << int(PromptStatus::Unreadable) << 0u << 0.0;
    QTest::newRow("empty") << QByteArray() << int(PromptStatus::Unreadable) << 0u << 0.0;
    // A folder does not count as the file even if its name matches, so the row is missing and not
    // unreadable.
    QTest::newRow("a folder of that name")
        << QByteArray("DIR") << int(PromptStatus::Missing) << 0u << 0.0;
}

void TestPromptTable::statusOfOneFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(unsigned, rate);
    QFETCH(double, seconds);
    QTemporaryDir dir;
    const QString path = dir.filePath("x.wav");
    if (bytes == "DIR")
        QVERIFY(QDir(dir.path()).mkdir("x.wav"));
    else
        QVERIFY(writeBytes(path, bytes));
    // Only the file name is set: probePrompt() works from it and the folders given, without a
    // script.
    PromptRow row;
    row.file = "x.wav";
    probePrompt(&row, {dir.path().toStdString()});
    QCOMPARE(int(row.status), status);
    QCOMPARE(row.rate, rate);
    QVERIFY2(qAbs(row.seconds - seconds) < 0.001, qPrintable(QString::number(row.seconds)));
}

void TestPromptTable::textsBesideTheFiles_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<QStringList>("texts"); // of the rows, in order
    // Texts go with files by their position in the list; the rows below cover the cases where that
    // is not enough.
    QTest::newRow("one text per entry")
        << QByteArray(R"("playbacks": ["a.wav", "b.wav"], "playbacks_text": ["甲", "乙"])")
        << QStringList{"甲", "乙"};
    QTest::newRow("fewer texts than files")
        << QByteArray(R"("playbacks": ["a.wav", "b.wav"], "playbacks_text": ["甲"])")
        << QStringList{"甲", ""};
    // The companion list holds only what the list itself speaks. By position "您好" would fall to
    // a.wav, but as one of the list's own entries it is no transcript, so both files stay without
    // a text. In kScript, where "你好" stands at its own position, the texts around it are still
    // used.
    QTest::newRow("the list's own texts to speak, as the editor writes them")
        << QByteArray(R"("playbacks": ["a.wav", "您好", "b.wav"], "playbacks_text": ["您好"])")
        << QStringList{"", ""};
    // The texts for replaybacks come from replaybacks_text alone; an entry of playbacks_text must
    // not be used for them.
    QTest::newRow("another list's companion")
        << QByteArray(R"("replaybacks": ["a.wav"], "replaybacks_text": ["再说一次"],)"
                      R"( "playbacks_text": ["不是它的"])")
        << QStringList{"再说一次"};
    QTest::newRow("a single text, not a list")
        << QByteArray(R"("playbacks": "a.wav", "playbacks_text": "甲")") << QStringList{"甲"};
}

void TestPromptTable::textsBesideTheFiles()
{
    QFETCH(QByteArray, node);
    QFETCH(QStringList, texts);
    JsonValue *doc = parse(("{\"flow\": {\"F1\": {" + node + "}}}").constData());
    QVERIFY(doc);
    QStringList got;
    // collectPrompts() gets no folders, so these rows come from the script alone and no file has
    // to exist. Comparing the whole list checks the number of rows as well.
    for (const PromptRow &r : collectPrompts(jv_object(doc)))
        got << QString::fromStdString(r.text);
    jv_free(doc);
    QCOMPARE(got, texts);
}

void TestPromptTable::voiceFolders_data()
{
    QTest::addColumn<QString>("voicedir");
    QTest::addColumn<bool>("scriptSaved");
    QTest::addColumn<bool>("found");
    QTest::newRow("relative to the script") << "voices" << true << true;
    // "ABS" is a marker that the test replaces with the full path of m_dir/voices.
    QTest::newRow("absolute") << "ABS" << true << true;
    QTest::newRow("no voice folder") << "" << true << false;
    // A script without a folder of its own is passed as an empty string, and a relative voicedir
    // then has nothing to start from.
    QTest::newRow("script never saved") << "voices" << false << false;
}

void TestPromptTable::voiceFolders()
{
    QFETCH(QString, voicedir);
    QFETCH(bool, scriptSaved);
    QFETCH(bool, found);
    if (voicedir == "ABS")
        voicedir = m_dir.filePath("voices");
    const QByteArray text = R"({"flow": {"F1": {"playbacks": ["f.wav"]}}, "global": {"voicedir": ")"
                            + voicedir.toUtf8() + "\"}}";
    JsonValue *doc = parse(text.constData());
    QVERIFY(doc);
    const JsonObject *root = jv_object(doc);
    const std::vector<PromptRow> rows =
        promptTable(root, promptFolders(root, scriptSaved ? m_dir.path().toStdString() : ""));
    jv_free(doc);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].status == PromptStatus::Present, found);
}

// A field is put in quotes when it holds a comma, a quotation mark or a line break of either kind,
// since these would otherwise split the row; a quotation mark inside is doubled. An empty field
// stays empty and does not become a pair of quotes.
void TestPromptTable::csvField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "a.wav"
                           << "a.wav";
    QTest::newRow("chinese") << "您好"
                             << "您好";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quote") << "say \"hi\""
                           << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "one\ntwo"
                                << "\"one\ntwo\"";
    QTest::newRow("carriage return") << "one\rtwo"
                                     << "\"one\rtwo\"";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPromptTable::csvField()
{
    QFETCH(QString, field);
    QFETCH(QString, written);
    // The :: is needed: inside this class the plain name means the test slot, which hides the free
    // function.
    QCOMPARE(QString::fromStdString(::csvField(field.toStdString())), written);
}

void TestPromptTable::csvTable()
{
    const std::string csv = promptTableCsv(table());
    // With position 0, rfind() looks at the start only. The three bytes are the UTF-8 byte order
    // mark and have to be cut off before the header is compared.
    QVERIFY(csv.rfind("\xEF\xBB\xBF", 0) == 0);
    const QStringList lines = QString::fromStdString(csv.substr(3)).split("\r\n");
    QCOMPARE(lines.size(), 9); // header, seven rows, the empty rest after the last line end
    QCOMPARE(lines[0], QString("element,kind,list,position,file,text,status,seconds"));
    // Positions are written from 1 here, one more than in PromptRow: b.wav at index 2 becomes 3.
    // Seconds have two decimals, and the field stays empty for a missing or unreadable file.
    QCOMPARE(lines[1], QString("F1,node,playbacks,1,a.wav,第一句,present,0.50"));
    QCOMPARE(lines[2], QString("F1,node,playbacks,3,b.wav,\"第二句, \"\"引号\"\"\",missing,"));
    QCOMPARE(lines[7], QString("P1,prompt,playbacks,1,e.wav,每月六十元,unreadable,"));
    QVERIFY(lines[8].isEmpty());
}

// F1 and F2 both use a.wav, but it gets one line naming both places, so seven rows make six
// entries, numbered in order of first use: e.wav, from the last row, is number 6. The text of
// a.wav comes from F1, as F2 gives none.
void TestPromptTable::recordingScriptListsEachFileOnce()
{
    const QStringList lines = QString::fromStdString(recordingScript(table())).split('\n');
    QCOMPARE(lines.size(), 7); // six files and the empty rest
    QCOMPARE(lines[0], QString("1. a.wav\t第一句\t(F1 playbacks 1; F2 playbacks 1)"));
    QCOMPARE(lines[2], QString("3. c.wav\t（无文本）\t(F2 replaybacks 1)"));
    QCOMPARE(lines[5], QString("6. e.wav\t每月六十元\t(知识库问题 P1 playbacks 1)"));
}

// Recordings are matched by file name alone, ignoring case: "sub/WenHou.wav" is found as
// wenhou.wav at the top of the studio folder. The result gets the name and subfolder that were
// asked for, and 16 kHz stereo is converted to 8 kHz mono on the way.
void TestPromptTable::importMatchesNamesInAnyCase()
{
    QTemporaryDir studio;
    QTemporaryDir target;
    QVERIFY(soxTone(studio.filePath("KaiChang.WAV"), 16000, 2, 16, 0.5));
    QVERIFY(soxTone(studio.filePath("wenhou.wav"), 8000, 1, 16, 0.5));
    const RecordingImport import({"kaichang.wav", "sub/WenHou.wav", "absent.wav"},
                                 studio.path().toStdString(), target.path().toStdString(), false);
    QVERIFY(import.sourceReadable());
    std::vector<RecordingResult> results;
    for (size_t i = 0; i < import.count(); ++i)
        results.push_back(import.importOne(i));
    QCOMPARE(int(results[0].outcome), int(RecordingOutcome::Imported));
    QCOMPARE(int(results[1].outcome), int(RecordingOutcome::Imported));
    QCOMPARE(int(results[2].outcome), int(RecordingOutcome::NotFound));
    // One recording not found is enough to make the whole import incomplete; the two imported
    // results alone pass below.
    QVERIFY(!allRecordingsPresent(results));
    for (const char *name : {"kaichang.wav", "sub/WenHou.wav"}) {
        VoiceWaveInfo info;
        QCOMPARE(voiceProbeFile(target.filePath(name).toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.sampleRate, 8000u);
        QCOMPARE(info.channels, 1u);
        QCOMPARE(info.bitsPerSample, 16u);
    }
    QVERIFY(allRecordingsPresent({results[0], results[1]}));
}

void TestPromptTable::importKeepsExistingUnlessForced()
{
    QTemporaryDir studio;
    QTemporaryDir target;
    QVERIFY(soxTone(studio.filePath("a.wav"), 8000, 1, 16, 0.5));
    // These bytes are no WAV, so AlreadyThere rests on the file being there and not on its
    // content. They also show whether the import touched the file.
    const QByteArray old = "an older take";
    QVERIFY(writeBytes(target.filePath("a.wav"), old));

    const RecordingImport keep({"a.wav"}, studio.path().toStdString(), target.path().toStdString(),
                               false);
    QCOMPARE(int(keep.importOne(0).outcome), int(RecordingOutcome::AlreadyThere));
    QCOMPARE(readBytes(target.filePath("a.wav")), old);

    const RecordingImport force({"a.wav"}, studio.path().toStdString(), target.path().toStdString(),
                                true);
    QCOMPARE(int(force.importOne(0).outcome), int(RecordingOutcome::Imported));
    QVERIFY(readBytes(target.filePath("a.wav")).startsWith("RIFF"));
}

void TestPromptTable::importReportsRefusalAndLeavesNoFile()
{
    QTemporaryDir studio;
    QTemporaryDir target;
    QVERIFY(writeBytes(studio.filePath("bad.wav"), "not a recording"));
    // This file is readable audio, but 44.1 kHz stereo is refused, unlike the 16 kHz stereo in the
    // test of names.
    QVERIFY(soxTone(studio.filePath("cd.wav"), 44100, 2, 16, 0.5));
    const RecordingImport import({"bad.wav", "cd.wav"}, studio.path().toStdString(),
                                 target.path().toStdString(), false);
    for (size_t i = 0; i < import.count(); ++i) {
        const RecordingResult r = import.importOne(i);
        QCOMPARE(int(r.outcome), int(RecordingOutcome::Refused));
        QVERIFY(
            QString::fromStdString(recordingOutcomeText(r)).startsWith("未导入：文件格式不支持"));
    }
    // A refused recording must leave nothing behind, not even a partial file, because a later
    // import without force would take that for a recording already there.
    QCOMPARE(QDir(target.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // A source folder that does not exist shows in sourceReadable(), so a caller can tell it from
    // recordings that are merely not found.
    const RecordingImport nowhere({"a.wav"}, target.filePath("no-such-folder").toStdString(),
                                  target.path().toStdString(), false);
    QVERIFY(!nowhere.sourceReadable());
}

QTEST_GUILESS_MAIN(TestPromptTable)
#include "tst_prompttable.moc"
