#pragma once
// Where the window shows a compared thing that the canvas does not: a knowledge-base class or
// prompt in the knowledge-base tree, an intent category or a settings section in the global
// configuration dialog, on the page that holds it.

#include "diff/comparemarks.h"

class KBItemModel;
class QTabWidget;
class QTreeView;
class QWidget;

// Selects the entry's class or prompt in view (which shows model), with the tab kbPage current in
// tabs and the row scrolled to and its properties in view; the class's prompts are shown. True
// when the entry is a class or prompt, shown or not (a removed one has no row); false for any
// other entry.
bool showInKnowledgeBase(const comparemarks::Entry &entry, QTabWidget *tabs, QWidget *kbPage,
                         QTreeView *view, KBItemModel *model);

// In dialog, the global configuration dialog: makes the page holding the entry's section current
// and gives the keyboard to the widget of its first changed field, when there is one. Returns
// that widget, or the page when no widget is the field's; null when the dialog holds no page for
// the entry.
QWidget *showInGlobalConfig(const comparemarks::Entry &entry, QWidget *dialog);
