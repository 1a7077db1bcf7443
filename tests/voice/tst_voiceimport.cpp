/*
 * Builds small and very large WAV files, runs them through the voice import functions and checks
 * the samples, the bytes on disk, the outcomes and, in places, errno, file modes and leftover
 * files. A slot ending in _data fills a table of rows, and Qt Test runs the slot of the same name
 * once per row. Most tests describe a file as a WavSpec, turn it into bytes with buildWav, and
 * either decode it in memory or write it to a folder and load or import it there. Importing
 * rewrites its file, so loading and probing have to come before it. Expected results are worked
 * out here from plain sample lists, not read back from the importer.
 */
#include "voice/voiceimport.h"
#include "wavfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Samples = QVector<qint16>;

static Samples zeros(int n)
{
    return Samples(n, 0);
}

static Samples constant(int n, qint16 v)
{
    return Samples(n, v);
}

// Both ends are included, so ramp(1, 10) gives ten samples. Neighbouring samples differ by one,
// which makes each step count as a change in the flat-length tests.
static Samples ramp(int from, int to)
{
    Samples out;
    for (int v = from; v <= to; ++v)
        out.append(qint16(v));
    return out;
}

// A square wave whose sign flips every halfPeriod samples, starting positive.
static Samples square(int n, qint16 amplitude, int halfPeriod)
{
    Samples out(n);
    // With a half period of 8 samples at 8 kHz the wave repeats every 16 samples, which is 500 Hz.
    // The last half may be cut short: 100 samples hold twelve full halves and four samples of a
    // thirteenth, positive one.
    for (int i = 0; i < n; ++i)
        out[i] = (i / halfPeriod) % 2 == 0 ? amplitude : qint16(-amplitude);
    return out;
}

// As a QVector the result can go to QCOMPARE beside the other sample lists, which then reports the
// index where two lists differ.
static Samples fromStd(const std::vector<int16_t> &v)
{
    return Samples(v.begin(), v.end());
}

// The outcome of importing path as importVoiceFile reports it, or 99 when its true (rewritten)
// or false answer disagrees with that outcome.
static int importOutcome(const char *path, size_t *kept = nullptr)
{
    // Starts as a failure, so an import that answers true without setting the outcome comes out as
    // 99 instead of passing.
    VoiceImportResult outcome = VoiceImportWriteFailed;
    const bool imported = importVoiceFile(path, &outcome, kept);
    return imported == (outcome == VoiceImportDone) ? int(outcome) : 99;
}

// The 44-byte header of an 8 kHz mono 16-bit file holding `count` samples, spelt out byte by byte.
static QByteArray expectedHeader(quint32 count)
{
    // Two bytes per sample. The RIFF size leaves out its own eight bytes of id and size field,
    // hence 36 and not 44: for 8000 samples data is 16000 and riff is 16036. Multi-byte fields are
    // little-endian, so 0x40 0x1F is 8000 samples per second and 0x80 0x3E is 16000 bytes per
    // second.
    const quint32 data = count * 2;
    const quint32 riff = 36 + data;
    const unsigned char h[44] = {'R',
                                 'I',
                                 'F',
                                 'F',
                                 (unsigned char)riff,
                                 (unsigned char)(riff >> 8),
                                 (unsigned char)(riff >> 16),
                                 (unsigned char)(riff >> 24),
                                 'W',
                                 'A',
                                 'V',
                                 'E',
                                 'f',
                                 'm',
                                 't',
                                 ' ',
                                 16,
                                 0,
                                 0,
                                 0,
                                 1,
                                 0,
                                 1,
                                 0,
                                 0x40,
                                 0x1F,
                                 0,
                                 0,
                                 0x80,
                                 0x3E,
                                 0,
                                 0,
                                 2,
                                 0,
                                 16,
                                 0,
                                 'd',
                                 'a',
                                 't',
                                 'a',
                                 (unsigned char)data,
                                 (unsigned char)(data >> 8),
                                 (unsigned char)(data >> 16),
                                 (unsigned char)(data >> 24)};
    // The length is passed because the header contains zero bytes, where a plain C string would
    // end. The constructor copies the array, so the result outlives it.
    return QByteArray(reinterpret_cast<const char *>(h), 44);
}

// Hidden and system entries are listed too, so a temporary file whose name starts with a dot is
// also found.
static QStringList entriesBesides(const QString &dir, const QString &keep)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(keep);
    return names;
}

class TestVoiceImport : public QObject
{
    Q_OBJECT

private slots:
    void acceptsAndRefuses_data();
    void acceptsAndRefuses();
    void everyPrefixOfAFileIsHandled();
    void sampleLimitRefuses();
    void longFilesMatchTheGeneralPath_data();
    void longFilesMatchTheGeneralPath();
    void largeFilesDecideFromTheHeader_data();
    void largeFilesDecideFromTheHeader();
    void g711_data();
    void g711();
    void stereo16kBecomes8kMono();
    void mixesDownChannels_data();
    void mixesDownChannels();
    void rateRule_data();
    void rateRule();
    void resampleLinear_data();
    void resampleLinear();
    void resampleLinearRejectsBadArguments();
    void leadingFlatLength_data();
    void leadingFlatLength();
    void voiceStart_data();
    void voiceStart();
    void trimSilence_data();
    void trimSilence();
    void importTrimsAndWritesHeader();
    void importWithoutVoiceWritesEmptyFile_data();
    void importWithoutVoiceWritesEmptyFile();
    void refusedFileIsUntouched();
    void importToAnotherFileLeavesTheSource();
    void openFailuresAreTold_data();
    void openFailuresAreTold();
    void protectedFileIsNotRewritten();
    void hardLinkedFileIsRewrittenInPlace();
    void writeKeepsModeAndLinks();
    void writeIntoMissingFolderFails();
    void failedWriteLeavesOriginal();
    void soxFiles_data();
    void soxFiles();

private:
    // Shared by the slots for the life of the test object, so files from earlier tests are still
    // in it. Rows of one test overwrite the same file name. A test that checks the complete
    // listing of a folder makes a QTemporaryDir of its own instead.
    QTemporaryDir m_dir;
};

