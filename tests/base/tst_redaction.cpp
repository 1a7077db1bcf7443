// The access key kept out of the texts shown: as typed, in the escaped forms a server may echo,
// and never a partial or doubled replacement.

#include "base/redaction.h"
#include "base/serverops.h"

#include <QTest>

// Keys are tried in fixed texts, in texts that break off early, and in a URL built by the real
// upload code, so the replacement is also held to the escaping that requests use.
class TestRedaction : public QObject
{
    Q_OBJECT

private slots:
    void redacts_data();
    void redacts();
    void redactsCutText_data();
    void redactsCutText();
    void echoedRequestPathHidesKey_data();
    void echoedRequestPathHidesKey();
};

void TestRedaction::redacts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("expected");
    QTest::newRow("echoed-path")
        << "code:404\n result:not found: /upload?type=flow&key=S3cr3tK3y&name=ab&number=1"
        << "S3cr3tK3y"
        << "code:404\n result:not found: /upload?type=flow&key=***&name=ab&number=1";
    QTest::newRow("every-occurrence") << "S3cr3t and S3cr3t"
                                      << "S3cr3t"
                                      << "*** and ***";
    // The escaped form of the key turns @ into %40, the space into %20 and # into %23 but leaves
    // the slash alone; the whole run must become one ***.
    QTest::newRow("escaped-form") << "key=p%40ss%20w/rd%231&name=x"
                                  << "p@ss w/rd#1"
                                  << "key=***&name=x";
    QTest::newRow("escaped-form-lower-case-hex") << "key=a%3db%26c"
                                                 << "a=b&c"
                                                 << "key=***";
    // Form encoding writes a space as +, so this spelling has to be matched besides %20.
    QTest::newRow("plus-for-space") << "key=two+words&"
                                    << "two words"
                                    << "key=***&";
    QTest::newRow("decoded-by-the-server") << "no flow for key two words"
                                           << "two words"
                                           << "no flow for key ***";
    // A key that itself looks escaped has three spellings: as typed, with its % escaped to %25,
    // and with %41 decoded to A. Each must be found.
    QTest::newRow("kept-escape-and-its-decoded-form") << "sent a%41b, escaped a%2541b, decoded aAb"
                                                      << "a%41b"
                                                      << "sent ***, escaped ***, decoded ***";
    QTest::newRow("utf8-key-escaped-and-plain")
        << QString::fromUtf8("key=%E5%AF%86%E9%92%A5 \xe5\xaf\x86\xe9\x92\xa5")
        << QString::fromUtf8("\xe5\xaf\x86\xe9\x92\xa5") << "key=*** ***";
    // Read as a regular expression, a.b*c would also match aXbbc; the key has to be taken
    // literally.
    QTest::newRow("pattern-characters-match-only-themselves") << "aXbbc a.b*c"
                                                              << "a.b*c"
                                                              << "aXbbc ***";
    // The replacement contains the key here. A second pass over the result would find ** inside
    // *** and give x****y.
    QTest::newRow("star-in-key-not-replaced-twice") << "x**y"
                                                    << "**"
                                                    << "x***y";
    // The typed key 100% is the beginning of its escaped form 100%25. Replacing the short form
    // first would leave ***25, so the longer match has to win.
    QTest::newRow("key-holding-a-percent-replaced-whole") << "key=100%25&n"
                                                          << "100%"
                                                          << "key=***&n";
    QTest::newRow("absent-key-leaves-text") << "code:500\n result:bad key"
                                            << "S3cr3t"
                                            << "code:500\n result:bad key";
    // An empty string occurs at every position of a text, so an empty key must count as nothing to
    // hide.
    QTest::newRow("empty-key-leaves-text")
        << "code:500\n result:x" << QString() << "code:500\n result:x";
    QTest::newRow("empty-text") << QString() << "S3cr3t" << QString();
}

void TestRedaction::redacts()
{
    QFETCH(QString, text);
    QFETCH(QString, secret);
    QFETCH(QString, expected);
    QCOMPARE(redactSecret(text, secret), expected);
}

