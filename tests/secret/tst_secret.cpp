// Protection of the access key with the master key kept in a file (the Secret Service path has
// its own test, run inside a private session bus).

#include "productnames.h"
#include "secret/secret.h"
#include "stallingbus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Seals and opens texts with the key file backend, and checks what happens when the text, the
// master key or the session bus is not as it should be. Qt Test calls init() before each test and
// each data row, so each starts with an empty temporary folder, the key file backend and a key
// path in that folder. Backend, key path and service choice are set through free functions and
// outlast a single call, so a test that needs another key moves the path, and the bus test resets
// the service choice before and after itself.
class TestSecret : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void keyFileIsPrivate();
    void defaultKeyFileFollowsSettingsFolder();
    void otherMasterKeyFailsCleanly();
    void damagedTextFails_data();
    void damagedTextFails();
    void missingMasterKeyIsNotCreatedByReading();
    void damagedKeyFileIsNeverReplaced();
    void storeState_data();
    void storeState();
    void newStoreSetsDamagedFileAside();
    void newStoreOnlyForDamagedStore();
    void serviceThatFailsIsGivenUpOnce_data();
    void serviceThatFailsIsGivenUpOnce();

private:
    // Owns the folder of the running test; init() replaces it, which deletes the previous folder
    // with its keys.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Gives an absolute path below the temporary folder and creates nothing. The folder "keys"
    // does not exist at first, so sealing has to make it, while tests that put their own file
    // there call mkpath first.
    std::string keyPath(const char *name = "keys/master") const
    {
        return QDir(m_dir->path()).filePath(name).toStdString();
    }
};

void TestSecret::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set again for each row because serviceThatFailsIsGivenUpOnce() leaves another backend
    // chosen.
    setSecretBackend(SecretBackend::KeyFile);
    setSecretKeyFilePath(keyPath());
}

void TestSecret::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("letters") << QByteArray("secret123");
    QTest::newRow("url-hostile") << QByteArray("a&b#c d%41");
    QTest::newRow("utf8") << QByteArray("\xe5\xaf\x86\xe9\x92\xa5");
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // only "a".
    QTest::newRow("binary-with-zero") << QByteArray("a\0b", 3);
    QTest::newRow("empty") << QByteArray();
}

void TestSecret::roundTrip()
{
    QFETCH(QByteArray, plain);
    // Built from pointer and size so that a zero byte inside the text survives; from the pointer
    // alone, the three bytes of "binary-with-zero" would shrink to one.
    const std::string p(plain.constData(), static_cast<size_t>(plain.size()));
    const std::string a = protectSecret(p);
    const std::string b = protectSecret(p);
    QVERIFY(isProtectedSecret(a));
    QVERIFY(a.compare(0, 3, "v1:") == 0);
    QVERIFY(a != b); // a fresh nonce every time
    // An empty string is found at position 0 of any text, so the search for leaked plain text only
    // makes sense for a non-empty one.
    if (!p.empty())
        QVERIFY(a.find(p) == std::string::npos);
    // Starts with other content to show that opening replaces the output instead of appending to
    // it, which matters most for the empty row.
    std::string out = "junk";
    QCOMPARE(unprotectSecret(a, &out), 0);
    QVERIFY(out == p);
    QCOMPARE(unprotectSecret(b, &out), 0);
    QVERIFY(out == p);
}

