// The vx_ utilities: the growable buffer, URL escaping and the report hook.

#include "net/vx_buffer.h"
#include "net/vx_debug.h"
#include "net/vx_url.h"

#include <QTest>

#include <climits>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Holds the arguments of the last reported call; count tells how many reports came since cleanup()
// last reset the record.
struct Report
{
    std::string file, function, text;
    int line = 0;
    int level = 0;
    int count = 0;
};
Report g_report;

// Copies the three strings into g_report, so a test can compare them after the reporting call has
// returned, however long the pointers stay valid.
void recordingHook(const char *file, const char *function, int line, int level, const char *text)
{
    g_report.file = file;
    g_report.function = function;
    g_report.line = line;
    g_report.level = level;
    g_report.text = text;
    ++g_report.count;
}

// Set only after fork(), in the child's own copy of the memory, so it stays false in the parent.
bool g_inChild = false;

} // namespace

// The forked child ends through exit() with the parent's objects still alive; that is not a
// leak, so the leak checker of sanitizer builds stays out of the child (and only there).
extern "C" int __lsan_is_turned_off()
{
    return g_inChild ? 1 : 0;
}

namespace {

// Runs body in a child process with standard error on a pipe; returns what it wrote and stores
// its exit status.
std::string inChild(void (*body)(), int *status)
{
    int fds[2];
    // Leaves *status untouched when no pipe can be made; the callers start it at -1 for that
    // reason to be visible.
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        // Must come before body(), which may end the process itself and so start the leak
        // checker's exit work.
        g_inChild = true;
        // Descriptor 2 is standard error, so whatever body writes there goes into the pipe.
        dup2(fds[1], 2);
        close(fds[0]);
        body();
        // Reached only when body returns. _exit() skips the exit handlers and static destructors
        // inherited from the parent, and status 0 tells a normal return from an exit inside body.
        _exit(0);
    }
    // The parent has to drop its own write end first: read() reports the end of the data only when
    // no write end is open, so the loop below would otherwise block forever.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reads to the end before waiting for the child. The other order could hang, since a child
    // that fills the pipe stops until someone reads it.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, status, 0);
    return out;
}

} // namespace

class TestVxUtil : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, so neither a hook nor a
    // recorded report carries over. The two defaultHook tests install no hook of their own and
    // depend on this reset.
    void cleanup()
    {
        vx_set_debug_hook(nullptr);
        g_report = Report();
    }
    void bufferStaysInInitialStorageUntilFull();
    void bufferGrowsByStep_data();
    void bufferGrowsByStep();
    void bufferCstrAndResize();
    void bufferRefusesImpossibleGrowth();
    void bufferNullArguments();
    void escape_data();
    void escape();
    void escapeRange();
    void escapeNullArguments();
    void debugFormatsThroughHook_data();
    void debugFormatsThroughHook();
    void defaultHookWritesReport();
    void defaultHookEndsProcessWithFailureOnFatalReport();
};

void TestVxUtil::bufferStaysInInitialStorageUntilFull()
{
    char initial[8];
    vx_buffer buf;
    vx_buffer_init(&buf, initial, sizeof initial, 0);
    // Seven bytes leave one of the eight free, so the data still fits the caller's area.
    QVERIFY(vx_buffer_append(&buf, "abcdefg", 7));
    QVERIFY(buf.data == initial);
    QVERIFY(vx_buffer_append(&buf, "h", 1)); // 8 bytes need capacity above 8
    QVERIFY(buf.data != initial);
    QCOMPARE(QByteArray(buf.data, buf.length), QByteArray("abcdefgh"));
    QCOMPARE(QByteArray(initial, 7), QByteArray("abcdefg")); // the caller's area is left alone
    vx_buffer_free(&buf);
    // Freeing returns the buffer to its state after init: the caller's area, length 0 and the
    // area's own capacity of 8.
    QVERIFY(buf.data == initial);
    QCOMPARE(buf.length, 0);
    QCOMPARE(buf.capacity, 8u);
}

void TestVxUtil::bufferGrowsByStep_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<unsigned>("need");
    QTest::addColumn<unsigned>("expectedCapacity");
    // Step 0 selects a step of 1024, added to the 4 bytes already there: 1028.
    QTest::newRow("default-step-1024") << 0 << 10u << 1024u + 4u;
    // One step is enough here: 4 + 16 = 20, which is above 10.
    QTest::newRow("step-16") << 16 << 10u << 20u;
    // One step gives only 20, so the capacity becomes the need plus one: 100 + 1 = 101.
    QTest::newRow("need-beyond-step") << 16 << 100u << 101u;
    // 3 is already below the capacity of 4, so nothing grows.
    QTest::newRow("need-below-capacity-is-free") << 16 << 3u << 4u;
}