// Each row gives one text and two results, since the same ending is kept in a complete text and
// hidden in a cut one.
void TestRedaction::redactsCutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("whole"); // the text redacted as a whole text
    QTest::addColumn<QString>("cut");   // the text redacted as a cut one
    // The text ends with the first six of the key's nine characters. Only the cut reading takes
    // them for a key that broke off.
    QTest::newRow("cut-inside-typed-key") << "not found: /upload?key=S3cr3t"
                                          << "S3cr3tK3y"
                                          << "not found: /upload?key=S3cr3t"
                                          << "not found: /upload?key=***";
    // One matching character at the end is enough, so a cut text may lose a last letter that only
    // happens to begin the key.
    QTest::newRow("cut-after-first-character") << "key=S"
                                               << "S3cr3tK3y"
                                               << "key=S"
                                               << "key=***";
    // The end falls inside the escape %20, after its first digit, so beginnings must be compared
    // character by character and not by whole escapes.
    QTest::newRow("cut-inside-escaped-form-lower-case") << "key=p%40ss%2"
                                                        << "p@ss w/rd#1"
                                                        << "key=p%40ss%2"
                                                        << "key=***";
    // a%25 begins a%2541b, the form in which the key's own % is escaped; the complete form earlier
    // in the text is replaced either way.
    QTest::newRow("cut-inside-escape-of-every-percent") << "a%2541b and a%25"
                                                        << "a%41b"
                                                        << "*** and a%25"
                                                        << "*** and ***";
    QTest::newRow("cut-inside-utf8-character")
        << QString::fromUtf8("key=å¯é") << QString::fromUtf8("å¯é¥")
        << QString::fromUtf8("key=å¯é") << "key=***";
    // Replacing a complete key does not end the work: the S3 after it is still checked as a
    // beginning.
    QTest::newRow("whole-key-then-its-beginning") << "S3cr3t S3"
                                                  << "S3cr3t"
                                                  << "*** S3"
                                                  << "*** ***";
    // 3cr3t is the key's end, not its beginning. A cut loses what follows, so the remainder must
    // start with the key's first character.
    QTest::newRow("end-that-is-no-beginning-stays") << "flow-7 3cr3t"
                                                    << "S3cr3t"
                                                    << "flow-7 3cr3t"
                                                    << "flow-7 3cr3t";
    // Upper and lower case are interchangeable in the hex digits of escapes, not in the key's own
    // letters.
    QTest::newRow("typed-key-is-case-sensitive") << "key=s3CR"
                                                 << "S3cr3t"
                                                 << "key=s3CR"
                                                 << "key=s3CR";
}

// A reply cut off at its area's end may stop inside the key: what arrived of it is hidden too.
void TestRedaction::redactsCutText()
{
    QFETCH(QString, text);
    QFETCH(QString, secret);
    QFETCH(QString, whole);
    QFETCH(QString, cut);
    // Without a third argument the text counts as complete, so the guess about its last characters
    // is made only on request.
    QCOMPARE(redactSecret(text, secret), whole);
    QCOMPARE(redactSecret(text, secret, TextEnd::Cut), cut);
}

void TestRedaction::echoedRequestPathHidesKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("letters-and-digits") << "S3cr3tK3y";
    // These characters separate parts of a URL, stand for a space or start an escape, and %g is no
    // valid escape.
    QTest::newRow("url-hostile") << "a&b#c=d e+f%g";
    QTest::newRow("chinese") << QString::fromUtf8("\xe5\xaf\x86\xe9\x92\xa5-1");
}

namespace {
// text with the hexadecimal digits of its %XX escapes in lower case, as some servers write them.
QString lowerCaseEscapes(QString text)
{
    // The bound keeps both digit positions inside the text: %3D at the very end is still changed
    // to %3d, while a % with fewer than two characters after it ends the loop.
    for (int i = text.indexOf('%'); i >= 0 && i + 2 < text.size(); i = text.indexOf('%', i + 1)) {
        text[i + 1] = text[i + 1].toLower();
        text[i + 2] = text[i + 2].toLower();
    }
    return text;
}
} // namespace

// The URL the upload sends, echoed back with the key in every form a server may give it.
void TestRedaction::echoedRequestPathHidesKey()
{
    QFETCH(QString, key);
    const QString url = QString::fromLatin1(uploadUrl("127.0.0.1:1", key, "7", "{}"));
    const QString sent = QString::fromLatin1(urlEscaped(key));
    // The key appears three times: escaped within the URL, as typed, and escaped with lower-case
    // digits. For a key of letters and digits the three are the same string.
    const QString text = "not found: " + url + " (key " + key + ", " + lowerCaseEscapes(sent) + ")";
    const QString shown = redactSecret(text, key);
    QVERIFY2(!shown.contains(key), qPrintable(shown));
    QVERIFY2(!shown.contains(sent), qPrintable(shown));
    QVERIFY2(!shown.contains(lowerCaseEscapes(sent)), qPrintable(shown));
    // The neighbouring parameters must survive, so the replacement covers exactly the key's value.
    QVERIFY(shown.contains("&key=***&name="));
    // One *** for each of the three places: fewer would mean a form was missed, more that one was
    // replaced in pieces or twice.
    QCOMPARE(shown.count("***"), 3);
}

QTEST_APPLESS_MAIN(TestRedaction)
#include "tst_redaction.moc"
