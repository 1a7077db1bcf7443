#include "dialogs/licenseagreementdlg.h"
#include "dialogs/widgetprompts.h"
#include "productnames.h"
#include "scriptedprompts.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

namespace {

// The names the editor shows the agreement with.
const QString kProduct = productText().productName;
const QString kFull = productText().makerName;
const QString kShort = productText().brand;

QSettings agreementStore()
{
    return {QSettings::NativeFormat, QSettings::UserScope, kShort, kProduct};
}

enum class Action { Accept, Reject, Escape, Close };

// An answer for ScriptedPrompts that acts on the dialog as the user would.
std::function<int(QDialog *)> act(Action action, bool tick)
{
    return [action, tick](QDialog *dialog) {
        // A modal run shows the dialog first; closing and Esc only reject a visible dialog.
        dialog->show();
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("checkBox"));
        if (tick && !box->isHidden())
            QTest::mouseClick(box, Qt::LeftButton);
        switch (action) {
        case Action::Accept:
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButton_2")),
                              Qt::LeftButton);
            break;
        case Action::Reject:
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButton")),
                              Qt::LeftButton);
            break;
        case Action::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Action::Close:
            dialog->close();
            break;
        }
        return dialog->result();
    };
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestLicenseAgreementDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void layoutAndTexts();
    void answers_data();
    void answers();
    void rememberedAcceptanceSkipsDialog();
    void forceShowHidesCheckBox();
    void editorPromptsRunTheDialogItself();
    void storeIsNativeAndSeparate();
};

void TestLicenseAgreementDlg::init()
{
    QSettings s = agreementStore();
    s.clear();
    s.sync();
}

void TestLicenseAgreementDlg::layoutAndTexts()
{
    LicenseAgreementDlg dlg(kProduct, kFull, kShort);
    QCOMPARE(dlg.windowTitle(), kProduct + QStringLiteral(" 用户使用协议"));
    QCOMPARE(dlg.size(), QSize(858, 481));

    auto *browser = dlg.findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QVERIFY(browser);
    const QString text = browser->toPlainText();
    QVERIFY(text.contains(kFull));
    QVERIFY(text.contains(QStringLiteral("Voxmere 话术编辑器")));
    QVERIFY(!text.contains(QStringLiteral("full_provider")));
    QVERIFY(!text.contains(QStringLiteral("short_provider")));

    auto *reject = dlg.findChild<QPushButton *>(QStringLiteral("pushButton"));
    auto *accept = dlg.findChild<QPushButton *>(QStringLiteral("pushButton_2"));
    auto *box = dlg.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QVERIFY(reject && accept && box);
    QCOMPARE(reject->text(), QStringLiteral("拒绝"));
    QCOMPARE(accept->text(), QStringLiteral("接受"));
    QCOMPARE(box->text(), QStringLiteral("不再提示"));
    QVERIFY(reject->isDefault());
    QVERIFY(!box->isChecked());

    // The slots a caller can reach through the meta-object, in their order.
    const QMetaObject *mo = dlg.metaObject();
    QStringList methods;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        methods << QString::fromLatin1(mo->method(i).methodSignature());
    QCOMPARE(methods, (QStringList{"accept()", "exec(bool)", "exec()"}));
}

void TestLicenseAgreementDlg::answers_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("stored");

    QTest::newRow("accept, not ticked") << Action::Accept << false << 1 << false;
    QTest::newRow("accept, ticked") << Action::Accept << true << 1 << true;
    QTest::newRow("reject, ticked") << Action::Reject << true << 0 << false;
    QTest::newRow("escape") << Action::Escape << true << 0 << false;
    QTest::newRow("window closed") << Action::Close << true << 0 << false;
}

