#pragma once
// The prompt table (lint/prompttable.h) as an item model: one row per place a voice file is
// named, its columns the element, the list and position, the file, its text, its status and its
// length. Rows whose file is not what the voice server plays show in red.

#include "lint/prompttable.h"

#include <QAbstractTableModel>

#include <vector>

class PromptTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Element, List, Position, File, Text, Status, Seconds, ColumnCount };

    explicit PromptTableModel(QObject *parent = nullptr);

    // Shows rows in place of the ones shown.
    void setRows(std::vector<PromptRow> rows);
    const std::vector<PromptRow> &rows() const { return m_rows; }
    // The row at index; null for an invalid index.
    const PromptRow *rowAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<PromptRow> m_rows;
};
