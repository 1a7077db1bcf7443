#pragma once
// Every modal interaction of the editor goes through Prompts: file dialogs, message boxes, running
// a modal dialog and popping up a menu. The interface needs only QtCore; the editor sets the
// implementation that shows the real dialogs (WidgetPrompts) as the default at start, and tests
// install a scripted one that answers from a queue and records what was asked.

#include <QPoint>
#include <QString>

class QAction;
class QDialog;
class QMenu;
class QWidget;

class Prompts
{
public:
    virtual ~Prompts() = default;

    // Open-file dialog; the chosen path, or an empty text when cancelled.
    virtual QString openFile(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter) = 0;
    // Open-file dialog that also takes the name of a file that does not exist yet (typed in);
    // the chosen path, or an empty text when cancelled. By default the plain openFile.
    virtual QString openOrNewFile(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
    {
        return openFile(parent, caption, dir, filter);
    }
    // Save-file dialog; the chosen path, or an empty text when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter) = 0;
    // Directory chooser; the chosen folder, or an empty text when cancelled.
    virtual QString directory(QWidget *parent, const QString &caption, const QString &dir) = 0;
    // Warning box with one OK button.
    virtual void warning(QWidget *parent, const QString &title, const QString &text) = 0;
    // Information box with one OK button.
    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    // Question box with Yes and No; true only for Yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text) = 0;
    enum class Choice { Yes, No, Cancel };
    // Question box with Yes, No and Cancel (closing the box cancels). By default the plain
    // question's Yes or No.
    virtual Choice questionWithCancel(QWidget *parent, const QString &title, const QString &text)
    {
        return question(parent, title, text) ? Choice::Yes : Choice::No;
    }
    // Runs dialog's own modal loop (QDialog::exec, not an override of it); its result code
    // (QDialog::Accepted, QDialog::Rejected, or what the dialog's done() was given).
    virtual int exec(QDialog *dialog) = 0;
    // Pops menu up at globalPos and waits for the choice; the chosen entry, already triggered as
    // a menu triggers it, or null when the menu was closed without one. The menu is not owned.
    virtual QAction *menu(QMenu *menu, const QPoint &globalPos) = 0;

    // The implementation in use: the installed one, else the default.
    static Prompts &current();
    // Installs p (not owned) as the implementation in use; null returns to the default.
    static void install(Prompts *p);
    // Sets the default (not owned); null restores the built-in one, which cancels every chooser
    // and declines every question.
    static void setDefault(Prompts *p);
};