// Each row changes one aspect of a good ten-sample file, so a failing row points at the rule it
// breaks. The count is that of the samples decoded, before silence is trimmed; 0 means taken but
// empty, which is different from refused.
void TestVoiceImport::acceptsAndRefuses_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("count"); // -1: refused

    const QByteArray ten = pcm16(ramp(1, 10));
    // One byte per sample for the A-law and mu-law rows. The 20 bytes of the 16-bit data would
    // give twenty samples there.
    const QByteArray tenBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);
    // Takes the change as a generic parameter because each row passes a lambda of a different
    // type. The spec is fresh for each call, so no change leaks into the next row.
    auto pcm = [&](auto change) {
        WavSpec s;
        s.data = ten;
        change(s);
        return buildWav(s);
    };
    auto same = [](WavSpec &) {};

    QTest::newRow("pcm 16-bit mono 8 kHz") << pcm(same) << 10;
    QTest::newRow("extensible 16-bit") << pcm([](WavSpec &s) {
        s.tag = 0xFFFE;
        // The extra bytes hold nothing meaningful, yet the file is expected to be taken: the tag
        // and the 16 bits decide here, not the content of the extension.
        s.fmtExtra = QByteArray(24, '\x01');
    }) << 10;
    QTest::newRow("extensible 24-bit") << pcm([](WavSpec &s) {
        s.tag = 0xFFFE;
        s.bits = 24;
        s.fmtExtra = QByteArray(24, '\0');
    }) << -1;
    QTest::newRow("pcm 8-bit") << pcm([](WavSpec &s) { s.bits = 8; }) << -1;
    QTest::newRow("pcm 24-bit") << pcm([](WavSpec &s) { s.bits = 24; }) << -1;
    QTest::newRow("pcm 32-bit") << pcm([](WavSpec &s) { s.bits = 32; }) << -1;
    QTest::newRow("float 32-bit") << pcm([](WavSpec &s) {
        s.tag = 3;
        s.bits = 32;
    }) << -1;
    QTest::newRow("A-law 8-bit") << pcm([&](WavSpec &s) {
        s.tag = 6;
        s.bits = 8;
        s.data = tenBytes;
    }) << 10;
    QTest::newRow("mu-law 8-bit") << pcm([&](WavSpec &s) {
        s.tag = 7;
        s.bits = 8;
        s.data = tenBytes;
    }) << 10;
    QTest::newRow("A-law 16-bit") << pcm([](WavSpec &s) { s.tag = 6; }) << -1;
    QTest::newRow("mu-law 16-bit") << pcm([](WavSpec &s) { s.tag = 7; }) << -1;
    QTest::newRow("GSM tag") << pcm([](WavSpec &s) { s.tag = 0x31; }) << -1;
    QTest::newRow("no channels") << pcm([](WavSpec &s) { s.channels = 0; }) << -1;
    // One frame would need 65535 * 2 = 131070 bytes and the data has 20. That is no whole frame,
    // which counts as an empty recording and not as a bad file.
    QTest::newRow("65535 channels, less than a frame")
        << pcm([](WavSpec &s) { s.channels = 65535; }) << 0;
    QTest::newRow("format chunk of 18 bytes")
        << pcm([](WavSpec &s) { s.fmtExtra = QByteArray(2, '\0'); }) << 10;
    QTest::newRow("format chunk claims 14 bytes") << pcm([](WavSpec &s) { s.fmtSize = 14; }) << -1;
    QTest::newRow("format chunk runs past the file")
        << pcm([](WavSpec &s) { s.fmtSize = 0xFFFFFFFF; }) << -1;
    QTest::newRow("fact chunk") << pcm([](WavSpec &s) {
        s.chunks = {{"fact", QByteArray(4, '\x0a')}};
    }) << 10;
    QTest::newRow("LIST chunk") << pcm([](WavSpec &s) {
        s.chunks = {{"LIST", QByteArray("INFOISFT\x04\0\0\0sox\0", 16)}};
    }) << 10;
    QTest::newRow("odd LIST chunk, no pad byte") << pcm([](WavSpec &s) {
        s.chunks = {{"LIST", QByteArray("abc")}};
    }) << 10;
    // Between the format and the data at most one extra chunk is accepted, and it must be fact or
    // LIST, in exactly that case. The rows from here to the lower-case one fix those limits.
    QTest::newRow("two LIST chunks") << pcm([](WavSpec &s) {
        s.chunks = {{"LIST", QByteArray(4, 'a')}, {"LIST", QByteArray(4, 'b')}};
    }) << -1;
    QTest::newRow("fact then LIST") << pcm([](WavSpec &s) {
        s.chunks = {{"fact", QByteArray(4, 'a')}, {"LIST", QByteArray(4, 'b')}};
    }) << -1;
    QTest::newRow("JUNK chunk") << pcm([](WavSpec &s) {
        s.chunks = {{"JUNK", QByteArray(4, 'a')}};
    }) << -1;
    QTest::newRow("lower-case list chunk") << pcm([](WavSpec &s) {
        s.chunks = {{"list", QByteArray(4, 'a')}};
    }) << -1;
    // The data size is only an upper bound: 0 stands for whatever follows, 8 bytes give four
    // samples, and a size beyond the end of the file is cut to the bytes that are there.
    QTest::newRow("data size 0 uses the rest") << pcm([](WavSpec &s) { s.dataSize = 0; }) << 10;
    QTest::newRow("data size limits the samples") << pcm([](WavSpec &s) { s.dataSize = 8; }) << 4;
    QTest::newRow("data size past the file")
        << pcm([](WavSpec &s) { s.dataSize = 0xFFFFFFFF; }) << 10;
    QTest::newRow("odd trailing byte dropped")
        << pcm([](WavSpec &s) { s.data.append('\x7f'); }) << 10;
    QTest::newRow("empty data") << pcm([](WavSpec &s) { s.data.clear(); }) << 0;
    // 44.1 kHz steps 5.5 frames against 5 expected: only counts that come out equal convert.
    QTest::newRow("44.1 kHz, empty data") << pcm([](WavSpec &s) {
        s.rate = 44100;
        s.data.clear();
    }) << 0;
    QTest::newRow("44.1 kHz, four frames: no frame either way") << pcm([](WavSpec &s) {
        s.rate = 44100;
        s.data = pcm16(ramp(1, 4));
    }) << 0;
    // The two counts differ for this rate: 44 / 8 gives a step of 5.5, while 44100 / 8000 in whole
    // numbers gives 5. Ten frames yield 1 by the first and 2 by the second, so the file is
    // refused. Eleven yield 2 both ways, and four yield 0 both ways.
    QTest::newRow("44.1 kHz, ten frames: one of two expected")
        << pcm([](WavSpec &s) { s.rate = 44100; }) << -1;
    QTest::newRow("44.1 kHz, eleven frames: two of two") << pcm([](WavSpec &s) {
        s.rate = 44100;
        s.data = pcm16(ramp(1, 11));
    }) << 2;

    // The edits below rely on the plain layout: RIFF id at byte 0, WAVE at 8, format chunk at 12
    // and, after its 8-byte head and 16 bytes of fields, the data id at 36. Each edit starts again
    // from the good bytes.
    QByteArray good = pcm(same);
    QByteArray bad = good;
    bad.replace(0, 4, "RIFX");
    QTest::newRow("RIFX id") << bad << -1;
    bad = good;
    bad.replace(8, 4, "WAVF");
    QTest::newRow("no WAVE id") << bad << -1;
    bad = good;
    bad.replace(12, 4, "fmt_");
    QTest::newRow("no format chunk first") << bad << -1;
    bad = good;
    bad.replace(36, 4, "dat ");
    QTest::newRow("no data id") << bad << -1;

    QByteArray listed = pcm([](WavSpec &s) { s.chunks = {{"LIST", QByteArray(4, 'a')}}; });
    // The LIST head sits at byte 36, so its size field is at 40. The new size is 0xFFFFFFF0; added
    // to the chunk's content offset 44 in 32 bits it would wrap round to 28, back inside the file,
    // so the reader has to compare without wrapping.
    listed.replace(40, 4, QByteArray("\xf0\xff\xff\xff", 4));
    QTest::newRow("LIST size past the file") << listed << -1;

    QTest::newRow("empty file") << QByteArray() << -1;
    QTest::newRow("only RIFF") << good.left(4) << -1;
    // The format fields span bytes 20 to 35, and the size of the data chunk bytes 40 to 43. Cuts
    // at 30 and 40 therefore leave a field incomplete, while a cut at 44 leaves a whole header
    // with no samples and is accepted.
    QTest::newRow("cut in the format fields") << good.left(30) << -1;
    QTest::newRow("cut in the data header") << good.left(40) << -1;
    QTest::newRow("ends after the data header") << good.left(44) << 0;
}

void TestVoiceImport::acceptsAndRefuses()
{
    QFETCH(QByteArray, file);
    QFETCH(int, count);

    const QString path = m_dir.filePath("case.wav");
    QVERIFY(writeBytes(path, file));
    // Filled beforehand, so that a refused load has to clear the vector and a good one has to
    // replace what was in it.
    std::vector<int16_t> samples(3, 7);
    const int rc = loadVoiceSamples(QFile::encodeName(path).constData(), &samples);
    QCOMPARE(rc, count < 0 ? -1 : 0);
    QCOMPARE(int(samples.size()), count < 0 ? 0 : count);

    std::vector<int16_t> fromMemory;
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.constData());
    // The same bytes decoded from memory must give the same answer and samples as the file route,
    // with SIZE_MAX meaning no sample limit in practice.
    QCOMPARE(voiceDecodeBuffer(bytes, size_t(file.size()), SIZE_MAX, &fromMemory), rc);
    QCOMPARE(fromStd(fromMemory), fromStd(samples));

    // The header alone tells the same as the whole read.
    VoiceWaveInfo info;
    QCOMPARE(voiceProbeFile(QFile::encodeName(path).constData(), &info), rc);
    // A file taken has a header that reads.
    if (rc == 0)
        QCOMPARE(voiceReadHeader(QFile::encodeName(path).constData(), &info), 0);

    // Must stay last: a successful import overwrites the file that the checks above read. A file
    // with zero samples still counts as imported.
    QCOMPARE(importVoiceFile(QFile::encodeName(path).constData()), count >= 0);
}

