/*
 * Takes a comparison entry to the place that shows it, with one function for the knowledge-base
 * tree and one for the settings dialog. The tree function looks the entry up in the model and
 * makes its row current. The dialog function finds a widget by object name, falls back to the
 * section's page, then brings that page forward and gives the target the focus.
 */
#include "app/comparedelement.h"

#include "kb/kbitemmodel.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>

using comparemarks::Entry;
using comparemarks::Mark;
using scriptfacts::Section;

bool showInKnowledgeBase(const Entry &entry, QTabWidget *tabs, QWidget *kbPage, QTreeView *view,
                         KBItemModel *model)
{
    if (entry.section != Section::KbClass && entry.section != Section::Prompt)
        return false;
    if (entry.mark == Mark::Removed || model == nullptr || view == nullptr)
        return true;
    const QString id = QString::fromStdString(entry.node);
    const QModelIndex index =
        entry.section == Section::KbClass ? model->classIndex(id) : model->promptIndex(id);
    // Without a row in the model the tab and the current row stay as they are, yet the entry still
    // counts as handled.
    if (!index.isValid())
        return true;
    if (tabs != nullptr && kbPage != nullptr)
        tabs->setCurrentWidget(kbPage);
    if (index.parent().isValid())
        view->expand(index.parent());
    if (entry.section == Section::KbClass)
        view->expand(index);
    view->setCurrentIndex(index);
    view->scrollTo(index);
    return true;
}

namespace {

// The dialog's page for a section, by its object name; empty for "global", whose keys are spread
// over several pages.
QString pageFor(const Entry &entry)
{
    if (entry.section == Section::Category)
        return QStringLiteral("tab_classify");
    if (entry.section != Section::Settings)
        return QString();
    if (entry.node == "largemodel")
        return QStringLiteral("tab_largemodel");
    if (entry.node == "intentionrule")
        return QStringLiteral("tab_intention");
    if (entry.node == "synonym")
        return QStringLiteral("tab_nlp");
    return QString();
}

// The widget that edits a settings key: the dialog names it after the key, its kind before the
// first '_' ("lineEdit_tts_url" for global "ttsurl", "lineEdit_largemodel_url" for largemodel
// "url"), underscores aside.
QWidget *widgetForKey(QWidget *dialog, const std::string &section, const std::string &key)
{
    QString bare = QString::fromStdString(key);
    bare.remove(QLatin1Char('_'));
    // An empty or all-underscore key matches no widget, so the caller falls back to the section's
    // page.
    if (bare.isEmpty())
        return nullptr;
    // For section "largemodel" and key "url" this is "largemodelurl"; "lineEdit_largemodel_url" is
    // cut at index 8 and its rest, underscores removed, is the same text.
    const QString withSection = QString::fromStdString(section).remove(QLatin1Char('_')) + bare;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        const int cut = name.indexOf(QLatin1Char('_'));
        const QString rest = cut > 0 ? name.mid(cut + 1).remove(QLatin1Char('_')) : QString();
        // The first match in findChildren order wins, and the bare key matches without its
        // section, so object names in the dialog must stay distinct after their prefix.
        if (!rest.isEmpty() && (rest == bare || rest == withSection))
            return w;
    }
    return nullptr;
}

} // namespace

QWidget *showInGlobalConfig(const Entry &entry, QWidget *dialog)
{
    if (dialog == nullptr
        || (entry.section != Section::Category && entry.section != Section::Settings))
        return nullptr;
    QWidget *target = nullptr;
    if (entry.section == Section::Category)
        target = dialog->findChild<QWidget *>(QStringLiteral("treeWidget_classify"));
    else if (entry.node == "synonym")
        target = dialog->findChild<QWidget *>(QStringLiteral("treeWidget_synonym"));
    else
        target = widgetForKey(dialog, entry.node, entry.firstField);
    const QString page = pageFor(entry);
    if (target == nullptr && !page.isEmpty())
        target = dialog->findChild<QWidget *>(page);
    if (target == nullptr)
        return nullptr;
    // The page of a tab widget is a child of its stack, whose parent is the tab widget.
    for (QWidget *w = target; w != nullptr && w != dialog; w = w->parentWidget()) {
        // The climb starts at the target itself, so a page used as the fallback matches in the
        // first round; it stops at the nearest tab widget.
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs != nullptr) {
            tabs->setCurrentWidget(w);
            break;
        }
    }
    // This follows the page switch because a widget on a hidden page does not get the keyboard
    // until it is shown.
    target->setFocus();
    return target;
}
