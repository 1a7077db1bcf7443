#pragma once
// Runs the automatic layout of the canvas ("自动布局") in the layout program (talvane-layout), a
// child process, with a small panel over the canvas that shows it is under way and offers to
// cancel it. Graphviz cannot be stopped half-way, but a process can: a cancel, and the end of
// the runner (the window closing), kill it at once. The scene is read in one pass when the layout
// starts; the graph is ordered, indexed and written out on the worker thread, and the positions
// are applied, all in one go, when it is done; nodes deleted
// meanwhile are skipped, and a cancelled layout changes nothing. Without the program (not
// installed beside the editor) the layout runs on a worker thread, which a cancel cannot stop.

#include "canvas/flowlayout.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class DiagramScene;
class QFrame;
class QGraphicsView;
class QLabel;
class QProcess;
class QProgressBar;
class QPushButton;

class LayoutRunner : public QObject
{
    Q_OBJECT

public:
    // scene and view are not owned; the panel is a child of view.
    LayoutRunner(DiagramScene *scene, QGraphicsView *view, QObject *parent = nullptr);
    // Kills the layout program still running; waits for a layout on the worker thread.
    ~LayoutRunner() override;

    // The layout program: $TALVANE_LAYOUT_PROGRAM when set, else talvane-layout beside this
    // program or in the package's lib/talvane folder; empty when there is none.
    static QString layoutProgram();

    // Lays out the selected nodes when two or more are selected, else every node. False (and
    // nothing happens) while a layout is running, or while the worker of a cancelled one has
    // not yet come to its end.
    bool start();
    bool isRunning() const { return m_job != nullptr; }
    // Gives up the running layout: its result will not be applied.
    void cancel();
    QFrame *progressPanel() const { return m_panel; }
    // The process id of the running layout program; 0 when none runs.
    qint64 processId() const;

signals:
    // After the positions were applied (moved nodes) or the layout was given up or failed (-1).
    void finished(int moved);

private:
    struct Job
    {
        flowlayout::Graph graph;
        flowlayout::Result result;
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        bool viaProcess = false; // laid out by the layout program, not on the worker
    };
    void workerDone();
    void startProcess(const QString &program, const std::shared_ptr<Job> &job,
                      const QByteArray &graphText);
    void stopProcess();

    DiagramScene *m_scene = nullptr; // not owned
    QGraphicsView *m_view = nullptr; // not owned
    QFrame *m_panel = nullptr;       // owned by the view
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancelButton = nullptr;
    std::shared_ptr<Job> m_job; // the running layout's; null when none runs or it was given up
    std::shared_ptr<Job> m_workerJob; // the worker's, which may still run after a cancel
    std::thread m_worker;             // joined before the next one starts and on destruction
    QProcess *m_process = nullptr;    // the running layout program, owned; null when none
};
