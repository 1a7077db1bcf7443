#pragma once
// The knowledge-base tree's context menu: which entries a row offers, and carrying out the chosen
// one through the model's row operations. The menu runs through Prompts.

class KBItemModel;
class QModelIndex;
class QPoint;

// Builds the menu for the row at index (invalid over the empty area below the rows), pops it up
// at globalPos and runs the command chosen.
void runKBContextMenu(KBItemModel *model, const QModelIndex &index, const QPoint &globalPos);
