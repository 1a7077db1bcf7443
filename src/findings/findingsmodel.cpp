/*
 * Presents script check results as a flat, read-only table with precomputed property names. Both
 * ways of loading end in setSummary, which takes the counts, cuts the rows to kMaxRows and works
 * out one label per kept row from the current document. The view then reads the rows and labels by
 * the same row number, so the two lists must be replaced together, inside one model reset.
 */
#include "findings/findingsmodel.h"

#include "base/documentaccess.h"
#include "diagram/propertylabels.h"
#include "kb/kbitemmodel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

FindingsModel::FindingsModel(QObject *parent) : QAbstractTableModel(parent) {}

// The place of the finding picks the label source, and only a node label needs root. Places
// without property labels leave the text empty, which falls back to the raw key.
QString FindingsModel::fieldLabel(const JsonObject *root, const LintFinding &finding)
{
    const QString key = QString::fromStdString(finding.field);
    QString label;
    switch (finding.place) {
    case LintPlace::Node:
        label = flowNodePropertyLabel(root, finding.id, key);
        break;
    case LintPlace::Link:
        label = linkPropertyLabel(key);
        break;
    case LintPlace::KbPrompt:
        label = KBItemModel::promptKeyLabel(key);
        break;
    case LintPlace::Document:
    case LintPlace::KbClass:
    case LintPlace::Synonym:
    case LintPlace::Global:
        break;
    }
    return label.isEmpty() ? key : label;
}

void FindingsModel::setFindings(std::vector<LintFinding> findings)
{
    // The counts are taken before the vector is moved away. Whatever is not an error counts as a
    // warning.
    LintSummary summary;
    summary.errors =
        size_t(std::count_if(findings.begin(), findings.end(), [](const LintFinding &f) {
            return f.severity == LintSeverity::Error;
        }));
    summary.warnings = findings.size() - summary.errors;
    summary.findings = std::move(findings);
    setSummary(std::move(summary));
}

void FindingsModel::setSummary(LintSummary summary)
{
    beginResetModel();
    // The totals come from the summary and not from the rows. With 1200 errors and 300 warnings
    // the table keeps 1000 rows, while the counts stay 1200 and 300 and truncated() is true.
    m_errors = int(summary.errors);
    m_total = int(summary.errors + summary.warnings);
    if (summary.findings.size() > kMaxRows) {
        summary.findings.resize(kMaxRows);
        summary.findings.shrink_to_fit();
    }
    m_findings = std::move(summary.findings);
    m_fieldLabels.clear();
    const JsonObject *root = currentDocumentRoot();
    for (const LintFinding &f : m_findings)
        m_fieldLabels.append(fieldLabel(root, f));
    endResetModel();
}

const LintFinding *FindingsModel::finding(int row) const
{
    if (row < 0 || size_t(row) >= m_findings.size())
        return nullptr;
    // The pointer leads into m_findings, so it is good only until the findings are next replaced.
    return &m_findings[size_t(row)];
}

int FindingsModel::errorCount() const
{
    return m_errors;
}

int FindingsModel::warningCount() const
{
    return m_total - m_errors;
}

int FindingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_findings.size());
}

int FindingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FindingsModel::data(const QModelIndex &index, int role) const
{
    const LintFinding *f = index.isValid() ? finding(index.row()) : nullptr;
    if (f == nullptr)
        return {};
    // Colour is answered before the text roles; for a warning this role falls through to the empty
    // value below, which leaves the view's default colour.
    if (role == Qt::ForegroundRole && f->severity == LintSeverity::Error)
        return QBrush(QColor(Qt::red));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case SeverityColumn:
        return f->severity == LintSeverity::Error ? tr("错误") : tr("警告");
    case PlaceColumn:
        return QString::fromStdString(lintPlaceText(*f));
    case FieldColumn:
        // The key stays in the tool tip: it is what the command line's check prints.
        return role == Qt::ToolTipRole ? QString::fromStdString(f->field)
                                       : m_fieldLabels.value(index.row());
    case MessageColumn:
        return QString::fromStdString(f->message);
    default:
        return {};
    }
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SeverityColumn:
        return tr("级别");
    case PlaceColumn:
        return tr("位置");
    case FieldColumn:
        return tr("属性");
    case MessageColumn:
        return tr("说明");
    default:
        return {};
    }
}
