#pragma once
// Editor delegate of the property view's value column: reads the cell's property descriptor and
// opens a multi-line text editor, the list editor or a choice box (optionally with a file button).
// Choice and multi-line edits are committed on every change.

#include <QStyledItemDelegate>

class DynamicEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DynamicEditDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

public slots:
    // Commit the choice editor whose combo box sent the change.
    void currentTextChanged(const QString &text);
    // Commit the multi-line editor that sent the change.
    void multilineTextChanged();

private:
    QWidget *createChoiceEditor(QWidget *parent, const QVariantMap &descriptor) const;
};
