#include "findings/simulatorpanel.h"

#include "ui_simulatorpanel.h"

#include "base/documentaccess.h"
#include "lint/flowsimulator.h"
#include "model/flowdoc.h"

#include <QScrollBar>

SimulatorPanel::SimulatorPanel(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SimulatorPanel>())
{
    m_ui->setupUi(this);
    connect(m_ui->pushButton_send, &QPushButton::clicked, this, &SimulatorPanel::send);
    connect(m_ui->lineEdit_input, &QLineEdit::returnPressed, this, &SimulatorPanel::send);
    connect(m_ui->pushButton_restart, &QPushButton::clicked, this, &SimulatorPanel::restart);
}

SimulatorPanel::~SimulatorPanel() = default;

QString SimulatorPanel::trace() const
{
    return m_ui->plainTextEdit_trace->toPlainText();
}

QString SimulatorPanel::currentNode() const
{
    return m_run ? QString::fromStdString(m_run->current()) : QString();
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
    m_ui->plainTextEdit_trace->clear();
    m_root = currentDocumentRoot();
    m_start = id;
    m_inputs.clear();
    m_path.clear();
    m_run = std::make_unique<FlowSimulator>(m_root, id.toStdString());
    flush();
}

void SimulatorPanel::send()
{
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
    m_run->input(in);
    flush();
}
