#pragma once
// A Prompts implementation for tests: answers come from queues filled by the test, every call is
// recorded. An unexpected prompt (empty queue) answers "cancel"/"No"/Rejected/no menu entry and is
// recorded too, so a test can assert that nothing unexpected was asked.

#include "base/prompts.h"

#include <QList>
#include <QMap>
#include <QPoint>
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
                         // "question", "exec", "menu"
        QString caption; // caption or title
        QString text;    // message text; for file dialogs the filter; for exec and menu the object
                         // name
        QString dir;     // start directory of file dialogs
        bool hasParent = false;
        bool withCancel = false; // for question: the box offered Cancel as well
        QStringList entries;     // for menu: the texts of the entries it shows, separators left out
        QPoint pos;              // for menu: where it pops up, in global coordinates
        // for menu: the texts of the entries of each submenu, by the submenu's entry text
        QMap<QString, QStringList> submenus;
    };

    ScriptedPrompts() { Prompts::install(this); }
    ~ScriptedPrompts() override { Prompts::install(nullptr); }

    QQueue<QString> files; // answers of openFile, saveFile and directory
    QQueue<bool> answers;  // answers of question
    // Answers of questionWithCancel; when empty, the next of answers (true: Yes), else No.
    QQueue<Prompts::Choice> choices;
    // Answers of exec: called with the dialog (to fill it in, press buttons...) and returning the
    // result code. An empty queue gives QDialog::Rejected.
    QQueue<std::function<int(QDialog *)>> dialogs;
    // Answers of menu: the text of the entry to choose, which is then triggered as a menu does.
    // An entry of a submenu is chosen by its own text when no entry of the menu itself has it.
    // A text no enabled entry shows, or an empty queue, closes the menu without a choice.
    QQueue<QString> menuChoices;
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
    Choice questionWithCancel(QWidget *parent, const QString &title, const QString &text) override;
    int exec(QDialog *dialog) override;
    QAction *menu(QMenu *menu, const QPoint &globalPos) override;
};
