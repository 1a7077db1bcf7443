/*
 * Builds a tool window listing upload records and turns the user's clicks into two signals that
 * carry a record number; comparing and sending are left to whoever connects to them. showRecords
 * refills the list and stores each record's number under Qt::UserRole in column 0. The click
 * handler and selectedNumber read that stored number back, never the displayed text. Since 0
 * stands for no selection, a record needs a number above 0 to be uploaded again.
 */
#include "app/uploadhistorypanel.h"

#include "base/uploadhistory.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

UploadHistoryPanel::UploadHistoryPanel(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("uploadHistoryPanel"));
    setWindowTitle(tr("上传记录"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("label_uploads"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("treeWidget_uploads"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({tr("编号"), tr("时间"), tr("流程名"), tr("摘要"), tr("脚本")});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_reupload = new QPushButton(tr("重新上传此版本"), this);
    m_reupload->setObjectName(QStringLiteral("pushButton_reupload"));
    m_reupload->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_reupload);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(720, 360);

    // itemClicked comes from the mouse, so moving the selection with the arrow keys enables the
    // button without asking for a comparison.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        emit compareRequested(item->data(0, Qt::UserRole).toInt());
    });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_reupload->setEnabled(selectedNumber() > 0); });
    connect(m_reupload, &QPushButton::clicked, this, [this] {
        if (const int n = selectedNumber())
            emit reuploadRequested(n);
    });
}

QStringList UploadHistoryPanel::rowTexts(const UploadRecord &r)
{
    QString number = QString::number(r.number);
    // Record 7 made from record 3 reads "7（重传 3）", which no longer converts to a number; hence the
    // separate copy under Qt::UserRole.
    if (r.restoredFrom > 0)
        number += tr("（重传 %1）").arg(r.restoredFrom);
    return {number, r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            r.flowName, QString::fromLatin1(r.digest), r.scriptPath};
}

void UploadHistoryPanel::showRecords(const QString &profile,
                                     const std::vector<UploadRecord> &records)
{
    m_profile = profile;
    m_title->setText(tr("配置“%1”的上传记录（单击一条与当前脚本比较）").arg(profile));
    // Sorting pointers avoids copying the records; they point into the caller's vector and are not
    // kept after this call.
    std::vector<const UploadRecord *> sorted;
    for (const UploadRecord &r : records)
        sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(),
              [](const UploadRecord *a, const UploadRecord *b) { return a->number > b->number; });
    m_list->clear();
    for (const UploadRecord *r : sorted) {
        auto *item = new QTreeWidgetItem(m_list, rowTexts(*r));
        item->setData(0, Qt::UserRole, r->number);
    }
    // Every refill ends with the button off, until a row of the new list is selected.
    m_reupload->setEnabled(false);
}

int UploadHistoryPanel::selectedNumber() const
{
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    return items.isEmpty() ? 0 : items.first()->data(0, Qt::UserRole).toInt();
}
