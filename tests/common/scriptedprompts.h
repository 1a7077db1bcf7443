#pragma once
// A Prompts implementation for tests: answers come from queues filled by the test, every call is
// recorded. An unexpected prompt (empty queue) answers "cancel"/"No"/Rejected and is recorded too,
// so a test can assert that nothing unexpected was asked.

#include "base/prompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

class ScriptedPrompts final : public Prompts
{
public:
    struct Call
    {
        QString kind;    // "openFile", "saveFile", "directory", "warning", "information",
                         // "question", "exec"
        QString caption; // caption or title
        QString text;    // message text; for file dialogs the filter; for exec the object name
        QString dir;     // start directory of file dialogs
        bool hasParent = false;
    };

    ScriptedPrompts() { Prompts::install(this); }
    ~ScriptedPrompts() override { Prompts::install(nullptr); }

    QQueue<QString> files; // answers of openFile, saveFile and directory
    QQueue<bool> answers;  // answers of question
    // Answers of exec: called with the dialog (to fill it in, press buttons...) and returning the
    // result code. An empty queue gives QDialog::Rejected.
    QQueue<std::function<int(QDialog *)>> dialogs;
    QList<Call> calls;

    QStringList kinds() const; // the kind of every recorded call, in order
    void clear() { calls.clear(); }

    QString openFile(QWidget *parent, const QString &caption, const QString &dir,
                     const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir,
                     const QString &filter) override;
    QString directory(QWidget *parent, const QString &caption, const QString &dir) override;
    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void information(QWidget *parent, const QString &title, const QString &text) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    int exec(QDialog *dialog) override;
};
