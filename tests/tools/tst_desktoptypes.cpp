// The package's desktop entry and AppStream file, as they are installed: what they tell the
// desktop about the files the editor opens.

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

QByteArray readSource(const QString &relative)
{
    QFile f(QStringLiteral(TALVANE_SOURCE_DIR "/") + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The media types a file claims: the desktop entry's MimeType list, or the metainfo's
// <mediatype> entries.
QStringList claimedTypes(const QString &relative)
{
    const QString text = QString::fromUtf8(readSource(relative));
    QStringList types;
    if (relative.endsWith(QLatin1String(".desktop"))) {
        const QRegularExpression line(QStringLiteral("^MimeType=(.*)$"),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            types = m.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else {
        const QRegularExpression entry(QStringLiteral("<mediatype>\\s*([^<\\s]+)\\s*</mediatype>"));
        for (auto it = entry.globalMatch(text); it.hasNext();)
            types << it.next().captured(1);
    }
    return types;
}

} // namespace

class TestDesktopTypes : public QObject
{
    Q_OBJECT

private slots:
    void claimsNoGenericType_data();
    void claimsNoGenericType();
};

void TestDesktopTypes::claimsNoGenericType_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("desktop entry") << "packaging/com.example.talvane.Talvane.desktop";
    QTest::newRow("AppStream metainfo") << "packaging/com.example.talvane.Talvane.metainfo.xml.in";
}

void TestDesktopTypes::claimsNoGenericType()
{
    QFETCH(QString, file);
    QVERIFY2(!readSource(file).isEmpty(), qPrintable(file));
    // A script is a JSON file, but most JSON files are not scripts: claiming a type every JSON
    // (or text) file has makes the file manager open package.json and the like in the editor.
    const QStringList generic{"application/json", "text/plain", "text/x-json",
                              "application/octet-stream", "application/x-javascript"};
    for (const QString &type : claimedTypes(file)) {
        QVERIFY2(!generic.contains(type, Qt::CaseInsensitive), qPrintable(type));
        QVERIFY2(!type.endsWith(QLatin1String("/*")), qPrintable(type));
    }
}

QTEST_APPLESS_MAIN(TestDesktopTypes)

#include "tst_desktoptypes.moc"
