/*
 * Edits a cell's string list in a popup list widget. The view has createEditor build the widget,
 * setEditorData fill it and setModelData write its result back through the model's edit role.
 */
#include "properties/listeditdelegate.h"

#include "properties/delegateeditor.h"
#include "properties/listeditwidget.h"

ListEditDelegate::ListEditDelegate(bool showWord, bool showFile, QObject *parent)
    : QStyledItemDelegate(parent), m_showWord(showWord), m_showFile(showFile)
{
}

QWidget *ListEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    auto *editor = new ListEditWidget(m_showWord, m_showFile, QStringList(), parent);
    // The view listens to the delegate, not the widget, so both signals are passed on; without
    // this, confirming would neither store the list nor close the editor.
    connect(editor, &ListEditWidget::commitData, this, &ListEditDelegate::commitData);
    connect(editor, &ListEditWidget::closeEditor, this, &ListEditDelegate::closeEditor);
    return editor;
}

void ListEditDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    destroyEditorAndRepaint(this, editor, index);
}

void ListEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *list = qobject_cast<ListEditWidget *>(editor);
    if (list != nullptr && index.isValid() && index.model() != nullptr)
        list->setList(index.data(Qt::EditRole).toStringList());
}

void ListEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    auto *list = qobject_cast<ListEditWidget *>(editor);
    // resultList may first ask the user about undecided changes; if they decline, it returns the
    // list last stored, and that is what gets written.
    if (list != nullptr && index.isValid())
        model->setData(index, list->resultList(), Qt::EditRole);
}

void ListEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const QRect r = option.rect;
    editor->move(listEditorPosition(editor, r));
    // Only ever widens: a 200-pixel editor grows to 320 over a 320-pixel cell but stays 200 over a
    // 150-pixel one.
    if (editor->width() < r.width())
        editor->setFixedWidth(r.width());
}