// Every cut of a file with an odd-sized LIST chunk is either refused or decoded to exactly the
// samples that are complete; the sanitizer build turns any over-read here into a failure.
void TestVoiceImport::everyPrefixOfAFileIsHandled()
{
    WavSpec s;
    s.channels = 2;
    s.chunks = {{"LIST", QByteArray("xyz")}};
    s.data = pcm16(ramp(-8, 7));
    const QByteArray file = buildWav(s);
    // The data is 16 samples in two channels, which is 32 bytes or eight frames, and it ends the
    // file, so the header and the LIST chunk fill everything before this offset.
    const int dataStart = file.size() - s.data.size();
    for (int n = 0; n <= file.size(); ++n) {
        // A cut shorter than the file is a copy in its own buffer, so a reader that goes too far
        // does not quietly find the rest of the original bytes.
        QByteArray cut = file.left(n);
        std::vector<int16_t> out;
        const int rc = voiceDecodeBuffer(reinterpret_cast<const unsigned char *>(cut.constData()),
                                         size_t(n), SIZE_MAX, &out);
        if (n < dataStart) {
            // The length goes into the message because a failure inside the loop would otherwise
            // not tell which cut caused it.
            QVERIFY2(rc == -1, qPrintable(QString::number(n)));
        } else {
            QCOMPARE(rc, 0);
            // A stereo 16-bit frame takes four bytes, and an incomplete one is dropped: seven
            // bytes of data give one sample.
            QCOMPARE(int(out.size()), (n - dataStart) / 4);
        }
    }
    QCOMPARE(voiceDecodeBuffer(nullptr, 10, SIZE_MAX, nullptr), -1);
    std::vector<int16_t> out;
    QCOMPARE(voiceDecodeBuffer(nullptr, 10, SIZE_MAX, &out), -1);
    VoiceWaveInfo info;
    QCOMPARE(voiceParseHeader(nullptr, 0, &info), -1);
    QCOMPARE(voiceParseHeader(reinterpret_cast<const unsigned char *>(file.constData()),
                              size_t(file.size()), nullptr),
             -1);
}

// The limit is inclusive, so ten samples pass a limit of 10. Above it the decoder refuses the
// whole file instead of cutting it. The vector still holds the ten samples of the first call when
// the second begins, which is what makes the emptiness check meaningful.
void TestVoiceImport::sampleLimitRefuses()
{
    WavSpec s;
    s.data = pcm16(ramp(1, 10));
    const QByteArray file = buildWav(s);
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.constData());
    std::vector<int16_t> out;
    QCOMPARE(voiceDecodeBuffer(bytes, size_t(file.size()), 10, &out), 0);
    QCOMPARE(out.size(), size_t(10));
    QCOMPARE(voiceDecodeBuffer(bytes, size_t(file.size()), 9, &out), -1);
    QVERIFY(out.empty());
}

void TestVoiceImport::longFilesMatchTheGeneralPath_data()
{
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("listBytes");
    // A negative value makes the test expect all frames. Qt Test wants the streamed value to have
    // exactly the column's type, hence the LL suffixes here and the u suffixes on the rates.
    QTest::addColumn<qint64>("dataSize");

    // 1 MiB read chunks hold 262144 stereo frames, not a multiple of 6: chunks split the kept
    // frames unevenly.
    QTest::newRow("48 kHz stereo over several read chunks") << 48000u << 2 << 400003 << 0 << -1LL;
    // A frame of five channels is 10 bytes, which does not divide 1 MiB (1048576 bytes), so the
    // end of a read chunk can fall in the middle of a frame.
    QTest::newRow("16 kHz, 5 channels") << 16000u << 5 << 150001 << 0 << -1LL;
    QTest::newRow("LIST chunk beyond the header prefix") << 32000u << 2 << 70001 << 100000 << -1LL;
    // 600002 bytes are 300001 samples, or 150000 whole stereo frames with one sample over. Taking
    // every third frame leaves 50000.
    QTest::newRow("data size ends a long file early") << 24000u << 2 << 300000 << 0 << 600002LL;
    QTest::newRow("8 kHz stereo") << 8000u << 2 << 300001 << 0 << -1LL;
}

// The file path streams the samples and mixes only the frames it keeps; its result must equal
// mixing every frame and resampling them, done here the long way.
void TestVoiceImport::longFilesMatchTheGeneralPath()
{
    QFETCH(quint32, rate);
    QFETCH(int, channels);
    QFETCH(int, frames);
    QFETCH(int, listBytes);
    QFETCH(qint64, dataSize);

    Samples all(frames * channels);
    quint32 seed = 12345;
    for (qint16 &v : all) {
        // A linear congruential generator with a fixed seed, so each run sees the same noise.
        // Unsigned arithmetic wraps by definition, and the sample comes from the upper 16 bits
        // because the low bits of such a generator repeat after a short cycle.
        seed = seed * 1103515245u + 12345u;
        v = qint16(seed >> 16);
    }
    WavSpec s;
    s.rate = rate;
    s.channels = quint16(channels);
    s.data = pcm16(all);
    s.dataSize = dataSize;
    if (listBytes)
        s.chunks = {{"LIST", QByteArray(listBytes, 'x')}};
    const QString path = m_dir.filePath("long.wav");
    QVERIFY(writeBytes(path, buildWav(s)));

    const int usable = dataSize < 0 ? frames : int(dataSize / 2 / channels);
    std::vector<int16_t> mono(static_cast<size_t>(usable));
    for (int i = 0; i < usable; ++i) {
        // The sum needs more than 16 bits: five channels at -32768 add up to -163840. Dividing by
        // the channel count brings it back into range and truncates towards zero, which the
        // importer has to match.
        int sum = 0;
        for (int j = 0; j < channels; ++j)
            sum += all[i * channels + j];
        mono[size_t(i)] = qint16(sum / channels);
    }
    std::vector<int16_t> expected(mono.size());
    // The leading :: is needed because this class has a slot of the same name that would hide the
    // function under test. The rates go in as whole kHz, for instance 48 to 8.
    const long long n =
        ::resampleLinear(mono.data(), rate / 1000, 8, mono.size(), 1, expected.data(), mono.size());
    // Checked before the resize, since -1 converted to size_t would ask for an enormous vector.
    QVERIFY(n >= 0);
    expected.resize(size_t(n));
    QCOMPARE(n, (long long)(usable / int(rate / 8000)));

    std::vector<int16_t> out;
    QCOMPARE(loadVoiceSamples(QFile::encodeName(path).constData(), &out), 0);
    QVERIFY(out == expected);
}

// The format fields of an 8 kHz mono 16-bit file after "RIFF", its size field and "WAVE".
static QByteArray monoFormatChunk()
{
    QByteArray b("fmt ");
    appendLe32(b, 16);
    appendLe16(b, 1);
    appendLe16(b, 1);
    appendLe32(b, 8000);
    appendLe32(b, 16000);
    appendLe16(b, 2);
    appendLe16(b, 16);
    return b;
}

// The id must have at least four characters, as four bytes are copied without looking for the end
// of the string. The content is not added; callers append it, or leave it out on purpose when the
// size is meant to lie.
static QByteArray chunkHead(const char *id, quint32 size)
{
    QByteArray b(id, 4);
    appendLe32(b, size);
    return b;
}

