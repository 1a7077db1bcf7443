#pragma once
// Edits a list-valued cell with the list editor, opened under the cell (above it near the bottom
// of the view) and delivering its list only when confirmed or after a question.

#include <QStyledItemDelegate>

class ListEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ListEditDelegate(bool showWord, bool showFile, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    bool m_showWord = false;
    bool m_showFile = false;
};