void TestVxUtil::bufferGrowsByStep()
{
    QFETCH(int, step);
    QFETCH(unsigned, need);
    QFETCH(unsigned, expectedCapacity);
    char initial[4];
    vx_buffer buf;
    vx_buffer_init(&buf, initial, sizeof initial, step);
    QVERIFY(vx_buffer_reserve(&buf, need));
    QCOMPARE(buf.capacity, expectedCapacity);
    QVERIFY(buf.capacity > need);
    vx_buffer_free(&buf);
}

void TestVxUtil::bufferCstrAndResize()
{
    vx_buffer buf;
    // No initial area: the first cstr call has to obtain storage before it can return an empty
    // string.
    vx_buffer_init(&buf, nullptr, 0, 4);
    int len = -1;
    char *s = vx_buffer_cstr(&buf, &len);
    QVERIFY(s);
    QCOMPARE(len, 0);
    QCOMPARE(s[0], '\0');
    QVERIFY(vx_buffer_append(&buf, "1234", 4));
    QCOMPARE(QByteArray(vx_buffer_cstr(&buf, &len)), QByteArray("1234"));
    QCOMPARE(len, 4);
    // Shrinking keeps the first two bytes; the next cstr call must put its terminator over the old
    // "3" to give "12".
    QVERIFY(vx_buffer_resize(&buf, 2));
    QCOMPARE(QByteArray(vx_buffer_cstr(&buf, nullptr)), QByteArray("12"));
    QVERIFY(vx_buffer_resize(&buf, 3000));
    QCOMPARE(buf.length, 3000);
    // Strictly above the length, which leaves room for the terminator.
    QVERIFY(buf.capacity > 3000u);
    vx_buffer_free(&buf);
    QVERIFY(!buf.data);
}

void TestVxUtil::bufferRefusesImpossibleGrowth()
{
    vx_set_debug_hook(recordingHook);
    char initial[4] = {'a', 'b', 'c', 'd'};
    vx_buffer buf;
    vx_buffer_init(&buf, initial, sizeof initial, 0);
    QVERIFY(vx_buffer_append(&buf, "ab", 2));
    // The capacity must exceed the need, and no unsigned value exceeds UINT_MAX, so this can only
    // be refused.
    QVERIFY(!vx_buffer_reserve(&buf, UINT_MAX));
    QCOMPARE(g_report.count, 1);
    // File, function, line and text of the report are compared with fixed literals; a change to
    // any of them in the buffer code has to be repeated here.
    QCOMPARE(QString::fromStdString(g_report.file), QStringLiteral("..\\base\\vx_buffer"));
    QCOMPARE(QString::fromStdString(g_report.function), QStringLiteral("vx_buffer_reserve"));
    QCOMPARE(g_report.line, 31);
    QCOMPARE(g_report.level, 1);
    QCOMPARE(QString::fromStdString(g_report.text), QStringLiteral("realloc:4294967295"));
    // Appending past the int length is refused before anything is allocated.
    QVERIFY(!vx_buffer_append(&buf, "x", UINT_MAX));
    // Both refusals leave the buffer as it was: still in the caller's area, still holding "ab".
    QVERIFY(buf.data == initial);
    QCOMPARE(buf.length, 2);
    vx_buffer_free(&buf);
}

void TestVxUtil::bufferNullArguments()
{
    vx_buffer buf;
    vx_buffer_init(&buf, nullptr, 0, 0);
    QVERIFY(!vx_buffer_reserve(nullptr, 1));
    QVERIFY(!vx_buffer_resize(nullptr, 1));
    QVERIFY(!vx_buffer_append(nullptr, "a", 1));
    QVERIFY(!vx_buffer_append(&buf, nullptr, 1));
    // A null source is accepted when the length is 0, because nothing is read from it.
    QVERIFY(vx_buffer_append(&buf, nullptr, 0));
    QVERIFY(!vx_buffer_cstr(nullptr, nullptr));
    // These calls have no result to check; the test passes if they return.
    vx_buffer_init(nullptr, nullptr, 0, 0);
    vx_buffer_free(nullptr);
    vx_buffer_free(&buf);
}

