#include "app/comparepanel.h"

#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "diagram/propertylabels.h"
#include "diff/diffwords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

using comparemarks::Entry;
using comparemarks::Mark;

namespace {

// Where an entry's item sits: the node's member name, and for a link the target's; for any
// entry its position in m_entries.
constexpr int kNodeRole = Qt::UserRole;
constexpr int kTargetRole = Qt::UserRole + 1;
constexpr int kLinkRole = Qt::UserRole + 2;
constexpr int kEntryRole = Qt::UserRole + 3;

} // namespace

ComparePanel::ComparePanel(ElementSelection *selection, QWidget *parent)
    : QWidget(parent), m_selection(selection), m_scene(selection->scene())
{
    setObjectName(QStringLiteral("widget_compare"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("label_compare"));
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("toolButton_clear_compare"));
    m_clear->setText(tr("清除标记"));
    row->addWidget(m_title, 1);
    row->addWidget(m_clear);
    layout->addLayout(row);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget_compare"));
    layout->addWidget(m_list);
    // Beside the canvas and the property tree in the splitter, which would give a panel that
    // appears later no room at all.
    setMinimumWidth(180);
    connect(m_clear, &QToolButton::clicked, this, &ComparePanel::clearMarks);
    connect(m_list, &QListWidget::itemClicked, this, &ComparePanel::select);
    hide();
}

QColor ComparePanel::nodeColor(Mark mark)
{
    switch (mark) {
    case Mark::Added:
        return QColor(190, 240, 190);
    case Mark::Changed:
        return QColor(255, 220, 150);
    case Mark::Removed:
        break;
    }
    return QColor(200, 200, 200);
}

QColor ComparePanel::linkColor(Mark mark)
{
    switch (mark) {
    case Mark::Added:
        return QColor(0, 150, 0);
    case Mark::Changed:
        return QColor(230, 130, 0);
    case Mark::Removed:
        break;
    }
    return QColor(150, 150, 150);
}

// The fields that differ as the property tree names them, the node's type read from the open
// script (a changed element is in it); a field the tree does not show keeps its key.
static QString fieldLabels(const Entry &entry)
{
    const QString separator = QStringLiteral(", ");
    QStringList labels;
    for (const QString &key : QString::fromStdString(entry.fields).split(separator)) {
        const QString label = entry.link
                                  ? linkPropertyLabel(key)
                                  : flowNodePropertyLabel(currentDocumentRoot(), entry.node, key);
        labels << (label.isEmpty() ? key : label);
    }
    return labels.join(separator);
}

QString ComparePanel::entryText(const Entry &entry)
{
    const QString what = entry.mark == Mark::Added     ? tr("新增")
                         : entry.mark == Mark::Removed ? tr("删除")
                                                       : tr("修改");
    using scriptfacts::Section;
    const QString name =
        entry.link
            ? tr("连线 %1-%2")
                  .arg(QString::fromStdString(entry.node), QString::fromStdString(entry.target))
        : entry.section == Section::Node ? tr("节点 %1").arg(QString::fromStdString(entry.node))
                                         : QString::fromStdString(diffwords::entityTitle(
                                             entry.section, entry.node, entry.node, entry.target));
    QString text = what + QLatin1Char(' ') + name;
    if (!entry.fields.empty())
        text += QStringLiteral(": ") + fieldLabels(entry);
    return text;
}

void ComparePanel::showMarks(const std::vector<Entry> &entries, const QString &fileName)
{
    clearMarks();
    m_title->setText(tr("与 %1 比较：%2 处不同").arg(fileName).arg(entries.size()));
    m_entries = entries;
    for (const Entry &e : entries) {
        auto *item = new QListWidgetItem(entryText(e), m_list);
        item->setData(kEntryRole, m_list->count() - 1);
        const QByteArray node = QByteArray::fromStdString(e.node);
        const QByteArray target = QByteArray::fromStdString(e.target);
        item->setData(kNodeRole, node);
        item->setData(kTargetRole, target);
        item->setData(kLinkRole, e.link);
        if (e.mark == Mark::Removed)
            item->setForeground(linkColor(e.mark));
        else
            item->setBackground(nodeColor(e.mark));
        if (e.mark == Mark::Removed || !m_scene
            || (e.section != scriptfacts::Section::Node && !e.link))
            continue;
        if (e.link) {
            if (Arrow *a = m_scene->link(node, target)) {
                a->setLinkColor(linkColor(e.mark));
                a->update();
            }
        } else if (DiagramItem *n = m_scene->node(node)) {
            n->setBrush(nodeColor(e.mark));
        }
    }
    show();
}

void ComparePanel::clearMarks()
{
    // Every node and link back to the scene's colours, including items marked and then edited.
    if (m_scene) {
        for (QGraphicsItem *item : m_scene->items()) {
            if (auto *n = qgraphicsitem_cast<DiagramItem *>(item)) {
                n->setBrush(m_scene->itemColor());
            } else if (auto *a = qgraphicsitem_cast<Arrow *>(item)) {
                a->setLinkColor(m_scene->lineColor());
                a->update();
            }
        }
    }
    m_list->clear();
    m_entries.clear();
    m_title->clear();
    hide();
}

void ComparePanel::select(QListWidgetItem *item)
{
    if (item == nullptr)
        return;
    const int row = item->data(kEntryRole).toInt();
    if (row < 0 || size_t(row) >= m_entries.size())
        return;
    const Entry entry = m_entries[size_t(row)]; // a copy: the receiver may change the list
    if (entry.section != scriptfacts::Section::Node && !entry.link) {
        emit elementRequested(entry);
        return;
    }
    // A removed element has no item; the selection then stays as it is.
    m_selection->selectElement(
        item->data(kNodeRole).toByteArray(),
        item->data(kLinkRole).toBool() ? item->data(kTargetRole).toByteArray() : QByteArray());
}
