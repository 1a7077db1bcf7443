/*
 * Checks that a JSON parser gives one result whether it gets a text as a block or through a
 * callback that hands out a few bytes at a time. Data functions supply texts; a helper parses each
 * both ways with standard output redirected to a file and reduces each parse to a comparable
 * record. The block parse is the reference, so no expected trees are written down. Other tests
 * make the callback fail part way, or look at its counters afterwards to see how far it was read.
 */
#include "model/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include <unistd.h>

// The reader fed in pieces (jv_parse_source) against the reader over the whole text
// (jv_parse_n_at): the same tree, the same failure, the same error offset and the same report
// of an unclosed object, wherever the pieces are cut.
class TestJsonPieces : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its data function by name, the slot's name plus "_data", so the
    // two must be renamed together.
    void suite_data();
    void suite();
    void tricky_data();
    void tricky();
    void mutations();
    void failingSource_data();
    void failingSource();
    void readsSourceToItsEnd();
    void nullSource();
};

// The small sizes cut inside escapes, literals and multibyte characters; the large ones let many
// tokens arrive in one piece.
static const int kPieceSizes[] = {1, 2, 3, 7, 64, 4096};

namespace {

// Gives the text in pieces of at most `piece` bytes, failing after `failAfter` bytes when that
// is not negative.
struct PieceSource
{
    QByteArray text;
    int piece = 1;
    // Counted in bytes from the start of the text; 0 fails on the first call, and a negative value
    // never fails.
    qint64 failAfter = -1;
    qint64 at = 0;
    int calls = 0;
    // Stays 0 as long as the reader stops asking once it has been given 0 or -1.
    int callsAfterEnd = 0;
    bool ended = false;
};

// Returns the number of bytes copied, 0 at the end of the text and -1 on failure. The position is
// kept in the source, so one PieceSource serves one read.
int64_t nextPiece(void *context, char *buffer, size_t capacity)
{
    auto *s = static_cast<PieceSource *>(context);
    ++s->calls;
    if (s->ended)
        ++s->callsAfterEnd;
    // Tested before the end of the text, so a failure point equal to the text's length gives -1
    // and not 0.
    if (s->failAfter >= 0 && s->at >= s->failAfter) {
        s->ended = true;
        return -1;
    }
    qint64 n = qMin<qint64>(qint64(capacity), s->piece);
    n = qMin(n, qint64(s->text.size()) - s->at);
    // Shortens the last piece so that exactly failAfter bytes are delivered. With failAfter 11 and
    // pieces of 7, the calls give 7, then 4, then -1.
    if (s->failAfter >= 0)
        n = qMin(n, s->failAfter - s->at);
    if (n <= 0) {
        s->ended = true;
        return 0;
    }
    std::memcpy(buffer, s->text.constData() + s->at, size_t(n));
    s->at += n;
    return n;
}

// What one read gave: the compact text of the tree (empty on failure), the error offset and
// what the reader printed on standard output.
struct Outcome
{
    bool read = false;
    QByteArray tree;
    // Stays comparable because a successful read is recorded with 0.
    quint64 offset = 0;
    QByteArray printed;
};

// Runs read with standard output caught in a temporary file.
template <typename F> QByteArray catchStdout(F read)
{
    QTemporaryFile out;
    if (!out.open())
        return "cannot catch standard output";
    // Text already buffered must go to the real output first, or it would land in the file and be
    // taken for the reader's.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(out.handle(), STDOUT_FILENO);
    read();
    // Must come before the descriptor is restored, or what the reader printed would still be in
    // the buffer and would miss the file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    // This runs thousands of times in one test run, so a descriptor left open each time would
    // exhaust the process's limit.
    close(saved);
    // The duplicated descriptor shares its file position with the temporary file, so after the
    // writes it stands at the end.
    out.seek(0);
    return out.readAll();
}

// Takes ownership of the tree and frees it. The text is copied into the outcome before it is
// released.
Outcome finish(JsonValue *v, quint64 offset, const QByteArray &printed)
{
    Outcome o;
    o.read = v != nullptr;
    o.offset = offset;
    o.printed = printed;
    if (v) {
        char *t = jv_serialize(v);
        // A tree that cannot be written gets a marker of its own, so it differs from the empty
        // text of a failed read.
        o.tree = t ? QByteArray(t) : QByteArray("unwritable");
        jv_free_text(t);
        jv_free(v);
    }
    return o;
}

Outcome whole(const QByteArray &text)
{
    JsonValue *v = nullptr;
    uint64_t offset = 0;
    const QByteArray printed =
        catchStdout([&] { v = jv_parse_n_at(text.constData(), uint64_t(text.size()), &offset); });
    // The offset only counts for a failed read; on success it is set to 0 so that a leftover value
    // cannot make two outcomes differ.
    return finish(v, v ? 0 : offset, printed);
}

// Passing a source lets the caller read its counters afterwards. Only its text and piece size are
// overwritten; position, failure point and counters stay as given, so it should be a fresh one.
Outcome inPieces(const QByteArray &text, int piece, PieceSource *source = nullptr)
{
    PieceSource own;
    PieceSource &s = source ? *source : own;
    s.text = text;
    s.piece = piece;
    JsonValue *v = nullptr;
    uint64_t offset = 0;
    const QByteArray printed =
        catchStdout([&] { v = jv_parse_source(&nextPiece, &s, uint64_t(text.size()), &offset); });
    return finish(v, v ? 0 : offset, printed);
}

// A failing QVERIFY2 leaves only this helper, not the test that called it, so callers make it
// their last step.
void compareOutcomes(const QByteArray &text)
{
    const Outcome w = whole(text);
    for (int piece : kPieceSizes) {
        const Outcome p = inPieces(text, piece);
        const QByteArray where = "pieces of " + QByteArray::number(piece);
        QVERIFY2(p.read == w.read, where.constData());
        QVERIFY2(p.tree == w.tree, where.constData());
        QVERIFY2(p.offset == w.offset, where.constData());
        QVERIFY2(p.printed == w.printed, where.constData());
    }
}

QString suiteDir()
{
    // The macro has to expand to a string literal, since it is joined to the rest of the path at
    // compile time.
    return QStringLiteral(TALVANE_TESTDATA_DIR "/json-test-suite/test_parsing");
}

} // namespace