void TestVoiceImport::largeFilesDecideFromTheHeader_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("tail"); // the file's last bytes; zeros between head and tail
    QTest::addColumn<int>("count");       // -1: refused

    const QByteArray riff = chunkHead("RIFF", 0xFFFFFFFFu) + "WAVE" + monoFormatChunk();
    const QByteArray tenSamples = chunkHead("data", 20) + pcm16(ramp(1, 10));
    // 3.75 GiB is above what a signed 32-bit number holds, and the 4.5 GB below is above what an
    // unsigned one holds, so offsets and file sizes kept in either type would go wrong.
    const quint32 listSize = 0xF0000000u;
    const qint64 large = 4500000000LL;

    // The size adds up to 36 bytes of RIFF and format, 8 of LIST head, the LIST content and 28 for
    // the data head with its ten samples. The tail therefore starts exactly where the LIST chunk
    // ends.
    QTest::newRow("a LIST chunk of 3.75 GiB before ten samples")
        << riff + chunkHead("LIST", listSize) << qint64(riff.size()) + 8 + listSize + 28
        << tenSamples << 10;
    QTest::newRow("ten samples, then 4.5 GB after their chunk")
        << riff + tenSamples << large << QByteArray() << 10;
    QTest::newRow("4.5 GB of zeros") << QByteArray() << large << QByteArray() << -1;
    QTest::newRow("an RF64 file of 4.5 GB")
        << chunkHead("RF64", 0xFFFFFFFFu) + "WAVE" + chunkHead("ds64", 28) << large << QByteArray()
        << -1;
    QTest::newRow("an unknown chunk before 4.5 GB of samples")
        << riff + chunkHead("JUNK", 28) << large << QByteArray() << -1;
    // The file is only as long as the LIST content alone, but 44 bytes come before that content,
    // so the chunk ends 44 bytes past the file. The valid-looking data chunk in the tail must not
    // be picked up.
    QTest::newRow("a LIST chunk that runs past the end of the file")
        << riff + chunkHead("LIST", listSize) << qint64(listSize) << tenSamples << -1;
}

// Files far larger than the memory the import may use: whatever their size, what the header
// says decides, and a file that converts gives its samples.
void TestVoiceImport::largeFilesDecideFromTheHeader()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QByteArray, tail);
    QFETCH(int, count);

    // A folder per row, removed when the row ends, so the huge files do not pile up.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.wav");
    {
        // The inner block closes the file, which flushes it, before its size is checked and the
        // loader opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(head), qint64(head.size()));
        // The rest is a hole the file system does not store.
        QVERIFY(f.resize(size - tail.size()));
        QVERIFY(f.seek(size - tail.size()));
        QCOMPARE(f.write(tail), qint64(tail.size()));
    }
    QCOMPARE(QFileInfo(path).size(), size);
    std::vector<int16_t> samples(3, 7);
    const int rc = loadVoiceSamples(QFile::encodeName(path).constData(), &samples);
    QCOMPARE(rc, count < 0 ? -1 : 0);
    QCOMPARE(fromStd(samples), count < 0 ? Samples() : ramp(1, count));
}

// Expected values follow the G.711 tables, scaled to 16 bits (A-law x8 from its 13-bit range,
// mu-law x4 from its 14-bit range).
void TestVoiceImport::g711_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");

    // A-law codes are stored XORed with 0x55. 0xD5 becomes 0x80: positive, segment 0, step 0,
    // giving 8. 0x80 becomes 0xD5: positive, segment 5, step 5, giving (5 * 16 + 264) * 16 = 5504.
    QTest::newRow("A-law 0xD5 smallest positive") << 6 << 0xD5 << 8;
    QTest::newRow("A-law 0x55 smallest negative") << 6 << 0x55 << -8;
    QTest::newRow("A-law 0xD4 segment 0 step") << 6 << 0xD4 << 24;
    QTest::newRow("A-law 0xC5 segment 1 start") << 6 << 0xC5 << 264;
    QTest::newRow("A-law 0x80 segment 5") << 6 << 0x80 << 5504;
    QTest::newRow("A-law 0x00 segment 5 negative") << 6 << 0x00 << -5504;
    QTest::newRow("A-law 0xAA largest") << 6 << 0xAA << 32256;
    QTest::newRow("A-law 0x2A most negative") << 6 << 0x2A << -32256;
    QTest::newRow("mu-law 0xFF zero") << 7 << 0xFF << 0;
    // Mu-law has two codes for zero. The negative one is expected to come out as -1, so the two
    // remain distinct after decoding.
    QTest::newRow("mu-law 0x7F negative zero gives -1") << 7 << 0x7F << -1;
    QTest::newRow("mu-law 0x00 most negative") << 7 << 0x00 << -32124;
    QTest::newRow("mu-law 0x80 largest") << 7 << 0x80 << 32124;
    QTest::newRow("mu-law 0xFE segment 0 step") << 7 << 0xFE << 8;
    QTest::newRow("mu-law 0x7E segment 0 step negative") << 7 << 0x7E << -8;
    QTest::newRow("mu-law 0xF0 segment 0 top") << 7 << 0xF0 << 120;
    // Mu-law codes are stored inverted. 0xEF becomes 0x10, segment 1 with step 0, which gives 132
    // * 2 - 132 = 132.
    QTest::newRow("mu-law 0xEF segment 1 start") << 7 << 0xEF << 132;
    QTest::newRow("mu-law 0x6F segment 1 negative") << 7 << 0x6F << -132;
}

void TestVoiceImport::g711()
{
    QFETCH(int, tag);
    QFETCH(int, code);
    QFETCH(int, value);

    const unsigned char c = static_cast<unsigned char>(code);
    // The code is checked through the converter alone first, then through a whole file, so a
    // failure shows whether the conversion or the reading around it is wrong.
    QCOMPARE(int(tag == 6 ? voiceAlawToLinear(c) : voiceUlawToLinear(c)), value);

    WavSpec s;
    s.tag = quint16(tag);
    s.bits = 8;
    s.data = QByteArray(3, char(code));
    const QString path = m_dir.filePath("g711.wav");
    QVERIFY(writeBytes(path, buildWav(s)));
    std::vector<int16_t> out;
    QCOMPARE(loadVoiceSamples(QFile::encodeName(path).constData(), &out), 0);
    QCOMPARE(fromStd(out), Samples(3, qint16(value)));
}

void TestVoiceImport::stereo16kBecomes8kMono()
{
    // Odd frames carry values that must not show up; sums are chosen so that truncation towards
    // zero and rounding down differ.
    const Samples frames = {3,     4,     9999, 9999, -3,     -4,     1, 1, 100, -101, 5, 5,
                            32767, 32767, 0,    0,    -32768, -32768, 7, 7, -1,  0,    2, 2};
    WavSpec s;
    s.channels = 2;
    s.rate = 16000;
    s.data = pcm16(frames);
    const QString path = m_dir.filePath("welcome.wav");
    QVERIFY(writeBytes(path, buildWav(s)));
    std::vector<int16_t> out;
    QCOMPARE(loadVoiceSamples(QFile::encodeName(path).constData(), &out), 0);
    // At 16 kHz every second frame is kept, starting with the first. The pair 3, 4 gives 7 / 2 = 3
    // and -3, -4 gives -3, where rounding down would give -4. Likewise 100, -101 gives 0 and not
    // -1.
    QCOMPARE(fromStd(out), Samples({3, -3, 0, 32767, -32768, 0}));
}

void TestVoiceImport::mixesDownChannels_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<Samples>("input");
    QTest::addColumn<Samples>("expected");

    // 1 + 2 + 4 = 7 gives 2 and -7 gives -2. Three times -32768 is -98304, which only fits a wider
    // sum. The last two samples do not fill a frame of three and are dropped.
    QTest::newRow("three channels, partial frame dropped")
        << 3 << Samples({1, 2, 4, -1, -2, -4, -32768, -32768, -32768, 5, 5})
        << Samples({2, -2, -32768});
    QTest::newRow("stereo extremes") << 2 << Samples({32767, -32768, -32768, -32767, 32767, 32766})
                                     << Samples({0, -32767, 32766});
    QTest::newRow("eight channels of full scale")
        << 8 << Samples(8, -32768) + Samples(8, 32767) << Samples({-32768, 32767});
}

void TestVoiceImport::mixesDownChannels()
{
    QFETCH(int, channels);
    QFETCH(Samples, input);
    QFETCH(Samples, expected);

    WavSpec s;
    s.channels = quint16(channels);
    s.data = pcm16(input);
    const QByteArray file = buildWav(s);
    std::vector<int16_t> out;
    QCOMPARE(voiceDecodeBuffer(reinterpret_cast<const unsigned char *>(file.constData()),
                               size_t(file.size()), SIZE_MAX, &out),
             0);
    QCOMPARE(fromStd(out), expected);
}

