/*
 * Serves a view from a vector of prompt rows held in memory. Each cell request goes through rowAt,
 * which turns an index into a row or null; data then decides by role before it decides by column.
 * The contents change only as a whole, through setRows, so a reset is the one change signal that
 * views get from here.
 */
#include "voicefiles/prompttablemodel.h"

#include <QBrush>
#include <QColor>

PromptTableModel::PromptTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void PromptTableModel::setRows(std::vector<PromptRow> rows)
{
    // The rows are swapped between the two reset calls because views drop their indexes and
    // selection on a reset. A pointer got earlier from rowAt points into the old vector and must
    // not be used after this.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const PromptRow *PromptTableModel::rowAt(const QModelIndex &index) const
{
    // A valid index has a row of zero or more, so only the upper end is compared. The model check
    // turns away another model's index, such as a proxy's, whose row number would mean a different
    // row here.
    if (!index.isValid() || index.model() != this || index.row() >= int(m_rows.size()))
        return nullptr;
    return &m_rows[size_t(index.row())];
}

int PromptTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent has zero rows; otherwise the table would seem
    // nested in each of its own cells.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PromptTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PromptTableModel::data(const QModelIndex &index, int role) const
{
    const PromptRow *r = rowAt(index);
    if (r == nullptr)
        return {};
    // Answered before the column is looked at, so the whole row turns red. The empty QVariant
    // leaves the view its own text colour.
    if (role == Qt::ForegroundRole)
        return r->status == PromptStatus::Present ? QVariant() : QVariant(QBrush(QColor(Qt::red)));
    if (role == Qt::TextAlignmentRole && (index.column() == Position || index.column() == Seconds))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // From here on the cell and its tool tip share one text, except in the File column.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Element:
        return QString::fromStdString(promptElementText(*r));
    case List:
        return QString::fromStdString(r->list);
    case Position:
        // Stored from 0 and shown from 1: the first entry, position 0, reads 1.
        return int(r->position + 1);
    case File:
        // The tool tip gives the path; where that is empty it falls back to the name in the cell.
        return role == Qt::ToolTipRole && !r->path.empty() ? QString::fromStdString(r->path)
                                                           : QString::fromStdString(r->file);
    case Text:
        return QString::fromStdString(r->text);
    case Status:
        // The format found follows the status: rate 16000, 2 channels and 16 bits end the text in
        // （16000 Hz，2声道，16位）.
        if (r->status == PromptStatus::WrongFormat)
            return tr("%1（%2 Hz，%3声道，%4位）")
                .arg(QString::fromUtf8(promptStatusText(r->status)))
                .arg(r->rate)
                .arg(r->channels)
                .arg(r->bits);
        return QString::fromUtf8(promptStatusText(r->status));
    case Seconds:
        // Other statuses get an empty cell rather than 0.00. With two decimals, 3.456 seconds
        // reads 3.46.
        if (r->status == PromptStatus::Present || r->status == PromptStatus::WrongFormat)
            return QString::number(r->seconds, 'f', 2);
        return QString();
    default:
        return {};
    }
}

QVariant PromptTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Element:
        return tr("元素");
    case List:
        return tr("列表");
    case Position:
        return tr("位置");
    case File:
        return tr("声音文件");
    case Text:
        return tr("文本");
    case Status:
        return tr("状态");
    case Seconds:
        return tr("时长（秒）");
    default:
        return {};
    }
}