void TestVxUtil::escape_data()
{
    // Capacity counts the terminator, and output stops at the first item that does not fit whole.
    QTest::addColumn<QByteArray>("src");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("everyPercent");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("space") << QByteArray("a b") << 64 << false << QByteArray("a%20b");
    QTest::newRow("utf8-bytes-each-escaped")
        << QByteArray("\xe6\xb5\x81") << 64 << false << QByteArray("%E6%B5%81");
    QTest::newRow("kept-punctuation")
        << QByteArray("/,.-_~!*()'") << 64 << false << QByteArray("/,.-_~!*()'");
    QTest::newRow("reserved-characters")
        << QByteArray("#%&+:;<=>?@[\\]^`{|}\"") << 128 << false
        << QByteArray("%23%25%26%2B%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%22");
    QTest::newRow("control-and-del")
        << QByteArray("\r\n\t\x7f") << 64 << false << QByteArray("%0D%0A%09%7F");
    QTest::newRow("existing-escape-kept")
        << QByteArray("%41b") << 64 << false << QByteArray("%41b");
    // Only upper-case hex digits mark an existing escape, so this "%" becomes "%25" and the "2f"
    // follows unchanged.
    QTest::newRow("lower-case-escape-not-recognised")
        << QByteArray("%2f") << 64 << false << QByteArray("%252f");
    QTest::newRow("lone-percent") << QByteArray("50%") << 64 << false << QByteArray("50%25");
    QTest::newRow("percent-one-digit") << QByteArray("%4") << 64 << false << QByteArray("%254");
    QTest::newRow("every-percent") << QByteArray("%41") << 64 << true << QByteArray("%2541");
    QTest::newRow("six-letters-into-4") << QByteArray("abcdef") << 4 << false << QByteArray("abc");
    // The first space takes three bytes and the terminator the fourth; the second space ends the
    // output.
    QTest::newRow("spaces-into-4") << QByteArray("  a") << 4 << false << QByteArray("%20");
    // After "ab" two bytes remain besides the terminator, too few for "%20". The "c" would fit but
    // is not written, since nothing after the stop is taken.
    QTest::newRow("escape-not-split") << QByteArray("ab c") << 5 << false << QByteArray("ab");
    QTest::newRow("kept-escape-not-split") << QByteArray("ab%41") << 5 << false << QByteArray("ab");
    QTest::newRow("capacity-one") << QByteArray("abc") << 1 << false << QByteArray("");
    QTest::newRow("empty") << QByteArray("") << 8 << false << QByteArray("");
}

void TestVxUtil::escape()
{
    QFETCH(QByteArray, src);
    QFETCH(int, capacity);
    QFETCH(bool, everyPercent);
    QFETCH(QByteArray, expected);
    // One byte more than the capacity passed on; the last "#" is a guard that shows a write past
    // the end.
    std::string dst(static_cast<size_t>(capacity) + 1, '#');
    unsigned n = vx_url_escape(src.constData(), nullptr, &dst[0], static_cast<unsigned>(capacity),
                               everyPercent ? 1 : 0);
    QCOMPARE(QByteArray(dst.c_str()), expected);
    // The returned length leaves out the terminator.
    QCOMPARE(n, static_cast<unsigned>(expected.size()));
    QCOMPARE(dst[static_cast<size_t>(capacity)], '#');
    // The string variant takes no everyPercent argument, so rows that set it are skipped. It
    // returns null exactly when nothing was written, as with capacity 1 or an empty source.
    if (!everyPercent) {
        char *r = vx_url_escape_str(src.constData(), &dst[0], static_cast<unsigned>(capacity));
        QCOMPARE(r == nullptr, expected.isEmpty());
    }
}

void TestVxUtil::escapeRange()
{
    // The range ends the source even without a zero byte, and a "%" whose digits lie beyond the
    // range is escaped.
    const char src[] = {'a', ' ', '%', '4', '1', 'z'};
    char dst[32];
    // The range stops after "4", so the "%" has one digit left: 1 + 3 + 3 + 1 = 8 bytes.
    QCOMPARE(vx_url_escape(src, src + 4, dst, sizeof dst, 0), 8u);
    QCOMPARE(QByteArray(dst), QByteArray("a%20%254"));
    // Now "%41" lies wholly inside the range and is kept: again 1 + 3 + 3 + 1 = 8, which is why
    // the text is compared too.
    QCOMPARE(vx_url_escape(src, src + 6, dst, sizeof dst, 0), 8u);
    QCOMPARE(QByteArray(dst), QByteArray("a%20%41z"));
    const char withZero[] = {'a', '\0', 'b'};
    // A zero byte ends the source before the end of the range, so only "a" is counted.
    QCOMPARE(vx_url_escape(withZero, withZero + 3, dst, sizeof dst, 0), 1u);
}

