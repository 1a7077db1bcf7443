/*
 * Declares the implementation of Prompts that blocks on real windows, so its calls belong on the
 * GUI thread and return once the user has answered.
 */
#pragma once
// The Prompts the editor runs with: Qt's file dialogs and message boxes, the dialogs' own modal
// loops and popup menus.

#include "base/prompts.h"

class WidgetPrompts final : public Prompts
{
public:
    // The path functions return an empty string when the user cancels.
    QString openFile(QWidget *parent, const QString &caption, const QString &dir,
                     const QString &filter) override;
    QString openOrNewFile(QWidget *parent, const QString &caption, const QString &dir,
                          const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir,
                     const QString &filter) override;
    QString directory(QWidget *parent, const QString &caption, const QString &dir) override;
    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void information(QWidget *parent, const QString &title, const QString &text) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    Choice questionWithCancel(QWidget *parent, const QString &title, const QString &text) override;
    // Gives the dialog's result code, such as QDialog::Accepted, and does not call an exec() that
    // the dialog's class overrides.
    int exec(QDialog *dialog) override;
    QAction *menu(QMenu *menu, const QPoint &globalPos) override;
};
