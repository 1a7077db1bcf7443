/*
 * Creates a combo box for a valid index, fills it from the stored items and moves the value
 * between it and the model through the edit role. The view drives the sequence: createEditor,
 * setEditorData, setModelData when the edit is committed, then destroyEditor.
 */
#include "properties/comboboxdelegate.h"

#include "properties/delegateeditor.h"

#include <QComboBox>

ComboboxDelegate::ComboboxDelegate(QStringList items, bool editable, QObject *parent)
    : QStyledItemDelegate(parent), m_items(std::move(items)), m_editable(editable)
{
}

QWidget *ComboboxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    auto *combo = new QComboBox(parent);
    combo->addItems(m_items);
    combo->setEditable(m_editable);
    return combo;
}

void ComboboxDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    destroyEditorAndRepaint(this, editor, index);
}

void ComboboxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // An editable box takes any text, whereas a fixed one moves only to an item with that text.
    // The cast skips an editor of another type.
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->setCurrentText(index.data(Qt::EditRole).toString());
}

void ComboboxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    // Stores the visible text as a string, not the item's position in the list.
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
}

void ComboboxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}
