#pragma once
// What the property delegates share in handling their editors.

class QAbstractItemDelegate;
class QModelIndex;
class QPoint;
class QRect;
class QWidget;

// The delegates' destroyEditor. An editor may cover more than its cell (the list editor opens
// below it) while the view repaints only the cell when the editor goes: the editor's parent
// widget is repainted, then the editor is deleted later as the base delegate does.
void destroyEditorAndRepaint(const QAbstractItemDelegate *delegate, QWidget *editor,
                             const QModelIndex &index);

// Where a list editor for cell (in the coordinates of the editor's parent) opens: just below the
// cell, or above it when its size hint would run past the bottom of the parent.
QPoint listEditorPosition(const QWidget *editor, const QRect &cell);
