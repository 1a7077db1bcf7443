#pragma once
// The saved conversations of the "模拟" tab: keeps the simulator's current run as a case in the
// script's case file ("<script>.cases.json"), runs every case on a worker thread and lists which
// passed, and shows which links no case takes (dashed on the canvas, "N/M" in the tab) until the
// marks are cleared.

#include "lint/scriptcases.h"

#include <QPair>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QThreadPool;
class SimulatorPanel;

class CasesPanel : public QWidget
{
    Q_OBJECT

public:
    // simulator (not owned) is the run "保存为用例" keeps.
    explicit CasesPanel(SimulatorPanel *simulator, QWidget *parent = nullptr);
    ~CasesPanel() override;

    // Where the open script lies; empty for a script not saved yet, which has no case file.
    void setScriptPathSource(std::function<QString()> source);
    // The case file of the open script; empty without one.
    QString caseFilePath() const;

    // The cases of the last "运行全部用例" and how each went, in the file's order.
    const std::vector<ScriptCase> &cases() const { return m_cases; }
    const std::vector<CaseRun> &runs() const { return m_runs; }
    // "N/M" once cases ran, empty after clearing.
    QString coverageText() const;
    // Whether a run of the cases is under way.
    bool running() const { return m_running; }

public slots:
    // Keeps the simulator's run under the name typed beside the button. False when it was not
    // kept: no name, a name taken, no run, a script without a file, or the file cannot be read
    // or written (each said in a warning).
    bool saveCurrentRun();
    // Reads the case file again and runs every case against the open script in the background;
    // runsFinished comes when the list is filled.
    void runAll();
    // Takes the coverage marks off the canvas.
    void clearCoverage();

signals:
    void runsFinished();
    // The links no case takes, as (source, target) ids; empty when the marks are cleared.
    void untakenLinksChanged(const QVector<QPair<QByteArray, QByteArray>> &links);
    // A listed case was picked: the node where its path parted from the expected one.
    void nodePicked(const QByteArray &id);
    // "从选中节点开始": the simulator should start over at the node selected on the canvas.
    void startHereRequested();

private:
    // Reads the case file into *file; an absent file is an empty one. False, with a warning,
    // when it cannot be read or is not a case file.
    bool readFile(CaseFile *file) const;
    void showRuns(std::vector<ScriptCase> cases, std::vector<CaseRun> runs, LinkCoverage cover);
    void picked(QListWidgetItem *item);

    SimulatorPanel *m_simulator;
    std::function<QString()> m_scriptPath;
    QLineEdit *m_name = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_runAll = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_startHere = nullptr;
    QLabel *m_coverage = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_detail = nullptr;
    std::vector<ScriptCase> m_cases;
    std::vector<CaseRun> m_runs;
    QString m_coverageText;
    bool m_running = false;
    std::unique_ptr<QThreadPool> m_pool;
};