void TestVxUtil::escapeNullArguments()
{
    char dst[4] = {'x', 'x', 'x', 'x'};
    QCOMPARE(vx_url_escape(nullptr, nullptr, dst, sizeof dst, 0), 0u);
    // A null source leaves the destination untouched, without even a terminator.
    QCOMPARE(dst[0], 'x');
    QCOMPARE(vx_url_escape("a", nullptr, nullptr, 4, 0), 0u);
    QCOMPARE(vx_url_escape("a", nullptr, dst, 0, 0), 0u);
    QCOMPARE(dst[0], 'x');
    QVERIFY(!vx_url_escape_str(nullptr, dst, sizeof dst));
}

void TestVxUtil::debugFormatsThroughHook_data()
{
    QTest::addColumn<int>("repeat");
    QTest::addColumn<int>("expectedLength");
    QTest::newRow("short") << 10 << 10;
    QTest::newRow("beyond-stack-area") << 5000 << 5000;
    // 131071 characters arrive whole; one more and only 4095 are delivered, as the next row
    // expects.
    QTest::newRow("largest-full-text") << 131071 << 131071;
    QTest::newRow("too-long-is-cut") << 131072 << 4095;
}

void TestVxUtil::debugFormatsThroughHook()
{
    QFETCH(int, repeat);
    QFETCH(int, expectedLength);
    vx_set_debug_hook(recordingHook);
    std::string text(static_cast<size_t>(repeat), 'r');
    vx_debug("f.cpp", "fn", 7, 0, "%s", text.c_str());
    QCOMPARE(g_report.count, 1);
    QCOMPARE(static_cast<int>(g_report.text.size()), expectedLength);
    QCOMPARE(g_report.line, 7);
    QCOMPARE(g_report.level, 0);
    QCOMPARE(QString::fromStdString(g_report.function), QStringLiteral("fn"));

    // A text that formats to nothing is replaced by this fixed message, so the hook does not
    // receive an empty string.
    vx_debug("f.cpp", "fn", 8, 0, "%s", "");
    QCOMPARE(QString::fromStdString(g_report.text),
             QStringLiteral("vx_vdebug vsnprintf return < 0"));
    vx_debug("f.cpp", "fn", 9, 2, "code %d of %s", 42, "x");
    QCOMPARE(QString::fromStdString(g_report.text), QStringLiteral("code 42 of x"));
    QCOMPARE(g_report.level, 2);
}

void TestVxUtil::defaultHookWritesReport()
{
    int status = -1;
    // A lambda without captures converts to the plain function pointer that inChild() takes.
    std::string out = inChild([] { vx_debug("file.c", "func", 12, 0, "value=%d", 5); }, &status);
    QCOMPARE(QString::fromStdString(out), QStringLiteral("func file.c:12 value=5\n"));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // level 0 goes on
}

void TestVxUtil::defaultHookEndsProcessWithFailureOnFatalReport()
{
    int status = -1;
    std::string out = inChild(
        [] {
            // Has to precede the report, because the fatal report does not return; 0 keeps the
            // test from pausing.
            vx_set_fatal_pause_ms(0);
            vx_debug("file.c", "func", 3, 1, "fatal");
            // Would appear in the captured output if the fatal report returned, so the exact
            // comparison below also proves that the process ended inside it.
            std::fputs("still running\n", stderr);
        },
        &status);
    QCOMPARE(QString::fromStdString(out), QStringLiteral("func file.c:3 fatal\n"));
    QVERIFY(WIFEXITED(status));
    // Differs from the 0 that inChild() gives when body returns.
    QCOMPARE(WEXITSTATUS(status), 1);
}

// Runs without an application object. The moc output is included below because the Q_OBJECT class
// is defined in a source file, not in a header.
QTEST_APPLESS_MAIN(TestVxUtil)
#include "tst_vxutil.moc"
