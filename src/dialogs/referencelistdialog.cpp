/*
 * Shows a list of script references and reports which one was clicked. setReferences keeps the
 * references and builds one row for each in the same order, so a clicked row's number serves as
 * the index into m_references.
 */
#include "dialogs/referencelistdialog.h"

#include "ui_referencelistdialog.h"

#include <QPushButton>

ReferenceListDialog::ReferenceListDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ReferenceListDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(m_ui->treeWidget_references, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) {
                // indexOfTopLevelItem gives -1 for an item that is not a top-level row; the range
                // check drops it.
                const int row = m_ui->treeWidget_references->indexOfTopLevelItem(item);
                if (row >= 0 && row < int(m_references.size()))
                    emit referenceActivated(m_references[size_t(row)]);
            });
}

ReferenceListDialog::~ReferenceListDialog() = default;

void ReferenceListDialog::setReferences(const QString &title,
                                        std::vector<ScriptReference> references)
{
    // Moved before the title is built: from here on the count must come from m_references, as the
    // parameter has been emptied.
    m_references = std::move(references);
    m_ui->label_title->setText(m_references.empty()
                                   ? title + QStringLiteral("：没有引用")
                                   : title + QStringLiteral("：%1处").arg(m_references.size()));
    QTreeWidget *list = m_ui->treeWidget_references;
    list->clear();
    QList<QTreeWidgetItem *> rows;
    for (const ScriptReference &r : m_references)
        rows << new QTreeWidgetItem(QStringList{QString::fromStdString(referencePlaceText(r)),
                                                QString::fromStdString(r.entry)});
    // The items are made without a parent; the tree takes ownership of them here.
    list->addTopLevelItems(rows);
}
