/*
 * Declares a delegate whose choices are set at construction and used for each editor it creates.
 * The editors hold the text being edited; the delegate itself keeps no per-cell state.
 */
#pragma once
// Edits a cell with a combo box offering a fixed list of texts.

#include <QStringList>
#include <QStyledItemDelegate>

class ComboboxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ComboboxDelegate(QStringList items, bool editable, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    // Copied into each new combo box in this order.
    QStringList m_items;
    // When true, the user may also type a text that is not among m_items.
    bool m_editable = false;
};
