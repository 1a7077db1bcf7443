/*
 * Answers the application's prompts with real Qt windows. The calls pass their arguments on to
 * Qt's file dialogs, message boxes, dialogs and menus, block until the user has answered, and
 * reduce the result to a path, a yes or no, a Choice, a result code or an action. No state is kept
 * between calls.
 */
#include "dialogs/widgetprompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

QString WidgetPrompts::openFile(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter)
{
    // A cancelled dialog gives a null string, which callers can test with isEmpty(); saveFile and
    // directory behave alike.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString WidgetPrompts::openOrNewFile(QWidget *parent, const QString &caption, const QString &dir,
                                     const QString &filter)
{
    // The static getOpenFileName refuses a name that does not exist yet ("File not found").
    QFileDialog dialog(parent, caption, dir, filter);
    // AcceptOpen keeps the look of an open dialog, while AnyFile lets the user type the name of a
    // file yet to be made.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Cancelling and an empty selection both end as an empty string, so constFirst() below has an
    // element to return.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString WidgetPrompts::saveFile(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString WidgetPrompts::directory(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void WidgetPrompts::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void WidgetPrompts::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

bool WidgetPrompts::question(QWidget *parent, const QString &title, const QString &text)
{
    // Anything other than Yes counts as a refusal.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

Prompts::Choice WidgetPrompts::questionWithCancel(QWidget *parent, const QString &title,
                                                  const QString &text)
{
    // Cancel is the default button, so a hasty Enter does not choose Yes or No.
    switch (QMessageBox::question(parent, title, text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Choice::Yes;
    case QMessageBox::No:
        return Choice::No;
    // Covers Cancel, and with it a box closed without a choice.
    default:
        return Choice::Cancel;
    }
}

int WidgetPrompts::exec(QDialog *dialog)
{
    // The base's loop, not a subclass's exec(): a dialog whose own exec() decides whether to show
    // itself (the agreement) hands itself here to be shown, and must not be asked again.
    return dialog->QDialog::exec();
}

QAction *WidgetPrompts::menu(QMenu *menu, const QPoint &globalPos)
{
    // exec() gives null when the menu is closed without picking an action.
    return menu->exec(globalPos);
}
