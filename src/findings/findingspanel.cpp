/*
 * Runs the script check and shows its result, either at once on the calling thread (checkNow) or
 * on a single worker after edits pause. An edit restarts the timer, its timeout queues a check on
 * the pool, and the worker posts the summary back to the panel's thread, where the model and label
 * are updated. Every check takes a new m_generation, and a result with an older number is
 * discarded.
 */
#include "findings/findingspanel.h"

#include "findings/findingsmodel.h"
#include "ui_findingspanel.h"

#include "base/documentaccess.h"
#include "base/scriptdocument.h"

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
    // One thread makes checks run one after another in the order they were started.
    m_pool->setMaxThreadCount(1);
    connect(m_ui->treeView_findings, &QAbstractItemView::clicked, this, &FindingsPanel::onClicked);
    connect(m_ui->toolButton_recheck, &QToolButton::clicked, this, &FindingsPanel::refresh);
    if (ScriptDocument *doc = currentDocument()) {
        connect(doc, &ScriptDocument::changed, this, &FindingsPanel::scheduleRefresh);
        connect(doc, &ScriptDocument::documentReset, this, &FindingsPanel::scheduleRefresh);
    }
}

FindingsPanel::~FindingsPanel() = default;

void FindingsPanel::setVoiceFolderSource(std::function<QString()> source)
{
    m_voiceFolder = std::move(source);
}

void FindingsPanel::scheduleRefresh()
{
    // Starting a running timer begins its interval again, so steady typing keeps pushing the check
    // back.
    m_timer->start();
}

bool FindingsPanel::checkScheduled() const
{
    return m_timer->isActive();
}

void FindingsPanel::startScheduledCheckNow()
{
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    checkInBackground();
}

LintOptions FindingsPanel::options() const
{
    LintOptions options;
    const QString folder = m_voiceFolder ? m_voiceFolder() : QString();
    if (!folder.isEmpty())
        options.voiceFolders.push_back(folder.toStdString());
    return options;
}

std::vector<LintFinding> FindingsPanel::checkNow()
{
    // A waiting check is cancelled because this one covers the same edits. Raising the generation
    // also discards the result of a background check still under way. The findings are passed by
    // copy, since the caller gets the full list, including those beyond the table's rows.
    m_timer->stop();
    std::vector<LintFinding> findings = lintDocument(currentDocumentRoot(), options());
    show(findings, ++m_generation);
    return findings;
}

void FindingsPanel::checkInBackground()
{
    // The document, the options and the generation are read here, on the panel's thread; the task
    // works with its own copies of them.
    ScriptDocument *doc = currentDocument();
    const unsigned generation = ++m_generation;
    LintOptions opts = options();
    ++m_pending;
    // The panel outlives the task (its destructor waits for the pool), and a result still queued
    // when the panel goes is dropped with it. The worker reads the document itself, while no
    // edit is written; an edit that comes meanwhile stops it, and the check runs again once the
    // edits pause.
    m_pool->start([this, doc, opts, generation]() mutable {
        LintSummary summary;
        if (doc != nullptr) {
            // Read access lasts to the end of this block, so it is given up before the result is
            // posted.
            ScriptDocument::ReadAccess access(*doc);
            opts.stop = &doc->stopRequested();
            summary = lintDocumentSummary(doc->root(), opts, FindingsModel::kMaxRows);
        } else {
            summary = lintDocumentSummary(nullptr, opts, FindingsModel::kMaxRows);
        }
        QMetaObject::invokeMethod(
            this,
            [this, summary = std::move(summary), generation]() mutable {
                // Counted down before the generation is looked at: a discarded result has reported
                // too, and checking() would otherwise stay true.
                --m_pending;
                if (generation != m_generation)
                    return;
                // A stopped check has an incomplete summary, so the old rows stay until the
                // repeated check ends. An outdated one returned above and needs no repeat, as a
                // newer check has been started.
                if (summary.stopped) {
                    scheduleRefresh();
                    return;
                }
                m_model->setSummary(std::move(summary));
                showSummary();
            },
            Qt::QueuedConnection);
    });
}

void FindingsPanel::show(std::vector<LintFinding> findings, unsigned generation)
{
    if (generation != m_generation)
        return;
    m_model->setFindings(std::move(findings));
    showSummary();
}

void FindingsPanel::showSummary()
{
    QString summary =
        tr("%1个错误，%2个警告").arg(m_model->errorCount()).arg(m_model->warningCount());
    if (m_model->truncated())
        summary += tr("（只列出前%1条）").arg(FindingsModel::kMaxRows);
    m_ui->label_summary->setText(summary);
}

void FindingsPanel::onClicked(const QModelIndex &index)
{
    if (const LintFinding *f = m_model->finding(index.row()))
        emit findingActivated(*f);
}