void TestJsonPieces::suite_data()
{
    QTest::addColumn<QString>("file");
    if (!QDir(suiteDir()).exists())
        QSKIP("the shared JSON test suite is not beside this checkout");
    for (const QString &f : QDir(suiteDir()).entryList(QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(f)) << f;
}

void TestJsonPieces::suite()
{
    QFETCH(QString, file);
    QFile f(suiteDir() + "/" + file);
    // Opened without text mode, so line endings and invalid bytes reach the parser unchanged.
    QVERIFY(f.open(QIODevice::ReadOnly));
    compareOutcomes(f.readAll());
}

// A member name long enough to cross every piece size in use, and a string of plain bytes
// longer than the reader's own pieces.
static QByteArray longText(int n, const QByteArray &unit)
{
    // Adds whole units, so the result can be longer than n: 200000 with the 11-byte "plain text "
    // gives 200002. The unit must not be empty, or the loop would not end.
    QByteArray t;
    while (t.size() < n)
        t += unit;
    return t;
}

void TestJsonPieces::tricky_data()
{
    // A row holds only the input, because the expected outcome comes from the whole-text read. A
    // new case needs nothing more.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("escapes") << QByteArray(
        R"({"a\"b":"x\\y\/z\b\f\n\r\t","c":"\u0041\u00e9\u4e2d"})");
    QTest::newRow("surrogate pair") << QByteArray(R"(["\ud83d\ude00", "a\uD834\uDD1Eb"])");
    QTest::newRow("high surrogate alone") << QByteArray(R"(["\ud83d"])");
    QTest::newRow("high surrogate, then another escape") << QByteArray(R"(["\ud83d\n"])");
    QTest::newRow("high surrogate, low out of range") << QByteArray(R"(["\ud83d\u0041"])");
    QTest::newRow("low surrogate alone") << QByteArray(R"(["\ude00"])");
    QTest::newRow("bad hex digit") << QByteArray(R"(["\u12G4"])");
    QTest::newRow("escape at the end") << QByteArray(R"(["abc\)");
    QTest::newRow("unknown escape") << QByteArray(R"(["\x41"])");
    QTest::newRow("escaped zero cuts the text") << QByteArray(R"({"k\u0000tail":"v\u0000w"})");
    QTest::newRow("control byte in a string") << QByteArray("[\"a\tb\"]");
    QTest::newRow("UTF-8 multibyte") << QByteArray("{\"流程\":\"中文 \xF0\x9F\x98\x80 é\"}");
    QTest::newRow("invalid UTF-8 kept") << QByteArray("[\"\xFF\xFE\x80\"]");
    QTest::newRow("numbers") << QByteArray("[0,-0,1.5,-2.25e-3,1E+21,12345678901234567890,1.]");
    QTest::newRow("exponent without digits") << QByteArray("[1e]");
    QTest::newRow("exponent sign without digits") << QByteArray("[1e+]");
    QTest::newRow("root number") << QByteArray("123.5e2");
    QTest::newRow("root number, blanks after") << QByteArray("  -42  ");
    QTest::newRow("hexadecimal") << QByteArray("[0x1F]");
    QTest::newRow("hexadecimal with a point") << QByteArray("[0x.8]");
    QTest::newRow("negative hexadecimal") << QByteArray("[-0x1]");
    QTest::newRow("leading zero") << QByteArray("[012]");
    QTest::newRow("lone minus") << QByteArray("[-]");
    QTest::newRow("overflow") << QByteArray("[1e999]");
    QTest::newRow("int64 forms") << QByteArray(
        "[L12,L-9,L0x1F,L017,L 5,L+3,L,L99999999999999999999]");
    QTest::newRow("int64 at the end") << QByteArray("L123");
    QTest::newRow("int64 hexadecimal prefix at the end") << QByteArray("L0x");
    QTest::newRow("literals") << QByteArray("[true,false,null]");
    QTest::newRow("literal cut short") << QByteArray("[tru");
    QTest::newRow("literal misspelt") << QByteArray("[trve]");
    QTest::newRow("root literal") << QByteArray("false");
    QTest::newRow("blanks everywhere")
        << QByteArray(" \t\r\n{ \"a\" \n:\t[ 1 , 2 ,\v3 ] ,\f\"b\"   :   {   }   }   ");
    QTest::newRow("long run of blanks")
        << QByteArray("[" + QByteArray(300, ' ') + "1" + QByteArray(77, ' ') + "]");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"a\":1}");
    QTest::newRow("byte order mark alone") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("part of a byte order mark") << QByteArray("\xEF\xBB");
    // Texts holding a zero byte are given with their length, since QByteArray would otherwise stop
    // at the first zero.
    QTest::newRow("zero byte after the root") << QByteArray("{\"a\":1}\0{{", 10);
    QTest::newRow("zero byte inside") << QByteArray("{\"a\":\0 1}", 9);
    QTest::newRow("zero byte inside a string") << QByteArray("[\"ab\0cd\"]", 9);
    // The literal is split so that the zero and the digits 34 are not read as the single octal
    // escape \034.
    QTest::newRow("zero byte in a number") << QByteArray("[12\0"
                                                         "34]",
                                                         8);
    QTest::newRow("zero byte first") << QByteArray("\0{}", 3);
    QTest::newRow("garbage after the root") << QByteArray("{}garbage");
    QTest::newRow("trailing commas") << QByteArray("{\"a\":[1,],}");
    QTest::newRow("two commas") << QByteArray("[1,,2]");
    QTest::newRow("empty containers") << QByteArray("[{},[],{ },[ ]]");
    QTest::newRow("empty text") << QByteArray("");
    QTest::newRow("only blanks") << QByteArray("   ");
    QTest::newRow("duplicate name") << QByteArray("{\"a\":1,\"b\":{\"c\":2},\"a\":3}");
    // Builds the names k0 to k39, each followed by a comma, then repeats k7 with the value 0.
    QTest::newRow("duplicate name among many") << QByteArray("{" + [] {
        QByteArray m;
        for (int i = 0; i < 40; ++i)
            m += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
        return m;
    }() + "\"k7\":0}");
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}");
    QTest::newRow("name not a string") << QByteArray("{a:1}");
    QTest::newRow("unclosed object printed") << QByteArray("{\"a\":1,\"b\":[2] \"c\":3}");
    QTest::newRow("unclosed nested object printed") << QByteArray("[{\"x\":{\"y\":\"z\" ]");
    QTest::newRow("object cut short") << QByteArray("{\"a\":1");
    QTest::newRow("array cut short") << QByteArray("[1,2");
    QTest::newRow("string cut short") << QByteArray("[\"abc");
    QTest::newRow("deep nesting") << QByteArray(2000, '[') + QByteArray(2000, ']');
    QTest::newRow("nesting past the limit") << QByteArray(2100, '[') + QByteArray(2100, ']');
    // The opening unit is 5 bytes, so 1500 * 5 bytes make 1500 objects, matched by the 1500
    // closing braces.
    QTest::newRow("deep objects") << longText(1500 * 5, "{\"a\":") + "1" + QByteArray(1500, '}');
    QTest::newRow("long name and string")
        << "{\"" + longText(5000, "name") + "\":\"" + longText(200000, "plain text ") + "\"}";
    // The unit is 21 bytes, and both 64 and 4096 leave a remainder of 1 when divided by 21.
    // Successive full pieces therefore end one byte further into the unit, until each place in the
    // escapes has been cut.
    QTest::newRow("long string with escapes")
        << "[\"" + longText(150000, "a\\n\\u4e2d\\ud83d\\ude00") + "\"]";
    QTest::newRow("long number") << "[" + longText(100000, "1234567890") + ".5]";
    // Each unit ends in a comma; the final 0 gives the last one a value to stand before.
    QTest::newRow("long document") << "[" + longText(300000, "{\"k\":[1,true,\"s\"]},") + "0]";
}

