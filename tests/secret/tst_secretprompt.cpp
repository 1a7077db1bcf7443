// The first master key when the desktop's keyring cannot take it: gnome-keyring on a private
// session bus without any keyring yet, so storing asks for a new keyring's password through a
// prompt that cannot open here, as when the user cancels it (started by the CTest command
// around this test).

#include "secret/secret.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSecretPrompt : public QObject
{
    Q_OBJECT

private slots:
    void refusedFirstStoreFallsBackToTheKeyFile();
};

void TestSecretPrompt::refusedFirstStoreFallsBackToTheKeyFile()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QFAIL("needs a session bus: run through the registered CTest command");
    QTemporaryDir dir;
    const QString keyFile = QDir(dir.path()).filePath("master");
    setSecretKeyFilePath(keyFile.toStdString());
    setSecretBackend(SecretBackend::Automatic);
    resetSecretServiceChoice();
    // The service answers, and holds no master key yet.
    QCOMPARE(secretStoreState(), SecretStoreState::Empty);
    QVERIFY(!secretServiceGivenUp());

    const std::string first = protectSecret("first");
    QVERIFY2(!first.empty(), "the key was not protected at all");
    QVERIFY(QFile::exists(keyFile));
    QVERIFY(secretServiceGivenUp());
    QVERIFY(takeSecretFallbackNotice());
    QVERIFY(!takeSecretFallbackNotice());

    // Later keys go to the same file without the keyring's prompt, and both open.
    const std::string second = protectSecret("second");
    QVERIFY(!second.empty());
    QVERIFY(!takeSecretFallbackNotice());
    std::string out;
    QCOMPARE(unprotectSecret(first, &out), 0);
    QCOMPARE(QString::fromStdString(out), QStringLiteral("first"));
    QCOMPARE(unprotectSecret(second, &out), 0);
    QCOMPARE(QString::fromStdString(out), QStringLiteral("second"));
    QCOMPARE(secretStoreState(), SecretStoreState::Ready);
}

QTEST_APPLESS_MAIN(TestSecretPrompt)
#include "tst_secretprompt.moc"