// A rate passes when the resampled count equals the frame count divided by the whole-number step.
// 16500 gives 16 / 8 = 2 and 16500 / 8000 = 2, so it passes. 12000 gives 1.5 against 1, which for
// the 96 frames used here is 64 against 96, so it is refused.
void TestVoiceImport::rateRule_data()
{
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("step"); // 0: refused

    QTest::newRow("8000 kept") << 8000u << 1;
    QTest::newRow("16000") << 16000u << 2;
    QTest::newRow("24000") << 24000u << 3;
    QTest::newRow("32000") << 32000u << 4;
    QTest::newRow("48000") << 48000u << 6;
    QTest::newRow("64000") << 64000u << 8;
    QTest::newRow("96000") << 96000u << 12;
    QTest::newRow("16500 counts as 16000") << 16500u << 2;
    QTest::newRow("44100 refused") << 44100u << 0;
    QTest::newRow("22050 refused") << 22050u << 0;
    QTest::newRow("11025 refused") << 11025u << 0;
    QTest::newRow("12000 refused") << 12000u << 0;
    QTest::newRow("7999 refused") << 7999u << 0;
    QTest::newRow("6000 refused") << 6000u << 0;
    QTest::newRow("0 refused") << 0u << 0;
}

void TestVoiceImport::rateRule()
{
    QFETCH(quint32, rate);
    QFETCH(int, step);

    Samples input;
    // The values rise from -400 to 550 without repeating, so picking a wrong sample shows up. 96
    // divides evenly by each step in the table.
    for (int i = 0; i < 96; ++i)
        input.append(qint16(i * 10 - 400));
    WavSpec s;
    s.rate = rate;
    s.data = pcm16(input);
    const QString path = m_dir.filePath("rate.wav");
    QVERIFY(writeBytes(path, buildWav(s)));
    std::vector<int16_t> out;
    const int rc = loadVoiceSamples(QFile::encodeName(path).constData(), &out);
    if (step == 0) {
        QCOMPARE(rc, -1);
        return;
    }
    QCOMPARE(rc, 0);
    Samples expected;
    for (int i = 0; i < input.size() / step; ++i)
        expected.append(input[i * step]);
    QCOMPARE(fromStd(out), expected);
}

void TestVoiceImport::resampleLinear_data()
{
    QTest::addColumn<Samples>("src");
    QTest::addColumn<quint32>("in");
    QTest::addColumn<quint32>("out");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<Samples>("expected");

    QTest::newRow("whole step keeps every third")
        << Samples({1, 2, 3, 4, 5, 6, 7}) << 24u << 8u << 1 << 16 << Samples({1, 4});
    // Output frame i reads position i * 1.5: 0, 1.5, 3 and 4.5. Position 1.5 lies halfway between
    // 30 and 60, hence 45. In the negative row the same position gives -4.5, cut to -4.
    QTest::newRow("step 1.5 interpolates")
        << Samples({0, 30, 60, 90, 120, 150}) << 3u << 2u << 1 << 16 << Samples({0, 45, 90, 135});
    QTest::newRow("negative values truncate towards zero")
        << Samples({0, -3, -6, -9, -12, -15}) << 3u << 2u << 1 << 16 << Samples({0, -4, -9, -13});
    // The positions advance by 2/3. The sixth is 3.33, past the last input frame at 3, so there is
    // nothing to interpolate towards and 300 is repeated.
    QTest::newRow("upsampling holds the last frame") << Samples({0, 100, 200, 300}) << 2u << 3u << 1
                                                     << 16 << Samples({0, 66, 133, 200, 266, 300});
    QTest::newRow("two channels interpolate separately")
        << Samples({0, 100, 10, 90, 20, 80, 30, 70}) << 3u << 2u << 2 << 16
        << Samples({0, 100, 15, 85});
    // Ten samples in two channels are five frames, and five output frames are rounded down to a
    // multiple of the channel count, here 4, leaving eight samples.
    QTest::newRow("frame count rounded down to the channel count")
        << Samples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) << 8u << 8u << 2 << 16
        << Samples({1, 2, 3, 4, 5, 6, 7, 8});
    QTest::newRow("capacity limits the frames")
        << Samples({1, 2, 3, 4, 5, 6}) << 8u << 8u << 1 << 4 << Samples({1, 2, 3, 4});
    QTest::newRow("no frames") << Samples() << 16u << 8u << 1 << 4 << Samples();
}

void TestVoiceImport::resampleLinear()
{
    QFETCH(Samples, src);
    QFETCH(quint32, in);
    QFETCH(quint32, out);
    QFETCH(int, channels);
    QFETCH(int, capacity);
    QFETCH(Samples, expected);

    std::vector<int16_t> dst(size_t(capacity), 12345);
    // An empty QVector may give a null pointer, which resampleLinear refuses with -1. The dummy
    // lets the row without frames test a count of zero instead.
    const int16_t dummy = 0;
    const size_t frames = size_t(src.size() / channels);
    const long long produced = ::resampleLinear(src.isEmpty() ? &dummy : src.constData(), in, out,
                                                frames, unsigned(channels), dst.data(), dst.size());
    // The function answers in frames, so the sample count is divided here and multiplied again for
    // the resize. A negative answer ends the test at this line, before it can reach the resize.
    QCOMPARE(produced, (long long)(expected.size() / channels));
    dst.resize(size_t(produced) * size_t(channels));
    QCOMPARE(fromStd(dst), expected);
}

void TestVoiceImport::resampleLinearRejectsBadArguments()
{
    const int16_t src[4] = {1, 2, 3, 4};
    int16_t dst[4] = {};
    QCOMPARE(::resampleLinear(nullptr, 16, 8, 4, 1, dst, 4), -1LL);
    QCOMPARE(::resampleLinear(src, 16, 8, 4, 1, nullptr, 4), -1LL);
    QCOMPARE(::resampleLinear(src, 0, 8, 4, 1, dst, 4), -1LL);
    QCOMPARE(::resampleLinear(src, 16, 0, 4, 1, dst, 4), -1LL);
    QCOMPARE(::resampleLinear(src, 16, 8, 4, 0, dst, 4), -1LL);
    // Scaling this many frames by the larger rate does not fit in size_t, and the answer must then
    // be SIZE_MAX, not a small wrapped number that would pass for a usable buffer size.
    QCOMPARE(resampleOutputFrames(1, 0xFFFFFFFFu, SIZE_MAX / 2, 1), SIZE_MAX);
}

// The flat stretch ends where the signal starts changing for good. At 8 kHz eight changes settle
// it, and a run of 16 equal neighbours before that throws the changes counted so far away. When
// the data never changes, the whole length is flat.
void TestVoiceImport::leadingFlatLength_data()
{
    QTest::addColumn<Samples>("x");
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty") << Samples() << 8000u << 0;
    QTest::newRow("one sample") << Samples({5}) << 8000u << 0;
    QTest::newRow("digital silence only") << zeros(100) << 8000u << 100;
    QTest::newRow("silence then ramp") << zeros(50) + ramp(1, 20) << 8000u << 50;
    QTest::newRow("ramp from the first sample") << ramp(0, 20) << 8000u << 0;
    QTest::newRow("two equal samples then ramp") << Samples({7, 7}) + ramp(8, 30) << 8000u << 2;
    // The five changes from index 20 on are forgotten during the 20 equal samples. Counting starts
    // again at 20 + 5 + 20 = 45, where eight more changes follow.
    QTest::newRow("16 equal neighbours reset the changes")
        << zeros(20) + ramp(1, 5) + constant(20, 5) + ramp(6, 13) << 8000u << 45;
    // One equal neighbour fewer than the limit, so the count goes on: 5 + 3 = 8 changes are
    // enough, and the answer is where the first of them was, index 20.
    QTest::newRow("15 equal neighbours do not reset")
        << zeros(20) + ramp(1, 5) + constant(15, 5) + ramp(6, 8) << 8000u << 20;
    // Only three changes follow the reset, yet the answer is 41 and not the full length: changes
    // still pending at the end of the data mark the end of the flat part.
    QTest::newRow("16 equal neighbours, too few changes after")
        << zeros(20) + ramp(1, 5) + constant(16, 5) + ramp(6, 8) << 8000u << 41;
    QTest::newRow("few changes then silence to the end") << ramp(1, 5) + zeros(20) << 8000u << 25;
    QTest::newRow("too few changes at the end") << zeros(10) + ramp(1, 3) << 8000u << 10;
    QTest::newRow("8 kHz: eight changes suffice")
        << zeros(20) + ramp(1, 10) + constant(35, 10) + ramp(11, 30) << 8000u << 20;
    // The same samples as the row above. At 16 kHz ten changes no longer suffice and the 35 equal
    // neighbours exceed the doubled limit of 32, so the start moves to 20 + 10 + 35 = 65.
    QTest::newRow("16 kHz: limits double")
        << zeros(20) + ramp(1, 10) + constant(35, 10) + ramp(11, 30) << 16000u << 65;
}