// The key file and its folder are created by the first protectSecret(), so that call has to come
// before the checks of size and permissions.
void TestSecret::keyFileIsPrivate()
{
    QVERIFY(!protectSecret("k").empty());
    struct stat st
    {
    };
    QCOMPARE(stat(keyPath().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries; what is left must be read and
    // write for the owner alone.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(int(st.st_size), 32);
    QCOMPARE(stat(keyPath("keys").c_str(), &st), 0);
    // Only the bits of group and others are compared, so the owner's own bits on the folder may be
    // anything.
    QCOMPARE(int(st.st_mode & 077), 0);
    // Only the key file is left behind: no temporary files.
    QCOMPARE(QDir(m_dir->filePath("keys")).entryList(QDir::Files).size(), 1);
}

void TestSecret::defaultKeyFileFollowsSettingsFolder()
{
    // An empty path selects the default place, which is derived from XDG_CONFIG_HOME; the variable
    // is redirected to the temporary folder before anything is sealed, so the key does not land in
    // the user's real settings.
    setSecretKeyFilePath(std::string());
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir->path().toUtf8());
    const QString expected = m_dir->path() + '/' + productText().settingsStem + ".masterkey";
    QCOMPARE(QString::fromStdString(secretKeyFilePath()), expected);
    QVERIFY(!protectSecret("k").empty());
    QVERIFY(QFile::exists(expected));
    qputenv("XDG_CONFIG_HOME", old);
}

void TestSecret::otherMasterKeyFailsCleanly()
{
    const std::string sealed = protectSecret("the key");
    QVERIFY(!sealed.empty());
    setSecretKeyFilePath(keyPath("other/master")); // another user or machine
    // Sealing creates a second master key at the new path. Without it the next call would fail for
    // want of a key, the case of missingMasterKeyIsNotCreatedByReading(), and not because the key
    // is a different one.
    QVERIFY(!protectSecret("x").empty());
    std::string out = "junk";
    QCOMPARE(unprotectSecret(sealed, &out), -1);
    // A failed opening empties the output, so a caller that overlooks the result does not go on
    // with old content.
    QVERIFY(out.empty());
}

void TestSecret::damagedTextFails_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain-legacy-key") << QByteArray("abc123");
    QTest::newRow("prefix-only") << QByteArray("v1:");
    QTest::newRow("not-base64") << QByteArray("v1:@@@@");
    // Four Base64 characters carry just three bytes.
    QTest::newRow("too-short-for-nonce-and-tag") << QByteArray("v1:AAAA");
    QTest::newRow("other-version")
        << QByteArray("v2:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==");
    // "flip" and "truncate" are markers, not texts to open: damagedTextFails() replaces them with
    // a damaged copy of a freshly sealed text, which cannot exist yet when the rows are built.
    QTest::newRow("flipped-byte") << QByteArray("flip");
    QTest::newRow("truncated") << QByteArray("truncate");
}

void TestSecret::damagedTextFails()
{
    QFETCH(QByteArray, text);
    std::string t = text.toStdString();
    const std::string good = protectSecret("payload");
    if (t == "flip") {
        t = good;
        // Index 10 lies behind the three characters of "v1:", so the damage hits the encoded data
        // and not the prefix. Choosing between two letters makes sure that the character really
        // changes, even if it was an 'A' already.
        t[10] = t[10] == 'A' ? 'B' : 'A';
    } else if (t == "truncate") {
        // Four characters are one whole Base64 group, so the length keeps its remainder modulo
        // four and the loss is not given away by a broken group.
        t = good.substr(0, good.size() - 4);
    }
    std::string out = "junk";
    QCOMPARE(unprotectSecret(t, &out), -1);
    QVERIFY(out.empty());
    // A good text with no place for the result is reported as a failure too.
    QCOMPARE(unprotectSecret(good, nullptr), -1);
}

// Opening must not make a master key: a new one could not open the text anyway, and it would make
// an empty store look ready.
void TestSecret::missingMasterKeyIsNotCreatedByReading()
{
    const std::string sealed = protectSecret("x");
    setSecretKeyFilePath(keyPath("fresh/master"));
    std::string out;
    QCOMPARE(unprotectSecret(sealed, &out), -1);
    QVERIFY(!QFile::exists(QString::fromStdString(keyPath("fresh/master"))));
}

