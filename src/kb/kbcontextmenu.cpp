/*
 * Sorts the clicked row into class, class prompt, prompt under the all-items node, or neither, and
 * fills the menu to suit. Each action captures the model and the index and calls one row
 * operation, so the document writes and view updates happen in the model and its items. The menu
 * is a local object, so a command has to be chosen before this function returns.
 */
#include "kb/kbcontextmenu.h"

#include "base/prompts.h"
#include "kb/kballclassiteminfo.h"
#include "kb/kbclassiteminfo.h"
#include "kb/kbitemmodel.h"
#include "kb/kbpromptiteminfo.h"
#include "voicefiles/listen.h"

#include <QAction>
#include <QMenu>

void runKBContextMenu(KBItemModel *model, const QModelIndex &clicked, const QPoint &globalPos,
                      const std::function<void(const QString &classId)> &findReferences)
{
    // Commands act on the row, whichever column was clicked: a class's row count is asked of
    // its first column.
    const QModelIndex index = clicked.siblingAtColumn(0);
    auto *item = index.isValid() ? static_cast<KBItemInfo *>(index.internalPointer()) : nullptr;
    const bool isClass = dynamic_cast<KBClassItemInfo *>(item) != nullptr;
    const bool isPrompt = dynamic_cast<KBPromptItemInfo *>(item) != nullptr;
    const bool underAllItems = isPrompt && dynamic_cast<KBAllClassItemInfo *>(item->parent());

    QMenu menu;
    if (isClass || (isPrompt && !underAllItems)) {
        menu.addAction(QStringLiteral("添加条目"), [model, index, isClass] {
            if (isClass)
                model->insertRows(model->rowCount(index), 1, index);
            else
                model->insertRows(index.row() + 1, 1, index.parent());
        });
    }
    if (isPrompt) {
        QMenu *copyTo = menu.addMenu(QStringLiteral("复制到"));
        const int parentRow = index.parent().isValid() ? index.parent().row() : -1;
        const int top = model->rowCount();
        // Row 0 is the all-items node, so the classes start at 1. A prompt in the class at row 2
        // is not offered row 2, which already lists it; under the all-items node parentRow is 0
        // and no class is left out.
        for (int r = 1; r < top; ++r) {
            if (r == parentRow)
                continue;
            const QString label = model->index(r, 0).data(Qt::DisplayRole).toString();
            copyTo->addAction(label, [model, index, r] { model->copyPromptToClass(index, r); });
        }
        // Column 3 holds the prompt's "playbacks".
        menu.addAction(QStringLiteral("试听"), [index] {
            listenTo(nullptr, index.siblingAtColumn(3).data(Qt::EditRole).toStringList());
        });
        menu.addAction(QStringLiteral("删除条目"),
                       [model, index] { model->removeRows(index.row(), 1, index.parent()); });
    } else {
        menu.addAction(QStringLiteral("添加分类"), [model, index] {
            // A valid row asks for the new class just below it; the empty area asks for it after
            // the last row.
            if (index.isValid())
                model->insertRows(index.row() + 1, 1, index.parent());
            else
                model->insertRows(model->rowCount(), 1);
        });
        if (isClass) {
            menu.addAction(QStringLiteral("删除分类"),
                           [model, index] { model->removeRows(index.row(), 1); });
            if (findReferences) {
                // The handler keeps a copy of the id, so it does not depend on the item.
                const QString id = item->id();
                menu.addAction(QStringLiteral("查找引用"),
                               [findReferences, id] { findReferences(id); });
            }
        }
    }
    Prompts::current().menu(&menu, globalPos);
}