void TestVoiceImport::leadingFlatLength()
{
    QFETCH(Samples, x);
    QFETCH(quint32, rate);
    QFETCH(int, expected);
    QCOMPARE(int(::leadingFlatLength(x.constData(), size_t(x.size()), rate)), expected);
}

// With the arguments voiceStart() passes, a sample is loud from an absolute value of 100, and
// voice needs 20 ms, which is 160 samples at 8 kHz. The expected value is the index where the
// voice begins, or the full length when there is none.
void TestVoiceImport::voiceStart_data()
{
    QTest::addColumn<Samples>("x");
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("expected");

    Samples bursts;
    for (int i = 0; i < 5; ++i)
        bursts += square(100, 1000, 8) + zeros(100);
    Samples click = zeros(50) + Samples({1000}) + zeros(100) + square(300, 1000, 8);

    QTest::newRow("silence") << zeros(500) << 8000u << 500;
    QTest::newRow("500 Hz after silence") << zeros(400) + square(400, 1000, 8) << 8000u << 400;
    QTest::newRow("amplitude 99 is quiet") << square(400, 99, 8) << 8000u << 400;
    QTest::newRow("amplitude 100 is loud") << square(400, 100, 8) << 8000u << 0;
    // Turns the wave into one that alternates between -32768 and 0. The absolute value of -32768
    // does not fit in 16 bits, so a careless negation would make the loudest sample look quiet.
    Samples minimum = square(400, 1000, 8);
    for (qint16 &v : minimum)
        v = v > 0 ? qint16(-32768) : qint16(0);
    QTest::newRow("-32768 is loud") << minimum << 8000u << 0;
    QTest::newRow("bursts shorter than 20 ms") << bursts << 8000u << 1000;
    // One sample short of 160, so there is no voice and the answer is the whole length, 10 + 159.
    QTest::newRow("159 loud samples are too few")
        << zeros(10) + square(159, 1000, 8) << 8000u << 169;
    QTest::newRow("gap of 39 quiet samples bridged")
        << square(100, 1000, 8) + zeros(39) + square(100, 1000, 8) << 8000u << 0;
    // Forty quiet samples, 5 ms, end a run where 39 do not. The first 100 loud samples are then
    // lost as too short, and the voice starts after the gap at 100 + 40 = 140.
    QTest::newRow("gap of 40 quiet samples breaks the run")
        << square(100, 1000, 8) + zeros(40) + square(200, 1000, 8) << 8000u << 140;
    // 81 samples per half period is about 49.4 Hz and 82 is about 48.8 Hz, so the two rows mark
    // the lowest pitch that still counts as voice.
    QTest::newRow("half period of 81 samples is voice") << square(1000, 1000, 81) << 8000u << 0;
    QTest::newRow("half period of 82 samples is too slow")
        << square(1000, 1000, 82) << 8000u << 1000;
    QTest::newRow("constant loud level is not voice") << constant(400, 5000) << 8000u << 400;
    QTest::newRow("isolated click ignored") << click << 8000u << 151;
    QTest::newRow("16 kHz needs 320 samples")
        << zeros(100) + square(319, 1000, 16) << 16000u << 419;
    QTest::newRow("16 kHz voice") << zeros(100) + square(400, 1000, 16) << 16000u << 100;
}

void TestVoiceImport::voiceStart()
{
    QFETCH(Samples, x);
    QFETCH(quint32, rate);
    QFETCH(int, expected);
    QCOMPARE(int(::voiceStart(x.constData(), size_t(x.size()), rate, 100, 20)), expected);
}

void TestVoiceImport::trimSilence_data()
{
    QTest::addColumn<Samples>("x");
    QTest::addColumn<Samples>("kept");

    Samples noise;
    // The values lie between -75 and 74: below the threshold of 100 but constantly changing, so
    // the flat-signal rule alone cannot remove them.
    for (int i = 0; i < 300; ++i)
        noise.append(qint16((i * 37) % 150 - 75));
    const Samples tone = square(400, 1000, 8);

    QTest::newRow("empty") << Samples() << Samples();
    QTest::newRow("silence around a tone") << zeros(300) + tone + zeros(300) << tone;
    QTest::newRow("constant level around a tone")
        << constant(300, 7) + tone + constant(300, -7) << tone;
    QTest::newRow("low noise before, silence after") << noise + tone + zeros(300) << tone;
    QTest::newRow("silence before, low noise after") << zeros(300) + tone + noise << tone;
    // Trimming works from the outside in. The 100 quiet samples in the middle would break a run in
    // voiceStart, yet they must survive because voice follows them.
    QTest::newRow("gap inside the voice kept")
        << zeros(50) + square(200, 1000, 8) + zeros(100) + square(200, 1000, 8) + zeros(50)
        << square(200, 1000, 8) + zeros(100) + square(200, 1000, 8);
    QTest::newRow("no voice") << zeros(100) + square(400, 50, 8) + zeros(100) << Samples();
}

void TestVoiceImport::trimSilence()
{
    QFETCH(Samples, x);
    QFETCH(Samples, kept);

    std::vector<int16_t> buf(x.begin(), x.end());
    size_t count = buf.size();
    // The count goes in as the length and comes out as the number kept, while the return value is
    // the index of the first kept sample. The kept part is read from that index, not from the
    // start of the buffer.
    const size_t first = ::trimSilence(buf.data(), &count, 100, 20, 8000);
    QCOMPARE(int(count), kept.size());
    QVERIFY(first + count <= buf.size());
    QCOMPARE(Samples(buf.begin() + long(first), buf.begin() + long(first + count)), kept);
}

void TestVoiceImport::importTrimsAndWritesHeader()
{
    // Half a second of digital silence on each side of a one-second word.
    const Samples words = [] {
        Samples w = square(8000, 8000, 8);
        // Three values whose bytes are easily confused: a small negative one and both ends of the
        // range. They sit at samples 100 to 102, so their bytes are found 200 after the header,
        // low byte first.
        w[100] = -2;
        w[101] = 32767;
        w[102] = -32768;
        return w;
    }();
    WavSpec s;
    s.data = pcm16(zeros(4000) + words + zeros(4000));
    const QString path = m_dir.filePath("word.wav");
    QVERIFY(writeBytes(path, buildWav(s)));

    size_t kept = 0;
    QCOMPARE(importOutcome(QFile::encodeName(path).constData(), &kept), int(VoiceImportDone));
    QCOMPARE(kept, size_t(8000));
    const QByteArray written = readBytes(path);
    QCOMPARE(written.size(), 44 + 16000);
    QCOMPARE(written.left(44), expectedHeader(8000));
    QCOMPARE(samplesOf(written.mid(44)), words);
    QCOMPARE(written.mid(44 + 200, 6), QByteArray("\xfe\xff\xff\x7f\x00\x80", 6));
    // The shared folder holds files of other tests too, so only names that contain this one are
    // looked at, which finds a leftover temporary file named after the prompt.
    QCOMPARE(entriesBesides(m_dir.path(), "word.wav").filter("word.wav"), QStringList());
}

