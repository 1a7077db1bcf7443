#pragma once
// The findings of the script check as a table: severity, element, property, message.

#include "lint/lint.h"

#include <QAbstractTableModel>

#include <vector>

class FindingsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { SeverityColumn, PlaceColumn, FieldColumn, MessageColumn, ColumnCount };

    explicit FindingsModel(QObject *parent = nullptr);

    // Replaces the findings shown.
    void setFindings(std::vector<LintFinding> findings);
    const std::vector<LintFinding> &findings() const { return m_findings; }
    // The finding of a row; null for a row out of range.
    const LintFinding *finding(int row) const;
    int errorCount() const;
    int warningCount() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<LintFinding> m_findings;
};
