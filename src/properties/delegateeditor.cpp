/*
 * Holds the closing and placing steps for editors that can reach beyond their cell.
 */
#include "properties/delegateeditor.h"

#include <QAbstractItemDelegate>
#include <QPoint>
#include <QRect>
#include <QWidget>

void destroyEditorAndRepaint(const QAbstractItemDelegate *delegate, QWidget *editor,
                             const QModelIndex &index)
{
    if (editor->parentWidget() != nullptr)
        editor->parentWidget()->update();
    // The qualified name bypasses virtual dispatch; a plain call would re-enter the delegate's own
    // destroyEditor, which calls this function, without end.
    delegate->QAbstractItemDelegate::destroyEditor(editor, index);
}

QPoint listEditorPosition(const QWidget *editor, const QRect &cell)
{
    const int hintHeight = editor->sizeHint().height();
    const QWidget *parent = editor->parentWidget();
    // In a parent 300 high, a cell ending at 280 with a hint of 30 opens above, as 299 < 310.
    if (parent != nullptr && parent->height() - 1 < cell.bottom() + hintHeight)
        return QPoint(cell.left(), cell.top() - hintHeight);
    return QPoint(cell.left(), cell.bottom());
}
