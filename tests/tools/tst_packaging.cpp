// What the Debian package and its set-up promise, read from the configured build and the
// sources: the dependencies CPack is given, the AppStream metainfo, and the README's commands.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The host names no address can have: the names kept for documentation and tests, which exist
// nowhere.
bool madeUpHost(const QString &host)
{
    for (const char *domain : {"example.com", "example.net", "example.org"}) {
        const QString d = QLatin1String(domain);
        if (host == d || host.endsWith(QLatin1Char('.') + d))
            return true;
    }
    for (const char *top : {".example", ".invalid", ".test", ".localhost"}) {
        if (host.endsWith(QLatin1String(top)))
            return true;
    }
    return host == QLatin1String("localhost");
}

} // namespace

class TestPackaging : public QObject
{
    Q_OBJECT

private slots:
    void madeUpHosts_data();
    void madeUpHosts();
    void dependsOnQtTranslations();
    void metainfoNamesNoMadeUpAddress();
    void readmeBuildsThePackageAsTheCheckDoes();
};

void TestPackaging::madeUpHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("madeUp");
    QTest::newRow("documentation domain") << "talvane.example.com" << true;
    QTest::newRow("documentation domain itself") << "example.org" << true;
    QTest::newRow("reserved top-level domain") << "talvane.invalid" << true;
    QTest::newRow("a real name") << "www.debian.org" << false;
    QTest::newRow("a name that only ends in the letters") << "myexample.com" << false;
}

void TestPackaging::madeUpHosts()
{
    QFETCH(QString, host);
    QFETCH(bool, madeUp);
    QCOMPARE(madeUpHost(host), madeUp);
}

// The window loads Qt's Chinese texts (qtbase_zh_CN) from Qt's translations package; no linked
// library brings it in, so the package names it.
void TestPackaging::dependsOnQtTranslations()
{
    const QString config = readText(QStringLiteral(TALVANE_BINARY_DIR "/CPackConfig.cmake"));
    QVERIFY(!config.isEmpty());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("set\\(CPACK_DEBIAN_PACKAGE_DEPENDS \"([^\"]*)\"\\)"))
            .match(config);
    QVERIFY2(m.hasMatch(), "the package names no dependency of its own");
    const QString expected = QT_VERSION_MAJOR == 5 ? QStringLiteral("qttranslations5-l10n")
                                                   : QStringLiteral("qt6-translations-l10n");
    QVERIFY2(m.captured(1).split(QRegularExpression(QStringLiteral(",\\s*"))).contains(expected),
             qPrintable(m.captured(1)));
}

// Software centres show and check the addresses of the metainfo: none may be one that does not
// exist, and the file passes the validator's pedantic checks.
void TestPackaging::metainfoNamesNoMadeUpAddress()
{
    const QString path =
        QStringLiteral(TALVANE_BINARY_DIR "/packaging/com.example.talvane.Talvane.metainfo.xml");
    const QString text = readText(path);
    QVERIFY(text.contains(QStringLiteral("<component")));
    auto it = QRegularExpression(QStringLiteral("[a-z]+://[^\\s<\"']+")).globalMatch(text);
    while (it.hasNext()) {
        const QUrl url(it.next().captured(0));
        QVERIFY2(!madeUpHost(url.host()), qPrintable(url.toString()));
    }
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed");
    QProcess p;
    // No network in the tests: the addresses are checked above, the rest by the validator.
    p.start(validator, {"validate", "--pedantic", "--no-net", path});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardOutput().constData());
}

// The README's package commands build as tools/check-package does, with the hardening flags, and
// say who may install.
void TestPackaging::readmeBuildsThePackageAsTheCheckDoes()
{
    const QString check = readText(QStringLiteral(TALVANE_SOURCE_DIR "/tools/check-package"));
    const QString readme = readText(QStringLiteral(TALVANE_SOURCE_DIR "/README.md"));
    const int from = readme.indexOf(QStringLiteral("\n## The Debian package\n"));
    QVERIFY(from >= 0);
    const QString section =
        readme.mid(from, readme.indexOf(QStringLiteral("\n## "), from + 1) - from);
    for (const char *option : {"-DCMAKE_CXX_FLAGS", "-DCMAKE_EXE_LINKER_FLAGS"}) {
        const QRegularExpressionMatch m =
            QRegularExpression(QRegularExpression::escape(QLatin1String(option))
                               + QStringLiteral("=\"[^\"]*\""))
                .match(check);
        QVERIFY2(m.hasMatch(), option);
        QVERIFY2(section.contains(m.captured(0)), qPrintable(m.captured(0)));
    }
    QVERIFY(section.contains(QStringLiteral("as root, or with sudo")));
}

QTEST_APPLESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
