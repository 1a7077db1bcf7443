#pragma once
// The offline run of the open script beside the property tree: the trace of the run, a line for
// the next input as the voice server would hand it over, and a restart. Each node the run enters
// is announced, so the canvas can show where the call is.

#include <QStringList>
#include <QWidget>

#include <memory>

class FlowSimulator;
struct JsonObject;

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

    std::unique_ptr<Ui::SimulatorPanel> m_ui;
    std::unique_ptr<FlowSimulator> m_run;
    const JsonObject *m_root = nullptr; // the document of m_run, not owned
    QString m_start;
    QStringList m_inputs;
    QStringList m_path;
};
