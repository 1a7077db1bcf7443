#include "findings/findingspanel.h"

#include "findings/findingsmodel.h"
#include "ui_findingspanel.h"

#include "base/documentaccess.h"

#include <QHeaderView>
#include <QTimer>

FindingsPanel::FindingsPanel(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FindingsPanel>())
{
    m_ui->setupUi(this);
    m_model = new FindingsModel(this);
    m_ui->treeView_findings->setModel(m_model);
    m_ui->treeView_findings->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->treeView_findings->header()->setStretchLastSection(true);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kQuietMs);
    connect(m_timer, &QTimer::timeout, this, &FindingsPanel::refresh);
    connect(m_ui->treeView_findings, &QAbstractItemView::clicked, this, &FindingsPanel::onClicked);
    connect(m_ui->toolButton_recheck, &QToolButton::clicked, this, &FindingsPanel::refresh);
}

FindingsPanel::~FindingsPanel() = default;

void FindingsPanel::setVoiceFolderSource(std::function<QString()> source)
{
    m_voiceFolder = std::move(source);
}

void FindingsPanel::scheduleRefresh()
{
    m_timer->start();
}

void FindingsPanel::refresh()
{
    m_timer->stop();
    LintOptions options;
    const QString folder = m_voiceFolder ? m_voiceFolder() : QString();
    if (!folder.isEmpty())
        options.voiceFolders.push_back(folder.toStdString());
    m_model->setFindings(lintDocument(currentDocumentRoot(), options));
    m_ui->label_summary->setText(
        tr("%1个错误，%2个警告").arg(m_model->errorCount()).arg(m_model->warningCount()));
}

void FindingsPanel::onClicked(const QModelIndex &index)
{
    if (const LintFinding *f = m_model->finding(index.row()))
        emit findingActivated(*f);
}
