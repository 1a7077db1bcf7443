#pragma once
// The offline run of the open script beside the property tree: the trace of the run, a line for
// the next input as the voice server would hand it over, and a restart. Each node the run enters
// is announced, so the canvas can show where the call is.
//
// An input is matched on a thread of its own, against a copy of the script taken when it is
// sent: matching many regular expressions takes up to its time budget, which the window does not
// wait for, and edits made meanwhile count from the next input, as they always did.

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>
#include <vector>

class FlowSimulator;
struct JsonObject;
struct JsonValue;

namespace Ui {
class SimulatorPanel;
}

class SimulatorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SimulatorPanel(QWidget *parent = nullptr);
    ~SimulatorPanel() override;

    // The trace shown, one line per step.
    QString trace() const;
    // The node waiting for input; empty before a run and once the call has ended.
    QString currentNode() const;
    // The run as a saved conversation keeps it: the node it began at (empty: the start node),
    // the inputs handed over and the nodes entered, in order.
    QString runStart() const { return m_start; }
    QStringList runInputs() const { return m_inputs; }
    QStringList runPath() const { return m_path; }
    // Whether an input is being matched; a send meanwhile leaves its text in the line.
    bool busy() const { return m_worker.joinable(); }

public slots:
    // Starts a new run over the current document at its start node.
    void restart();
    // Starts a new run at the node id (empty: the start node), as if the call had reached it.
    void restartAt(const QString &id);
    // Hands the input line's text to the run (starting one first when there is none) and clears
    // the line; a text that is no input is said so in the trace and stays in the line.
    void send();

signals:
    void nodeEntered(const QString &id);

private:
    void show(const std::vector<std::string> &lines);
    void flush();
    // Shows what the worker's input did, on the panel's thread.
    void finish(unsigned generation, const std::vector<std::string> &lines,
                const QStringList &entered);
    void waitForWorker();

    std::unique_ptr<Ui::SimulatorPanel> m_ui;
    std::unique_ptr<FlowSimulator> m_run;
    const JsonObject *m_root = nullptr; // the document of m_run, not owned
    QString m_start;
    QStringList m_inputs;
    QStringList m_path;
    // The copy the last input was matched against; m_run reads it until the next one.
    std::unique_ptr<JsonValue, void (*)(JsonValue *)> m_copy;
    std::thread m_worker;
    // Counts restarts, so an input's result that arrives after one is not shown in the new run.
    unsigned m_generation = 0;
};
