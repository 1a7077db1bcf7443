#include "properties/delegateeditor.h"

#include <QAbstractItemDelegate>
#include <QWidget>

void destroyEditorAndRepaint(const QAbstractItemDelegate *delegate, QWidget *editor,
                             const QModelIndex &index)
{
    if (editor->parentWidget() != nullptr)
        editor->parentWidget()->update();
    delegate->QAbstractItemDelegate::destroyEditor(editor, index);
}
