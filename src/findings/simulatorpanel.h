#pragma once
// The offline run of the open script beside the property tree: the trace of the run, a line for
// the next input as the voice server would hand it over, and a restart. Each node the run enters
// is announced, so the canvas can show where the call is.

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

public slots:
    // Starts a new run over the current document at its start node.
    void restart();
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
};
