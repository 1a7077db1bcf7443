/*
 * Routes the program's file choosers, messages and questions through one replaceable object.
 * Callers reach it through current(), which gives the installed implementation or, when there is
 * none, one built on Qt's modal dialogs.
 */
#include "app/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {

class WidgetPrompts final : public Prompts
{
public:
    QString openFile(QWidget *parent, const QString &caption, const QString &dir,
                     const QString &filter) override
    {
        // A cancelled chooser returns a null string, so callers must test for an empty path.
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir,
                     const QString &filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    QString directory(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
    void warning(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    }
    void information(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    }
    bool question(QWidget *parent, const QString &title, const QString &text) override
    {
        // Only Yes counts as consent; closing the box gives false.
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    }
    int exec(QDialog *dialog) override { return dialog->exec(); }
};

WidgetPrompts g_widgetPrompts;
Prompts *g_current = nullptr; // not owned

} // namespace

Prompts &Prompts::current()
{
    return g_current ? *g_current : static_cast<Prompts &>(g_widgetPrompts);
}

void Prompts::install(Prompts *p)
{
    // Passing null brings the widget version back. Ownership stays with the caller, so p must live
    // until it is replaced.
    g_current = p;
}