void TestLicenseAgreementDlg::answers()
{
    QFETCH(Action, action);
    QFETCH(bool, tick);
    QFETCH(int, result);
    QFETCH(bool, stored);

    ScriptedPrompts prompts;
    {
        LicenseAgreementDlg dlg(kProduct, kFull, kShort);
        prompts.dialogs.enqueue(act(action, tick));
        QCOMPARE(dlg.exec(), result);
        QCOMPARE(prompts.kinds(), QStringList{"exec"});
        QCOMPARE(prompts.calls[0].text, QStringLiteral("LicenseAgreementDlg"));
    }
    QCOMPARE(agreementStore().value(QStringLiteral("accept")).toBool(), stored);
    QCOMPARE(agreementStore().contains(QStringLiteral("accept")), stored);

    // The next start shows the agreement again unless it was accepted for good.
    LicenseAgreementDlg next(kProduct, kFull, kShort);
    prompts.clear();
    prompts.dialogs.enqueue(act(Action::Reject, false));
    QCOMPARE(next.exec(), stored ? 1 : 0);
    QCOMPARE(prompts.kinds(), stored ? QStringList() : QStringList{"exec"});
}

void TestLicenseAgreementDlg::rememberedAcceptanceSkipsDialog()
{
    agreementStore().setValue(QStringLiteral("accept"), true);
    ScriptedPrompts prompts;
    LicenseAgreementDlg dlg(kProduct, kFull, kShort);
    QCOMPARE(dlg.exec(false), 1);
    QCOMPARE(dlg.exec(), 1);
    QCOMPARE(prompts.kinds(), QStringList());
}

void TestLicenseAgreementDlg::forceShowHidesCheckBox()
{
    agreementStore().setValue(QStringLiteral("accept"), true);
    ScriptedPrompts prompts;
    LicenseAgreementDlg dlg(kProduct, kFull, kShort);
    bool boxHidden = false;
    prompts.dialogs.enqueue([&boxHidden](QDialog *d) {
        boxHidden = d->findChild<QCheckBox *>(QStringLiteral("checkBox"))->isHidden();
        return act(Action::Reject, false)(d);
    });
    QCOMPARE(dlg.exec(true), 0);
    QCOMPARE(prompts.kinds(), QStringList{"exec"});
    QVERIFY(boxHidden);
    // Rejecting the forced view does not take back the earlier acceptance.
    QCOMPARE(agreementStore().value(QStringLiteral("accept")).toBool(), true);
}

// The editor's prompts run the modal loop of the dialog handed to them: the agreement's exec()
// override, which hands itself over, is not entered again.
void TestLicenseAgreementDlg::editorPromptsRunTheDialogItself()
{
    ScriptedPrompts prompts;
    LicenseAgreementDlg dlg(kProduct, kFull, kShort);
    int loops = 0;
    prompts.dialogs.enqueue([&loops](QDialog *d) {
        QTimer::singleShot(0, d, [d, &loops] {
            ++loops;
            act(Action::Accept, true)(d);
        });
        return WidgetPrompts().exec(d);
    });
    QCOMPARE(dlg.exec(), 1);
    QCOMPARE(prompts.kinds(), QStringList{"exec"});
    QCOMPARE(loops, 1);
    QCOMPARE(agreementStore().value(QStringLiteral("accept")).toBool(), true);
}

void TestLicenseAgreementDlg::storeIsNativeAndSeparate()
{
    // The application's own store uses INI under its identity; the agreement must not land there.
    QCoreApplication::setOrganizationName(productText().organization);
    QCoreApplication::setApplicationName(productText().application);
    QSettings::setDefaultFormat(QSettings::IniFormat);

    ScriptedPrompts prompts;
    LicenseAgreementDlg dlg(kProduct, kFull, kShort);
    prompts.dialogs.enqueue(act(Action::Accept, true));
    QCOMPARE(dlg.exec(), 1);

    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!config.isEmpty());
    const QString file = agreementStore().fileName();
    QCOMPARE(file, QDir(config).filePath(kShort + QLatin1Char('/') + kProduct + ".conf"));
    QVERIFY(QFile::exists(file));
    QVERIFY(!QSettings().contains(QStringLiteral("accept")));
}

QTEST_MAIN(TestLicenseAgreementDlg)
#include "tst_licenseagreementdlg.moc"
