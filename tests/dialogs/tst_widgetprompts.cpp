// The production Prompts' start-up open dialog takes a name that does not exist yet. The dialog
// is answered by a timer as a user would (typing the name, pressing Open); a watchdog closes
// whatever modal window is left, so a regression fails instead of waiting.

#include "dialogs/widgetprompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestWidgetPrompts : public QObject
{
    Q_OBJECT

private slots:
    void openOrNewFileTakesTypedNewName_data();
    void openOrNewFileTakesTypedNewName();
};

void TestWidgetPrompts::openOrNewFileTakesTypedNewName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("exists");
    QTest::newRow("a name that does not exist yet") << "brand-new.json" << false;
    QTest::newRow("an existing file") << "flow.json" << true;
}

void TestWidgetPrompts::openOrNewFileTakesTypedNewName()
{
    QFETCH(QString, typed);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (exists) {
        QFile f(dir.filePath(typed));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString refusal;
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // A refusal box opened by the dialog runs its own loop inside the dialog's: it goes first.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                refusal = box->text();
                box->done(QMessageBox::Ok);
                return;
            }
        }
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            if (answered) {
                dialog->reject();
                return;
            }
            answered = true;
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(typed);
            // Pressed from its own event, so this timer keeps running should a refusal box open
            // its loop inside the key press.
            QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
        }
    });
    answer.start(100);
    WidgetPrompts prompts;
    const QString chosen =
        prompts.openOrNewFile(nullptr, QStringLiteral("请选择流程文件"), dir.path(), "*.json");
    answer.stop();
    QVERIFY(answered);
    QCOMPARE(refusal, QString());
    QCOMPARE(chosen, dir.filePath(typed));
}

QTEST_MAIN(TestWidgetPrompts)
#include "tst_widgetprompts.moc"
