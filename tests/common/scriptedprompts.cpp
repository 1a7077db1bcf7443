#include "scriptedprompts.h"

#include <QDialog>

QStringList ScriptedPrompts::kinds() const
{
    QStringList out;
    for (const Call &c : calls)
        out << c.kind;
    return out;
}

QString ScriptedPrompts::openFile(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    calls.append({QStringLiteral("openFile"), caption, filter, dir, parent != nullptr});
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompts::saveFile(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    calls.append({QStringLiteral("saveFile"), caption, filter, dir, parent != nullptr});
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompts::directory(QWidget *parent, const QString &caption, const QString &dir)
{
    calls.append({QStringLiteral("directory"), caption, QString(), dir, parent != nullptr});
    return files.isEmpty() ? QString() : files.dequeue();
}

void ScriptedPrompts::warning(QWidget *parent, const QString &title, const QString &text)
{
    calls.append({QStringLiteral("warning"), title, text, QString(), parent != nullptr});
}

void ScriptedPrompts::information(QWidget *parent, const QString &title, const QString &text)
{
    calls.append({QStringLiteral("information"), title, text, QString(), parent != nullptr});
}

bool ScriptedPrompts::question(QWidget *parent, const QString &title, const QString &text)
{
    calls.append({QStringLiteral("question"), title, text, QString(), parent != nullptr});
    return answers.isEmpty() ? false : answers.dequeue();
}

int ScriptedPrompts::exec(QDialog *dialog)
{
    calls.append({QStringLiteral("exec"), dialog ? dialog->windowTitle() : QString(),
                  dialog ? dialog->objectName() : QString(), QString(),
                  dialog && dialog->parentWidget()});
    if (dialogs.isEmpty())
        return QDialog::Rejected;
    return dialogs.dequeue()(dialog);
}
