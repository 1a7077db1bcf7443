/*
 * Steps a simulated call through the script and writes what happens to the trace. A restart runs
 * on the panel's thread and shows its events through flush; an input runs on m_worker against a
 * private copy of the document and comes back through a queued finish. While m_worker is joinable
 * the run belongs to it, so code that replaces the run or its copy has to join first.
 */
#include "findings/simulatorpanel.h"

#include "ui_simulatorpanel.h"

#include "base/documentaccess.h"
#include "lint/flowsimulator.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QScrollBar>

SimulatorPanel::SimulatorPanel(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SimulatorPanel>()), m_copy(nullptr, &jv_free)
{
    m_ui->setupUi(this);
    connect(m_ui->pushButton_send, &QPushButton::clicked, this, &SimulatorPanel::send);
    connect(m_ui->lineEdit_input, &QLineEdit::returnPressed, this, &SimulatorPanel::send);
    connect(m_ui->pushButton_restart, &QPushButton::clicked, this, &SimulatorPanel::restart);
}

// The worker's matching is bounded by its budget, so waiting for it is short.
SimulatorPanel::~SimulatorPanel()
{
    waitForWorker();
}

// A std::thread must be joined before it is destroyed or assigned over, or the program terminates.
// Joining also makes busy() false, which the thread's own end does not.
void SimulatorPanel::waitForWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

QString SimulatorPanel::trace() const
{
    return m_ui->plainTextEdit_trace->toPlainText();
}

QString SimulatorPanel::currentNode() const
{
    // The run belongs to the worker while it matches.
    return m_run && !busy() ? QString::fromStdString(m_run->current()) : QString();
}

void SimulatorPanel::show(const std::vector<std::string> &lines)
{
    for (const std::string &l : lines)
        m_ui->plainTextEdit_trace->appendPlainText(QString::fromStdString(l));
    QScrollBar *bar = m_ui->plainTextEdit_trace->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void SimulatorPanel::flush()
{
    const std::vector<FlowSimulator::Event> events = m_run->take();
    show(describeSimulation(flowSection(m_root), events));
    QString last;
    // Each entered node goes into the path, but only the last is signalled: entering a, b and c
    // records all three and emits c once.
    for (const FlowSimulator::Event &e : events) {
        if (e.kind == FlowSimulator::Event::Enter) {
            last = QString::fromStdString(e.node);
            m_path << last;
        }
    }
    if (!last.isEmpty())
        emit nodeEntered(last);
}

void SimulatorPanel::restart()
{
    restartAt(QString());
}

void SimulatorPanel::restartAt(const QString &id)
{
    // The worker uses both m_run and m_copy, so it must end before either is replaced. Its finish
    // may already be queued; the raised generation makes that call return early, which is why the
    // send button is enabled here.
    waitForWorker();
    ++m_generation;
    m_ui->pushButton_send->setEnabled(true);
    m_ui->plainTextEdit_trace->clear();
    m_copy.reset();
    m_root = currentDocumentRoot();
    m_start = id;
    m_inputs.clear();
    m_path.clear();
    m_run = std::make_unique<FlowSimulator>(m_root, id.toStdString());
    flush();
}

void SimulatorPanel::send()
{
    // Stays true after the matching ends until finish has joined the thread, so a second input
    // cannot overtake the first one's result.
    if (busy())
        return;
    const QString text = m_ui->lineEdit_input->text();
    const SimInput in = parseSimInput(text.toStdString());
    if (in.kind == SimInputKind::Invalid) {
        show({tr("“%1”不是输入：识别文本以F、E、S或P开头，按键以d或D开头，完成原因写成"
                 "TIMEOUT()、DONE(原因)等")
                  .arg(text)
                  .toStdString()});
        return;
    }
    // A run belongs to one document: another document (or none before) starts a new one.
    if (!m_run || m_root != currentDocumentRoot())
        restart();
    m_ui->lineEdit_input->clear();
    show({describeSimInput(in)});
    m_inputs << text;
    JsonValue *copy = jv_copy(jo_wrapping_value(m_root));
    if (copy == nullptr) {
        show({tr("内存不足，无法模拟这一输入").toStdString()});
        return;
    }
    m_copy.reset(copy);
    // The run was still pointing at the copy just freed, so it is given the new one before
    // anything else uses it.
    m_run->setRoot(jv_object(copy));
    m_ui->pushButton_send->setEnabled(false);
    FlowSimulator *run = m_run.get();
    const unsigned generation = m_generation;
    // Assigning is allowed because busy() was false above. The raw run and copy pointers stay
    // valid since restartAt and the destructor join before releasing them.
    m_worker = std::thread([this, run, in, copy, generation] {
        run->input(in);
        const std::vector<FlowSimulator::Event> events = run->take();
        const std::vector<std::string> lines =
            describeSimulation(flowSection(jv_object(copy)), events);
        // Lines and node ids are prepared here, so the panel's thread receives finished values and
        // need not touch the run.
        QStringList entered;
        for (const FlowSimulator::Event &e : events) {
            if (e.kind == FlowSimulator::Event::Enter)
                entered << QString::fromStdString(e.node);
        }
        // Queued to the panel: dropped if the panel goes first (its destructor waits for this
        // thread, so the call never outlives it either way).
        QMetaObject::invokeMethod(
            this, [this, generation, lines, entered] { finish(generation, lines, entered); },
            Qt::QueuedConnection);
    });
}

void SimulatorPanel::finish(unsigned generation, const std::vector<std::string> &lines,
                            const QStringList &entered)
{
    waitForWorker();
    if (generation != m_generation)
        return;
    m_ui->pushButton_send->setEnabled(true);
    show(lines);
    m_path << entered;
    if (!entered.isEmpty())
        emit nodeEntered(entered.back());
}
