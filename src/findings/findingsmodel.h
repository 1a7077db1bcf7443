#pragma once
// The findings of the script check as a table: severity, element, property, message.

#include "lint/lint.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class FindingsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { SeverityColumn, PlaceColumn, FieldColumn, MessageColumn, ColumnCount };

    explicit FindingsModel(QObject *parent = nullptr);

    // The rows kept: a script that breaks a rule in every node would otherwise fill memory and
    // the table with more findings than anyone reads; the counts still cover all of them.
    static constexpr size_t kMaxRows = 1000;

    // The property a finding is about as the property tree names it ("priority" of a link gives
    // "优先级", "argument[0]" of a play node "模式"), the node's type read from root; the key
    // itself when the tree shows no such property (or root has no such node).
    static QString fieldLabel(const JsonObject *root, const LintFinding &finding);

    // Replaces the findings shown: the first kMaxRows of them. Their property names are worked
    // out from the current document as it is now.
    void setFindings(std::vector<LintFinding> findings);
    // The same for a check that kept only its first findings and counted the rest.
    void setSummary(LintSummary summary);
    const std::vector<LintFinding> &findings() const { return m_findings; }
    // Whether findings were left out of the rows.
    bool truncated() const { return size_t(m_total) > m_findings.size(); }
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
    QStringList m_fieldLabels; // one per finding kept
    int m_errors = 0;          // over all findings given, kept or not
    int m_total = 0;
};