void TestSecret::damagedKeyFileIsNeverReplaced()
{
    // QFile::open() does not create missing folders, so the folder is made first.
    QVERIFY(QDir(m_dir->path()).mkpath("keys"));
    QFile f(QString::fromStdString(keyPath()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    // The file holds 5 bytes where a key has 32. Sealing gives an empty text and leaves the
    // content as it is, since overwriting it would end any chance of rescuing the old key.
    QVERIFY(protectSecret("x").empty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("short"));
}

void TestSecret::storeState_data()
{
    QTest::addColumn<QString>("damage"); // what is put at the key file's place
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing-yet") << "none" << int(SecretStoreState::Empty);
    QTest::newRow("good-key") << "good" << int(SecretStoreState::Ready);
    QTest::newRow("too-short") << "short" << int(SecretStoreState::Damaged);
    // The long file has 33 bytes, one more than a key, so a reader that simply takes the first 32
    // would miss it.
    QTest::newRow("too-long") << "long" << int(SecretStoreState::Damaged);
    QTest::newRow("empty-file") << "empty" << int(SecretStoreState::Damaged);
    QTest::newRow("folder-in-its-place") << "folder" << int(SecretStoreState::Damaged);
    // The link leads to a good key of the right size, and still counts as damaged because the key
    // file itself must not be a link.
    QTest::newRow("link-to-a-key") << "link" << int(SecretStoreState::Damaged);
}

void TestSecret::storeState()
{
    QFETCH(QString, damage);
    QFETCH(int, expected);
    const QString path = QString::fromStdString(keyPath());
    QVERIFY(QDir(m_dir->path()).mkpath("keys"));
    if (damage == "good") {
        QVERIFY(!protectSecret("x").empty());
    } else if (damage == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (damage == "link") {
        // The real key is made under another name by moving the path there for one call; the path
        // then goes back, so the state is asked for the link.
        setSecretKeyFilePath(keyPath("keys/real"));
        QVERIFY(!protectSecret("x").empty());
        setSecretKeyFilePath(keyPath());
        QVERIFY(QFile::link(QString::fromStdString(keyPath("keys/real")), path));
    } else if (damage != "none") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(damage == "short"  ? QByteArray("short")
                : damage == "long" ? QByteArray(33, 'k')
                                   : QByteArray());
    }
    QCOMPARE(int(secretStoreState()), expected);
    // Asking creates nothing.
    QCOMPARE(QFileInfo::exists(path), damage != "none");
}

void TestSecret::newStoreSetsDamagedFileAside()
{
    const std::string before = protectSecret("old key");
    QVERIFY(!before.empty());
    const QString path = QString::fromStdString(keyPath());
    // Two rounds in the same folder: the first damaged file takes the name ".damaged", so the
    // second has to move on to ".damaged.1" and must not overwrite it. In the second round the
    // file being spoilt is the good key that the first round created.
    for (const char *suffix : {".damaged", ".damaged.1"}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("bad");
        f.close();
        QCOMPARE(secretStoreState(), SecretStoreState::Damaged);
        std::string aside;
        QCOMPARE(startNewSecretStore(&aside), 0);
        QCOMPARE(QString::fromStdString(aside), path + suffix);
        QFile kept(path + suffix);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("bad"));
        QCOMPARE(secretStoreState(), SecretStoreState::Ready);
        // Qt's permission flags use one hex digit per class, with group and others in the lowest
        // two, so 0x0077 covers both and must come out empty.
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
        std::string out;
        QCOMPARE(unprotectSecret(protectSecret("new key"), &out), 0);
        QCOMPARE(out, std::string("new key"));
        // What the lost key protected stays unreadable.
        QCOMPARE(unprotectSecret(before, &out), -1);
    }
}

// A new store is refused both when there is no key and when the key is good. In both cases the
// output stays as the caller set it, and the text sealed before still opens.
void TestSecret::newStoreOnlyForDamagedStore()
{
    const QString path = QString::fromStdString(keyPath());
    std::string aside = "untouched";
    QCOMPARE(startNewSecretStore(&aside), -1); // nothing there yet
    QVERIFY(!QFileInfo::exists(path));
    const std::string sealed = protectSecret("x");
    QCOMPARE(startNewSecretStore(&aside), -1); // a good key is never replaced
    QCOMPARE(aside, std::string("untouched"));
    QVERIFY(!QFileInfo::exists(path + ".damaged"));
    std::string out;
    QCOMPARE(unprotectSecret(sealed, &out), 0);
}

void TestSecret::serviceThatFailsIsGivenUpOnce_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("sealed");  // protectSecret gave a text
    QTest::addColumn<bool>("givenUp"); // the service is not asked again in this run
    QTest::addColumn<int>("asked");    // connections to the bus over two rounds; -1: at least one
    QTest::newRow("automatic: the key file, said once, the service asked once")
        << int(SecretBackend::Automatic) << true << true << 1;
    // A backend that requires the service keeps failing without it. (How often it reaches the
    // bus is GDBus's affair: a failed connection may still be at hand for the next call.)
    QTest::newRow("service: fails every time")
        << int(SecretBackend::Service) << false << false << -1;
    QTest::newRow("key file: the bus is never asked")
        << int(SecretBackend::KeyFile) << true << false << 0;
}