void TestVoiceImport::importWithoutVoiceWritesEmptyFile_data()
{
    QTest::addColumn<Samples>("x");

    Samples noise;
    // Spreads the samples over -99 to 99, the widest range that stays just under the loudness
    // threshold.
    for (int i = 0; i < 8000; ++i)
        noise.append(qint16((i * 7919) % 199 - 99));
    Samples bursts;
    // Each burst is 150 samples, short of the 160 needed, and the 250 quiet samples after it keep
    // bursts from being joined. That makes 8000 samples, loud in places but without voice.
    for (int i = 0; i < 20; ++i)
        bursts += square(150, 20000, 8) + zeros(250);

    QTest::newRow("low noise below 100") << noise;
    QTest::newRow("loud parts shorter than 20 ms") << bursts;
    QTest::newRow("digital silence") << zeros(8000);
    QTest::newRow("no samples") << Samples();
}

void TestVoiceImport::importWithoutVoiceWritesEmptyFile()
{
    QFETCH(Samples, x);
    WavSpec s;
    s.data = pcm16(x);
    const QString path = m_dir.filePath("quiet.wav");
    QVERIFY(writeBytes(path, buildWav(s)));
    size_t kept = 99;
    // A recording without voice is a successful import that leaves a bare 44-byte header, not a
    // refusal. The count starts at 99 to prove that it is set to 0.
    QCOMPARE(importOutcome(QFile::encodeName(path).constData(), &kept), int(VoiceImportDone));
    QCOMPARE(kept, size_t(0));
    QCOMPARE(readBytes(path), expectedHeader(0));
}

void TestVoiceImport::refusedFileIsUntouched()
{
    WavSpec s;
    s.rate = 44100;
    // Enough frames for the two counts at 44.1 kHz to differ: 801 by the step of 5.5 and 882 by 5.
    s.data = pcm16(square(4410, 1000, 8));
    const QByteArray original = buildWav(s);
    const QString path = m_dir.filePath("cd.wav");
    QVERIFY(writeBytes(path, original));
    size_t kept = 5;
    QCOMPARE(importOutcome(QFile::encodeName(path).constData(), &kept), int(VoiceImportRefused));
    QCOMPARE(kept, size_t(0));
    QVERIFY(!importVoiceFile(QFile::encodeName(path).constData()));
    QCOMPARE(readBytes(path), original);

    QCOMPARE(importOutcome(nullptr), int(VoiceImportRefused));
}

void TestVoiceImport::importToAnotherFileLeavesTheSource()
{
    WavSpec s;
    s.rate = 16000;
    s.channels = 2;
    // The samples are interleaved, so this is 1600 stereo frames with equal channels. They become
    // 800 samples at 8 kHz, 100 ms of tone, well above the 20 ms that voice needs.
    s.data = pcm16(square(3200, 4000, 8));
    const QByteArray original = buildWav(s);
    const QString source = m_dir.filePath("studio.wav");
    QVERIFY(writeBytes(source, original));
    const QByteArray from = QFile::encodeName(source);
    VoiceWaveInfo info;
    QCOMPARE(voiceProbeFile(from.constData(), &info), 0);
    QCOMPARE(info.sampleRate, 16000u);
    QCOMPARE(info.channels, 2u);

    // Created, then replaced; the source is read only.
    QVERIFY(QDir(m_dir.path()).mkdir("script"));
    const QString target = m_dir.filePath("script/studio.wav");
    const QByteArray to = QFile::encodeName(target);
    // The first round creates the target and the second replaces it. The outcome starts as a
    // refusal each time so that a value left unset is noticed.
    for (int round = 0; round < 2; ++round) {
        VoiceImportResult outcome = VoiceImportRefused;
        size_t kept = 0;
        QVERIFY(importVoiceFileTo(from.constData(), to.constData(), &outcome, &kept));
        QCOMPARE(outcome, VoiceImportDone);
        QVERIFY(kept > 0);
        QCOMPARE(readBytes(target).left(44), expectedHeader(quint32(kept)));
        QCOMPARE(readBytes(source), original);
    }

    // A refused source leaves no target behind.
    WavSpec cd;
    cd.rate = 44100;
    cd.data = pcm16(square(441, 1000, 8));
    const QString refused = m_dir.filePath("cd.wav");
    QVERIFY(writeBytes(refused, buildWav(cd)));
    const QString none = m_dir.filePath("script/cd.wav");
    VoiceImportResult outcome = VoiceImportDone;
    QVERIFY(!importVoiceFileTo(QFile::encodeName(refused).constData(),
                               QFile::encodeName(none).constData(), &outcome));
    QCOMPARE(outcome, VoiceImportRefused);
    QVERIFY(!QFile::exists(none));
    // Probing applies the conversion rules and so fails at 44.1 kHz, while reading the header only
    // reports what the file says and succeeds.
    QVERIFY(voiceProbeFile(QFile::encodeName(refused).constData(), &info) != 0);
    // Its header reads all the same: a table of the script's files can say what it is.
    QCOMPARE(voiceReadHeader(QFile::encodeName(refused).constData(), &info), 0);
    QCOMPARE(info.sampleRate, cd.rate);

    // Null arguments are refused without touching anything.
    QVERIFY(!importVoiceFileTo(from.constData(), nullptr, &outcome));
    QCOMPARE(outcome, VoiceImportRefused);
    QVERIFY(!importVoiceFileTo(nullptr, to.constData(), &outcome));
    QCOMPARE(outcome, VoiceImportRefused);
    QCOMPARE(voiceProbeFile(nullptr, &info), -1);
    QCOMPARE(voiceProbeFile(from.constData(), nullptr), -1);
    QCOMPARE(voiceReadHeader(nullptr, &info), -1);
    QCOMPARE(voiceReadHeader(from.constData(), nullptr), -1);
    QCOMPARE(voiceReadHeader(QFile::encodeName(m_dir.filePath("missing.wav")).constData(), &info),
             -1);
    QCOMPARE(voiceProbeFile(QFile::encodeName(m_dir.filePath("missing.wav")).constData(), &info),
             -1);
    QCOMPARE(readBytes(source), original);
}

void TestVoiceImport::openFailuresAreTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("error"); // errno after the import; 0: not examined
    QTest::newRow("missing file") << "missing" << int(VoiceImportOpenFailed) << ENOENT;
    QTest::newRow("folder") << "folder" << int(VoiceImportOpenFailed) << EISDIR;
    // Opening a FIFO for reading would wait for a writer that never comes.
    QTest::newRow("fifo") << "fifo" << int(VoiceImportNotRegular) << 0;
    QTest::newRow("device") << "device" << int(VoiceImportNotRegular) << 0;
}

void TestVoiceImport::openFailuresAreTold()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QFETCH(int, error);
    QTemporaryDir dir;
    QString path = dir.filePath("x.wav");
    if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("x.wav"));
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    } else if (kind == "device") {
        path = "/dev/null";
    }
    const QByteArray cpath = QFile::encodeName(path);
    // Cleared so that an old value cannot satisfy the check below. Nothing that may set errno
    // belongs between the import and that check.
    errno = 0;
    size_t kept = 7;
    QCOMPARE(importOutcome(cpath.constData(), &kept), outcome);
    if (error)
        QCOMPARE(errno, error);
    QCOMPARE(kept, size_t(0));
    std::vector<int16_t> samples{1, 2};
    QCOMPARE(loadVoiceSamples(cpath.constData(), &samples), -1);
    QVERIFY(samples.empty());
    if (kind == "missing")
        QVERIFY(!QFileInfo::exists(path));
}

// A prompt the user made read-only stays as it is, even for root, who may write anything.
void TestVoiceImport::protectedFileIsNotRewritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.wav");
    WavSpec s;
    s.rate = 16000;
    // Silence to trim and a rate to convert, so an import that ignored the protection would
    // certainly change the file.
    s.data = pcm16(zeros(100) + square(800, 1000, 8) + zeros(100));
    const QByteArray original = buildWav(s);
    QVERIFY(writeBytes(path, original));
    const QByteArray cpath = QFile::encodeName(path);
    QVERIFY(::chmod(cpath.constData(), 0444) == 0);
    errno = 0;
    // Replacing a file by renaming another over it needs write permission on the folder only, and
    // root passes ordinary permission checks, so neither would stop the rewrite. The import has to
    // respect the mode itself and report EACCES.
    QCOMPARE(importOutcome(cpath.constData()), int(VoiceImportWriteFailed));
    QCOMPARE(errno, EACCES);
    QCOMPARE(readBytes(path), original);
    struct stat st;
    QVERIFY(::stat(cpath.constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0444);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"kept.wav"});
}

