/*
 * Carries one layout at a time from the scene to the moved nodes. start() takes the snapshot and
 * the worker thread makes the graph, then either lays it out itself or posts its text back for
 * startProcess to feed to the child process. Both ways end in workerDone, which applies the
 * positions. Every posted step first compares its job with m_job, so whatever a cancelled layout
 * still delivers is dropped. A job's done flag tells start() whether a cancelled layout still
 * occupies the worker.
 */
#include "canvas/layoutrunner.h"

#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

LayoutRunner::LayoutRunner(DiagramScene *scene, QGraphicsView *view, QObject *parent)
    : QObject(parent), m_scene(scene), m_view(view)
{
    m_panel = new QFrame(view);
    m_panel->setObjectName(QStringLiteral("layoutProgress"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(m_panel);
    layout->setContentsMargins(8, 4, 8, 4);
    m_label = new QLabel(m_panel);
    m_bar = new QProgressBar(m_panel);
    m_bar->setObjectName(QStringLiteral("progressBar_layout"));
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(120);
    m_cancelButton = new QPushButton(tr("取消"), m_panel);
    m_cancelButton->setObjectName(QStringLiteral("pushButton_cancelLayout"));
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &LayoutRunner::cancel);
    m_panel->hide();
}

LayoutRunner::~LayoutRunner()
{
    // The worker posts to this object, so it is joined before the object goes; destroying a
    // joinable std::thread would also end the program. The cancel flag lets layOut return at its
    // next check.
    stopProcess();
    if (m_job)
        m_job->cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

QString LayoutRunner::layoutProgram()
{
    const QString set = qEnvironmentVariable("TALVANE_LAYOUT_PROGRAM");
    QStringList candidates;
    // A path that is set but not executable gives an empty result: the folders below are not tried
    // then, and start() lays out on the worker.
    if (!set.isEmpty()) {
        candidates << set;
    } else {
        const QDir own(QCoreApplication::applicationDirPath());
        candidates << own.filePath(QStringLiteral("talvane-layout"))
                   << own.filePath(QStringLiteral("../lib/talvane/talvane-layout"));
    }
    for (const QString &candidate : qAsConst(candidates)) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return QString();
}

qint64 LayoutRunner::processId() const
{
    return m_process != nullptr ? m_process->processId() : 0;
}

void LayoutRunner::stopProcess()
{
    if (m_process == nullptr)
        return;
    // Cleared and disconnected before the kill, because waitForFinished emits finished from within
    // this call, and the handler must not run for a process being deleted here.
    QProcess *p = m_process;
    m_process = nullptr;
    p->disconnect(this);
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        // A killed process ends at once; waiting reaps it, so no zombie is left.
        p->waitForFinished(5000);
    }
    delete p;
}

void LayoutRunner::startProcess(const QString &program, const std::shared_ptr<Job> &job,
                                const QByteArray &graphText)
{
    m_process = new QProcess;
    QProcess *p = m_process;
    // What the program says on its error channel is not for the user.
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardErrorFile(QProcess::nullDevice());
    connect(p, &QProcess::started, this, [p, graphText] {
        p->write(graphText);
        p->closeWriteChannel();
    });
    connect(p, &QProcess::errorOccurred, this, [this, p, job](QProcess::ProcessError e) {
        // A crash also emits finished and is dealt with there; a program that failed to start
        // never emits it.
        if (e != QProcess::FailedToStart || m_process != p)
            return;
        job->result.ok = false;
        job->result.error = tr("无法运行自动布局程序");
        job->done = true;
        // Queued because the error can be raised inside p->start(): a listener that starts a new
        // layout on finished(-1) would otherwise have p deleted in the middle of its own call.
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                if (m_job == job)
                    workerDone();
            },
            Qt::QueuedConnection);
    });
    connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, p, job](int, QProcess::ExitStatus status) {
                if (m_process != p)
                    return;
                const QByteArray out = p->readAllStandardOutput();
                // The exit code is ignored and the text decides: for three nodes, "ok" with two
                // positions is refused, while an "error" text is accepted and keeps the program's
                // own reason.
                if (status != QProcess::NormalExit
                    || !flowlayout::readResultText(out, job->graph.nodes.size(), &job->result)) {
                    job->result.ok = false;
                    job->result.error = tr("自动布局程序异常结束");
                }
                job->done = true;
                // Let go before workerDone, so a start() called by a listener does not delete p
                // during its own signal.
                m_process = nullptr;
                p->deleteLater();
                if (m_job == job)
                    workerDone();
            });
    p->start(program, QStringList());
}

bool LayoutRunner::start()
{
    if (m_job || (m_workerJob && !m_workerJob->done))
        return false;
    // A thread that has ended stays joinable, and assigning over it would end the program. With
    // done set, at most the graph text of a cancelled process job is still being made.
    if (m_worker.joinable())
        m_worker.join();
    stopProcess();
    int selectedNodes = 0;
    for (QGraphicsItem *item : m_scene->selectedItems())
        selectedNodes += item->type() == DiagramItem::Type;
    auto job = std::make_shared<Job>();
    // Only the one pass over the scene is made here; the rest of the graph's making is the
    // worker's, so a large flow does not hold the window up before the layout even starts.
    auto snapshot = std::make_shared<const flowlayout::Snapshot>(
        flowlayout::snapshotOf(m_scene, selectedNodes >= 2));
    const QString program = layoutProgram();
    job->viaProcess = !program.isEmpty();
    m_job = job;
    m_workerJob = job;

    m_label->setText(tr("自动布局：%1个节点…").arg(snapshot->nodes.size()));
    // Graphviz says nothing of its progress: a busy bar while it works.
    m_bar->setRange(0, 0);
    m_panel->adjustSize();
    m_panel->move(8, 8);
    m_panel->show();
    m_panel->raise();

    m_worker = std::thread([this, job, snapshot, program] {
        job->graph = flowlayout::graphFrom(*snapshot);
        if (job->viaProcess) {
            auto text = std::make_shared<const QByteArray>(flowlayout::graphText(job->graph));
            // The program is started on the runner's thread, which owns the process.
            QMetaObject::invokeMethod(
                this,
                [this, job, program, text] {
                    if (m_job == job)
                        startProcess(program, job, *text);
                },
                Qt::QueuedConnection);
            return;
        }
        job->result = flowlayout::layOut(job->graph, &job->cancel);
        job->done = true;
        // Runs on the GUI thread; dropped by Qt if this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                if (m_job == job)
                    workerDone();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void LayoutRunner::cancel()
{
    if (!m_job)
        return;
    m_job->cancel = true;
    // The program is killed (or never started); a layout on the worker runs on to its end in the
    // background, its result unused.
    stopProcess();
    // stopProcess has disconnected the handlers that set done, so without this start() would keep
    // refusing.
    if (m_job->viaProcess)
        m_job->done = true;
    m_job.reset();
    m_panel->hide();
    emit finished(-1);
}

void LayoutRunner::workerDone()
{
    // Moving empties m_job first, so a listener of finished can already call start().
    const std::shared_ptr<Job> job = std::move(m_job);
    m_panel->hide();
    if (!job->result.ok || job->cancel) {
        emit finished(-1);
        return;
    }
    std::vector<std::pair<QString, QPointF>> positions;
    positions.reserve(job->graph.nodes.size());
    // An ok result has one position per node in graph order, whichever way it was made, so index i
    // pairs them.
    for (size_t i = 0; i < job->graph.nodes.size(); ++i)
        positions.emplace_back(job->graph.nodes[i].id, job->result.positions[i]);
    emit finished(flowlayout::applyPositions(m_scene, positions));
}
