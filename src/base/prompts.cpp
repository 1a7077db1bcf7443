#include "base/prompts.h"

namespace {

// In place until the editor installs its dialogs: every question is declined, every chooser
// cancelled and every menu closed without a choice, so a program without a GUI never blocks on one.
class DecliningPrompts final : public Prompts
{
public:
    QString openFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString directory(QWidget *, const QString &, const QString &) override { return QString(); }
    void warning(QWidget *, const QString &, const QString &) override {}
    void information(QWidget *, const QString &, const QString &) override {}
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    int exec(QDialog *) override { return 0; }
    QAction *menu(QMenu *, const QPoint &) override { return nullptr; }
};

DecliningPrompts g_declining;
Prompts *g_default = &g_declining; // not owned
Prompts *g_current = nullptr;      // not owned

} // namespace

Prompts &Prompts::current()
{
    return g_current ? *g_current : *g_default;
}

void Prompts::install(Prompts *p)
{
    g_current = p;
}

void Prompts::setDefault(Prompts *p)
{
    g_default = p ? p : &g_declining;
}
