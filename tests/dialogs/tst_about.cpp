#include "dialogs/about.h"
#include "productnames.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nameLineCarriesVersion();
    void imagesAndContactLines();
    void okAccepts();
};

void TestAbout::initTestCase()
{
    Q_INIT_RESOURCE(dialogs);
    QCoreApplication::setApplicationVersion(productText().version);
}

void TestAbout::nameLineCarriesVersion()
{
    about dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("about"));
    QCOMPARE(dlg.size(), QSize(350, 429));
    auto *name = dlg.findChild<QLabel *>(QStringLiteral("label_appname"));
    QVERIFY(name);
    // The form's product name, then the application's version.
    QCOMPARE(name->text(), productText().productName + QLatin1Char(' ') + productText().version);
    QCOMPARE(name->font().pointSize(), 12);
    QVERIFY(name->font().bold());
}

void TestAbout::imagesAndContactLines()
{
    about dlg;
    auto *logo = dlg.findChild<QLabel *>(QStringLiteral("label_about_logo"));
    auto *qr = dlg.findChild<QLabel *>(QStringLiteral("label_7"));
    QVERIFY(logo && qr);
    QVERIFY(!logo->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!qr->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(qr->minimumSize(), QSize(256, 256));
    QVERIFY(qr->hasScaledContents());

    auto *url = dlg.findChild<QLabel *>(QStringLiteral("label_about_url"));
    QVERIFY(url);
    QVERIFY(url->text().startsWith(QStringLiteral("主页：<a href=")));
    QVERIFY(!url->openExternalLinks());

    const QList<QPair<QString, QString>> lines{
        {"label_4", "EMAIL:"}, {"label_5", "QQ:"}, {"label_6", "微信:"}};
    for (const auto &line : lines) {
        auto *label = dlg.findChild<QLabel *>(line.first);
        QVERIFY2(label, qPrintable(line.first));
        QVERIFY(label->text().startsWith(line.second));
        QVERIFY(label->text().size() > line.second.size());
        QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    }
}

void TestAbout::okAccepts()
{
    about dlg;
    dlg.show();
    auto *ok = dlg.findChild<QPushButton *>(QStringLiteral("pushButton"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