void TestSecret::serviceThatFailsIsGivenUpOnce()
{
    QFETCH(int, backend);
    QFETCH(bool, sealed);
    QFETCH(bool, givenUp);
    QFETCH(int, asked);
    // The bus has to listen before its address goes into the environment, as the first sealing may
    // connect at once.
    StallingBus bus(m_dir->filePath("bus"), 50);
    QVERIFY(bus.listening());
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    resetSecretServiceChoice();
    setSecretBackend(SecretBackend(backend));
    // Before the first attempt both Automatic and Service may ask the service; only the key file
    // backend rules it out.
    QCOMPARE(secretServiceMayBeAsked(), backend != int(SecretBackend::KeyFile));

    std::vector<std::string> texts;
    for (int round = 0; round < 2; ++round) {
        const std::string text = protectSecret("k" + std::to_string(round));
        QCOMPARE(!text.empty(), sealed);
        texts.push_back(text);
        // Said once, at the first failure.
        QCOMPARE(takeSecretFallbackNotice(), givenUp && round == 0);
    }
    std::string out;
    // Runs only where texts were sealed. Both rounds must open, the one during which the service
    // was given up and the one after it.
    for (size_t i = 0; sealed && i < texts.size(); ++i) {
        QCOMPARE(unprotectSecret(texts[i], &out), 0);
        QCOMPARE(out, "k" + std::to_string(i));
    }
    if (givenUp)
        QCOMPARE(secretStoreState(), SecretStoreState::Ready);
    // The results are read before resetSecretServiceChoice() and compared after the environment is
    // restored, because a failing QCOMPARE leaves the function at once and would skip the
    // restoring.
    const int connections = bus.connections();
    const bool gaveUp = secretServiceGivenUp();
    const bool mayAsk = secretServiceMayBeAsked();

    // qgetenv() gives a null array for an unset variable, so unset and empty can be told apart and
    // each is put back as it was.
    if (savedBus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    resetSecretServiceChoice();
    QCOMPARE(gaveUp, givenUp);
    // After the two rounds only Service may still ask: Automatic has given up, and KeyFile never
    // could.
    QCOMPARE(mayAsk, backend == int(SecretBackend::Service));
    // The key file exists exactly where sealing worked: Automatic fell back to it, while Service
    // failed without writing one.
    QCOMPARE(QFile::exists(QString::fromStdString(keyPath())), sealed);
    if (asked < 0)
        QVERIFY(connections >= 1);
    else
        QCOMPARE(connections, asked);
}

QTEST_APPLESS_MAIN(TestSecret)
#include "tst_secret.moc"