void TestJsonPieces::tricky()
{
    QFETCH(QByteArray, text);
    compareOutcomes(text);
}

// Small random edits of a document give texts that fail in every way; each must read (or fail)
// alike in pieces.
void TestJsonPieces::mutations()
{
    const QByteArray base =
        R"({"flow":{"Start":{"type":"start","x":-12.5e1,"subflow":{"A":{"r":[1,)"
        R"(L7,"\u4e2d\ud83d\ude00"]}}},"A":{"t":true,"f":false,"n":null}},)"
        R"("lock":false, "list":[ {}, [], "a\"b\\c" ]})";
    // Mostly bytes that mean something to the grammar, plus single bytes of multibyte sequences,
    // so that one edit often changes how the text parses.
    const char alphabet[] = "{}[]\",:\\u0123456789.eE+-Ltrufalsn \t\n\xEF\xBB\xBF\xC3\xA9";
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so 15 higher bits are used.
        // The product wraps at 32 bits, which is well defined for unsigned values.
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 1500; ++round) {
        QByteArray text = base;
        const int edits = 1 + int(next() % 3);
        for (int e = 0; e < edits; ++e) {
            // Taken from the current size, as earlier edits may have changed it. At most three
            // edits cannot empty the base text, so the divisor is never zero.
            const int at = int(next() % quint32(text.size()));
            // The 1 subtracted leaves out the literal's terminating zero.
            const char c = alphabet[next() % (sizeof alphabet - 1)];
            switch (next() % 3) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, c);
                break;
            default:
                text.remove(at, 1);
                break;
            }
        }
        // Compared here and not through compareOutcomes, so that the message shows the mutated
        // text and the first difference ends the test.
        const Outcome w = whole(text);
        for (int piece : {1, 3, 7}) {
            const Outcome p = inPieces(text, piece);
            if (p.read != w.read || p.tree != w.tree || p.offset != w.offset
                || p.printed != w.printed)
                QFAIL(("differs in pieces of " + QByteArray::number(piece) + ": " + text)
                          .constData());
        }
    }
}