// A prompt with a second name is rewritten in place: both names show the converted prompt.
void TestVoiceImport::hardLinkedFileIsRewrittenInPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    const QString other = dir.filePath("b.wav");
    WavSpec s;
    s.data = pcm16(zeros(100) + square(400, 1000, 8) + zeros(100));
    QVERIFY(writeBytes(path, buildWav(s)));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    struct stat before;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);

    QCOMPARE(importOutcome(QFile::encodeName(path).constData()), int(VoiceImportDone));
    const QByteArray converted = expectedHeader(400) + pcm16(square(400, 1000, 8));
    QCOMPARE(readBytes(path), converted);
    QCOMPARE(readBytes(other), converted);
    struct stat after;
    QVERIFY(::stat(QFile::encodeName(other).constData(), &after) == 0);
    // Renaming a new file over a.wav would give it a new inode and leave b.wav with the old
    // content. The same inode and a link count of 2 show that the bytes were written into the
    // existing file.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(2));
}

void TestVoiceImport::writeKeepsModeAndLinks()
{
    QTemporaryDir dir;
    const QString real = dir.filePath("prompt.wav");
    const QString link = dir.filePath("link.wav");
    WavSpec s;
    s.data = pcm16(zeros(100) + square(400, 1000, 8) + zeros(100));
    QVERIFY(writeBytes(real, buildWav(s)));
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
    QVERIFY(QFile::link(real, link));

    // Imported through the symbolic link: the link must still be a link afterwards, and the file
    // it points to must have the new content with its mode 0640 unchanged.
    QVERIFY(importVoiceFile(QFile::encodeName(link).constData()));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(real), expectedHeader(400) + pcm16(square(400, 1000, 8)));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(real).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);

    const QString fresh = dir.filePath("fresh.wav");
    const int16_t one[2] = {1, -1};
    QCOMPARE(writeWaveFile(QFile::encodeName(fresh).constData(), one, 2), 0);
    QCOMPARE(readBytes(fresh), expectedHeader(2) + QByteArray("\x01\x00\xff\xff", 4));
    QVERIFY(::stat(QFile::encodeName(fresh).constData(), &st) == 0);
    // The process mask can only be read by setting it, so it is set to 0 and put back at once. A
    // new file should get 0666 less that mask, like one created in the ordinary way.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(int(st.st_mode & 0777), int(0666 & ~mask));
}

void TestVoiceImport::writeIntoMissingFolderFails()
{
    const int16_t one[1] = {1};
    const QByteArray path = QFile::encodeName(m_dir.filePath("no/such/folder/x.wav"));
    QCOMPARE(writeWaveFile(path.constData(), one, 1), -1);
    QCOMPARE(writeWaveFile(nullptr, one, 1), -1);
    QCOMPARE(writeWaveFile("", one, 1), -1);
    // Missing samples with a count above zero must be noticed before the file is created, which
    // the next check confirms.
    QCOMPARE(writeWaveFile(QFile::encodeName(m_dir.filePath("y.wav")).constData(), nullptr, 1), -1);
    QVERIFY(!QFileInfo::exists(m_dir.filePath("y.wav")));
}

// The rewrite is cut short by a file-size limit in a child process (root ignores permission
// bits, but not RLIMIT_FSIZE): the prompt must stay as it was and no temporary file may remain.
void TestVoiceImport::failedWriteLeavesOriginal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.wav");
    WavSpec s;
    s.rate = 16000;
    s.data = pcm16(zeros(1000) + square(32000, 3000, 16) + zeros(1000));
    const QByteArray original = buildWav(s);
    QVERIFY(writeBytes(path, original));
    const QByteArray cpath = QFile::encodeName(path);

    // The first pass checks the reported outcome, the second the plain answer when no outcome is
    // asked for. Both start from the same file, since the first must not have altered it.
    for (int pass = 0; pass < 2; ++pass) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Going over the limit raises SIGXFSZ, which by default kills the process. With the
            // signal ignored the write fails with an error instead, and that is the path under
            // test.
            signal(SIGXFSZ, SIG_IGN);
            // The converted file would be 44 + 16000 * 2 = 32044 bytes, so the write cannot finish
            // within 4096.
            struct rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            // _exit ends the child on the spot: it never returns into the test runner, does not
            // remove the temporary folder the parent still uses, and does not write out buffered
            // output copied by fork.
            if (pass == 0)
                _exit(importOutcome(cpath.constData()) == VoiceImportWriteFailed ? 0 : 1);
            // A failed rewrite is no import: the list editor must not take the file's name.
            _exit(importVoiceFile(cpath.constData()) ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // The exit status has a meaning only if the child ended normally, so this comes before
        // WEXITSTATUS.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readBytes(path), original);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"long.wav"});
    }

    // Without the limit the same file converts.
    size_t kept = 0;
    QCOMPARE(importOutcome(cpath.constData(), &kept), int(VoiceImportDone));
    QCOMPARE(kept, size_t(16000));
}

void TestVoiceImport::soxFiles_data()
{
    QTest::addColumn<QStringList>("format");
    QTest::addColumn<int>("count"); // -1: refused

    // One second of a 440 Hz tone with a quarter second of silence on each side.
    QTest::newRow("16 kHz stereo 16-bit")
        << QStringList{"-r", "16000", "-c", "2", "-b", "16"} << 8000;
    QTest::newRow("48 kHz mono 16-bit")
        << QStringList{"-r", "48000", "-c", "1", "-b", "16"} << 8000;
    QTest::newRow("8 kHz mu-law") << QStringList{"-r", "8000", "-e", "u-law"} << 8000;
    QTest::newRow("8 kHz A-law") << QStringList{"-r", "8000", "-e", "a-law"} << 8000;
    QTest::newRow("8 kHz 3 channels (extensible)")
        << QStringList{"-r", "8000", "-c", "3", "-b", "16"} << 8000;
    QTest::newRow("44.1 kHz refused") << QStringList{"-r", "44100", "-b", "16"} << -1;
    QTest::newRow("6 kHz refused") << QStringList{"-r", "6000", "-b", "16"} << -1;
    QTest::newRow("24-bit refused") << QStringList{"-r", "8000", "-b", "24"} << -1;
    QTest::newRow("8-bit unsigned refused") << QStringList{"-r", "8000", "-b", "8"} << -1;
}

void TestVoiceImport::soxFiles()
{
    QFETCH(QStringList, format);
    QFETCH(int, count);

    const QString sox = QStandardPaths::findExecutable("sox");
    if (sox.isEmpty())
        QSKIP("sox is not installed");
    const QString path = m_dir.filePath("sox.wav");
    // Removes the file of the previous row, so that a sox run that writes nothing cannot pass off
    // the old file as its result.
    QFile::remove(path);
    QProcess p;
    // The format options stand before the output path and so describe the output. With -n there is
    // no input file, and the effects after the path make the tone and its silence.
    p.start(sox, QStringList{"-n"} + format
                     + QStringList{path, "synth", "1", "sine", "440", "pad", "0.25", "0.25"});
    // Blocks until sox ends, without needing an event loop, and gives up after ten seconds.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray original = readBytes(path);

    size_t kept = 0;
    const int rc = importOutcome(QFile::encodeName(path).constData(), &kept);
    if (count < 0) {
        QCOMPARE(rc, int(VoiceImportRefused));
        QCOMPARE(readBytes(path), original);
        return;
    }
    QCOMPARE(rc, int(VoiceImportDone));
    // The tone's first and last few samples sit below the threshold, so a handful go.
    QVERIFY2(std::abs(int(kept) - count) <= 8, qPrintable(QString::number(kept)));
    const QByteArray written = readBytes(path);
    QCOMPARE(written.left(44), expectedHeader(quint32(kept)));
    QCOMPARE(written.size(), 44 + int(kept) * 2);
}

// Provides a main without an application object. The .moc file has to be included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestVoiceImport)
#include "tst_voiceimport.moc"
