#pragma once
// The knowledge-base tree's context menu: which entries a row offers, and carrying out the chosen
// one through the model's row operations. The menu runs through Prompts.

#include <functional>

class KBItemModel;
class QModelIndex;
class QPoint;
class QString;

// Builds the menu for the row at index (invalid over the empty area below the rows), pops it up
// at globalPos and runs the command chosen. With findReferences, a class's row also offers
// "查找引用", which calls it with the class id.
void runKBContextMenu(KBItemModel *model, const QModelIndex &index, const QPoint &globalPos,
                      const std::function<void(const QString &classId)> &findReferences = {});
