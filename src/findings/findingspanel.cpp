#include "findings/findingspanel.h"

#include "findings/findingsmodel.h"
#include "ui_findingspanel.h"

#include "base/documentaccess.h"

#include "model/json.h"

#include <QHeaderView>
#include <QThreadPool>
#include <QTimer>

#include <string>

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
    connect(m_timer, &QTimer::timeout, this, &FindingsPanel::checkInBackground);
    m_pool = std::make_unique<QThreadPool>();
    m_pool->setMaxThreadCount(1);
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

LintOptions FindingsPanel::options() const
{
    LintOptions options;
    const QString folder = m_voiceFolder ? m_voiceFolder() : QString();
    if (!folder.isEmpty())
        options.voiceFolders.push_back(folder.toStdString());
    return options;
}

void FindingsPanel::refresh()
{
    m_timer->stop();
    show(lintDocument(currentDocumentRoot(), options()), ++m_generation);
}

void FindingsPanel::checkInBackground()
{
    // The document changes under the GUI thread's edits, so the worker gets its own copy.
    char *text = jv_serialize(jo_wrapping_value(currentDocumentRoot()));
    std::string copy = text ? text : "";
    jv_free_text(text);
    const unsigned generation = ++m_generation;
    const LintOptions opts = options();
    ++m_pending;
    // The panel outlives the task (its destructor waits for the pool), and a result still queued
    // when the panel goes is dropped with it.
    m_pool->start([this, copy = std::move(copy), opts, generation] {
        JsonValue *doc = copy.empty() ? nullptr : jv_parse(copy.c_str());
        std::vector<LintFinding> findings = lintDocument(jv_object(doc), opts);
        jv_free(doc);
        QMetaObject::invokeMethod(
            this,
            [this, findings = std::move(findings), generation]() mutable {
                --m_pending;
                show(std::move(findings), generation);
            },
            Qt::QueuedConnection);
    });
}

void FindingsPanel::show(std::vector<LintFinding> findings, unsigned generation)
{
    if (generation != m_generation)
        return;
    m_model->setFindings(std::move(findings));
    m_ui->label_summary->setText(
        tr("%1个错误，%2个警告").arg(m_model->errorCount()).arg(m_model->warningCount()));
}

void FindingsPanel::onClicked(const QModelIndex &index)
{
    if (const LintFinding *f = m_model->finding(index.row()))
        emit findingActivated(*f);
}
