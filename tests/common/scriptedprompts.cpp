/*
 * Each override appends a Call to calls before it looks for an answer, so a prompt is on record
 * even when nothing was scripted for it. The file prompts share one queue and the two question
 * forms can draw on the same answers, so a test fills these in the order the prompts will come.
 * exec and menu do more than return a value: one runs the test's callback on the dialog, the other
 * triggers the chosen action, and further prompts raised from there are recorded after their own.
 */
#include "scriptedprompts.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

namespace {

// Fills what the kinds have in common; withCancel, entries, pos and submenus keep their defaults
// until the caller sets them.
ScriptedPrompts::Call makeCall(const QString &kind, const QString &caption, const QString &text,
                               const QString &dir, bool hasParent)
{
    ScriptedPrompts::Call c;
    c.kind = kind;
    c.caption = caption;
    c.text = text;
    c.dir = dir;
    c.hasParent = hasParent;
    return c;
}

} // namespace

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
    calls.append(makeCall(QStringLiteral("openFile"), caption, filter, dir, parent != nullptr));
    // The check comes first because dequeue must not be called on an empty queue.
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompts::saveFile(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    calls.append(makeCall(QStringLiteral("saveFile"), caption, filter, dir, parent != nullptr));
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompts::directory(QWidget *parent, const QString &caption, const QString &dir)
{
    calls.append(makeCall(QStringLiteral("directory"), caption, QString(), dir, parent != nullptr));
    return files.isEmpty() ? QString() : files.dequeue();
}

void ScriptedPrompts::warning(QWidget *parent, const QString &title, const QString &text)
{
    calls.append(makeCall(QStringLiteral("warning"), title, text, QString(), parent != nullptr));
}

void ScriptedPrompts::information(QWidget *parent, const QString &title, const QString &text)
{
    calls.append(
        makeCall(QStringLiteral("information"), title, text, QString(), parent != nullptr));
}

bool ScriptedPrompts::question(QWidget *parent, const QString &title, const QString &text)
{
    calls.append(makeCall(QStringLiteral("question"), title, text, QString(), parent != nullptr));
    return answers.isEmpty() ? false : answers.dequeue();
}

Prompts::Choice ScriptedPrompts::questionWithCancel(QWidget *parent, const QString &title,
                                                    const QString &text)
{
    // Recorded under the same kind as question, so kinds() shows both alike and only withCancel
    // tells them apart.
    calls.append(makeCall(QStringLiteral("question"), title, text, QString(), parent != nullptr));
    calls.last().withCancel = true;
    // With choices {No} and answers {true}, the first call returns No and leaves answers alone;
    // the second returns Yes.
    if (!choices.isEmpty())
        return choices.dequeue();
    if (!answers.isEmpty())
        return answers.dequeue() ? Choice::Yes : Choice::No;
    return Choice::No;
}

int ScriptedPrompts::exec(QDialog *dialog)
{
    // A null dialog is recorded with empty texts and no parent, and is handed on to the callback
    // as it is.
    calls.append(makeCall(QStringLiteral("exec"), dialog ? dialog->windowTitle() : QString(),
                          dialog ? dialog->objectName() : QString(), QString(),
                          dialog && dialog->parentWidget()));
    if (dialogs.isEmpty())
        return QDialog::Rejected;
    // The callback leaves the queue before it runs, so an exec nested inside it takes the next
    // one.
    return dialogs.dequeue()(dialog);
}

QAction *ScriptedPrompts::menu(QMenu *menu, const QPoint &globalPos)
{
    Call call = makeCall(QStringLiteral("menu"), menu->title(), menu->objectName(), QString(),
                         menu->parentWidget() != nullptr);
    call.pos = globalPos;
    QList<QAction *> shown;
    QList<QAction *> inSubmenus;
    for (QAction *a : menu->actions()) {
        if (a->isVisible() && !a->isSeparator()) {
            shown.append(a);
            call.entries.append(a->text());
            if (QMenu *sub = a->menu()) {
                // Looking the key up creates it, so a submenu with no visible entries is still
                // recorded, with an empty list.
                QStringList &subEntries = call.submenus[a->text()];
                for (QAction *s : sub->actions()) {
                    if (s->isVisible() && !s->isSeparator()) {
                        inSubmenus.append(s);
                        subEntries.append(s->text());
                    }
                }
            }
        }
    }
    // Must precede trigger(), whose slots may open prompts of their own.
    calls.append(call);
    if (menuChoices.isEmpty())
        return nullptr;
    const QString choice = menuChoices.dequeue();
    for (const QList<QAction *> &candidates : {shown, inSubmenus}) {
        for (QAction *a : candidates) {
            // The text must match exactly, mnemonic included: "Copy" does not choose "&Copy". An
            // entry that opens a submenu cannot be chosen.
            if (a->isEnabled() && a->menu() == nullptr && a->text() == choice) {
                a->trigger();
                return a;
            }
        }
    }
    return nullptr;
}