void TestJsonPieces::failingSource_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("failAfter");
    QTest::newRow("at once") << QByteArray("{\"a\":1}") << 0;
    QTest::newRow("inside a string") << QByteArray("{\"abc\":1}") << 3;
    QTest::newRow("inside a number at the root") << QByteArray("12345") << 3;
    // The value takes exactly 11 bytes, so the tree is complete and the failure comes while only
    // blanks remain.
    QTest::newRow("after the root value") << QByteArray("{\"a\":[1,2]}   ") << 11;
    QTest::newRow("after a zero byte") << QByteArray("{}\0tail", 7) << 4;
    QTest::newRow("before the close of an unclosed object")
        << QByteArray("{\"a\":1 \"b\":2}") << 10;
    QTest::newRow("inside a long document")
        << "[" + longText(200000, "{\"k\":[1,true,\"s\"]},") + "0]" << 150000;
}

// A source that fails part way fails the read: no tree, however much of it was read, no error
// offset, and no report of an unclosed object.
void TestJsonPieces::failingSource()
{
    QFETCH(QByteArray, text);
    QFETCH(int, failAfter);
    for (int piece : kPieceSizes) {
        PieceSource s;
        s.failAfter = failAfter;
        s.text = text;
        s.piece = piece;
        JsonValue *v = nullptr;
        // An arbitrary value that must survive the call, showing that the reader did not write an
        // offset.
        uint64_t offset = 777;
        const QByteArray printed = catchStdout(
            [&] { v = jv_parse_source(&nextPiece, &s, uint64_t(text.size()), &offset); });
        QVERIFY(!v);
        jv_free(v);
        QCOMPARE(offset, uint64_t(777));
        QCOMPARE(printed, QByteArray());
        QCOMPARE(s.callsAfterEnd, 0);
    }
    // The same text from a source that does not fail reads as a whole (here: succeeds or prints).
    PieceSource ok;
    const Outcome w = whole(text);
    const Outcome p = inPieces(text, 3, &ok);
    QCOMPARE(p.tree, w.tree);
    QCOMPARE(p.printed, w.printed);
}

// What follows the root value or a zero byte is still read, so a source that fails there fails
// the read; and the source is not asked again once it has ended.
void TestJsonPieces::readsSourceToItsEnd()
{
    // Three ways for parsing to be over early: a complete value, a zero byte, and a syntax error
    // at the missing colon. The long tails make it visible if reading stops there.
    const QByteArray texts[] = {QByteArray("{\"a\":1}") + QByteArray(100000, ' '),
                                QByteArray("[1]\0", 4) + QByteArray(5000, 'x'),
                                QByteArray("{\"a\" 1}") + QByteArray(3000, 'y')};
    for (const QByteArray &text : texts) {
        for (int piece : kPieceSizes) {
            PieceSource s;
            inPieces(text, piece, &s);
            QCOMPARE(s.at, qint64(text.size()));
            // Delivering the last byte does not set this; it takes one more call, the one that
            // returns 0. The reader must therefore ask until it is told of the end.
            QVERIFY(s.ended);
            QCOMPARE(s.callsAfterEnd, 0);
        }
    }
}

// Without a callback the read must fail and leave the caller's offset as it was.
void TestJsonPieces::nullSource()
{
    uint64_t offset = 5;
    QVERIFY(!jv_parse_source(nullptr, nullptr, 0, &offset));
    QCOMPARE(offset, uint64_t(5));
}

// No application object is created, as these tests need no event loop. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestJsonPieces)
#include "tst_jsonpieces.moc"
