/*
 * Turns finished simulator runs into named cases, replays the saved cases on a worker thread and
 * shows their results and link coverage. Saving goes from the simulator's start, inputs and path
 * through a fresh read of the case file to a full rewrite of it. Running reads the same file on
 * the panel's thread, hands it to the one-thread pool, and gets results back through a queued call
 * that ends in showRuns. Cases and runs are kept as parallel vectors, and each list row carries
 * its index into them, which is how a picked row finds its failure text and node.
 */
#include "findings/casespanel.h"

#include "findings/simulatorpanel.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/scriptdocument.h"
#include "model/json.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// A case file larger than this is no case file a designer wrote.
constexpr qint64 kMaxCaseFileBytes = 64 << 20;

ScriptCase caseOf(const QString &name, const QString &start, const QStringList &inputs,
                  const QStringList &path)
{
    ScriptCase c;
    c.name = name.toStdString();
    c.start = start.toStdString();
    for (const QString &s : inputs)
        c.inputs.push_back(s.toStdString());
    for (const QString &s : path)
        c.path.push_back(s.toStdString());
    return c;
}

void warn(QWidget *parent, const QString &text)
{
    Prompts::current().warning(parent, QStringLiteral("用例"), text);
}

} // namespace

CasesPanel::CasesPanel(SimulatorPanel *simulator, QWidget *parent)
    : QWidget(parent), m_simulator(simulator), m_pool(std::make_unique<QThreadPool>())
{
    // With m_running admitting one batch at a time, this pool never has more than a single job to
    // wait for.
    m_pool->setMaxThreadCount(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *saveRow = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("lineEdit_caseName"));
    m_name->setPlaceholderText(tr("用例名称"));
    m_name->setAccessibleName(tr("用例名称"));
    m_save = new QPushButton(tr("保存为用例"), this);
    m_save->setObjectName(QStringLiteral("pushButton_saveCase"));
    m_save->setToolTip(tr("把当前这次模拟（输入和经过的节点）保存到流程旁的用例文件"));
    saveRow->addWidget(m_name, 1);
    saveRow->addWidget(m_save);
    layout->addLayout(saveRow);

    m_startHere = new QPushButton(tr("从选中节点开始"), this);
    m_startHere->setObjectName(QStringLiteral("pushButton_startHere"));
    m_startHere->setToolTip(tr("从流程图上选中的节点开始一次新的模拟"));
    // Index 0 puts the button left of the name field, which was added to the row earlier.
    saveRow->insertWidget(0, m_startHere);
    auto *runRow = new QHBoxLayout;
    m_runAll = new QPushButton(tr("运行全部用例"), this);
    m_runAll->setObjectName(QStringLiteral("pushButton_runCases"));
    m_clear = new QPushButton(tr("清除覆盖"), this);
    m_clear->setObjectName(QStringLiteral("pushButton_clearCoverage"));
    m_clear->setToolTip(tr("去掉流程图上未覆盖连线的虚线标记"));
    m_coverage = new QLabel(this);
    m_coverage->setObjectName(QStringLiteral("label_coverage"));
    runRow->addWidget(m_runAll);
    runRow->addWidget(m_clear);
    runRow->addWidget(m_coverage, 1);
    layout->addLayout(runRow);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget_cases"));
    m_list->setAccessibleName(tr("用例结果"));
    layout->addWidget(m_list, 1);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("label_caseDetail"));
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_detail);

    connect(m_save, &QPushButton::clicked, this, &CasesPanel::saveCurrentRun);
    connect(m_name, &QLineEdit::returnPressed, this, &CasesPanel::saveCurrentRun);
    connect(m_runAll, &QPushButton::clicked, this, &CasesPanel::runAll);
    connect(m_startHere, &QPushButton::clicked, this, &CasesPanel::startHereRequested);
    connect(m_clear, &QPushButton::clicked, this, &CasesPanel::clearCoverage);
    connect(m_list, &QListWidget::itemClicked, this, &CasesPanel::picked);
    connect(m_list, &QListWidget::itemActivated, this, &CasesPanel::picked);
}

CasesPanel::~CasesPanel()
{
    // The job uses this panel and the document, so it has to end before any member goes. A result
    // already queued by then is discarded by Qt along with its receiver.
    m_pool->waitForDone();
}

void CasesPanel::setScriptPathSource(std::function<QString()> source)
{
    m_scriptPath = std::move(source);
}

QString CasesPanel::caseFilePath() const
{
    const QString script = m_scriptPath ? m_scriptPath() : QString();
    if (script.isEmpty())
        return QString();
    return QString::fromStdString(caseFilePathFor(script.toStdString()));
}

QString CasesPanel::coverageText() const
{
    return m_coverageText;
}

// With no script path the file name is empty, which counts as an absent file and returns true.
// Callers that need a real file therefore test caseFilePath() first.
bool CasesPanel::readFile(CaseFile *file) const
{
    QFile f(caseFilePath());
    if (!f.exists())
        return true;
    // The size is tested before readAll, so an oversized file is never loaded into memory. The
    // limit is 64 << 20 = 67108864 bytes, and a file of exactly that size still passes.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxCaseFileBytes) {
        warn(const_cast<CasesPanel *>(this),
             tr("无法读取用例文件%1：%2").arg(f.fileName(), f.errorString()));
        return false;
    }
    const QByteArray bytes = f.readAll();
    std::string why;
    if (!file->read(bytes.toStdString(), &why)) {
        warn(const_cast<CasesPanel *>(this),
             tr("用例文件%1无法使用：%2").arg(f.fileName(), QString::fromStdString(why)));
        return false;
    }
    return true;
}

bool CasesPanel::saveCurrentRun()
{
    // Trimming first means a name of spaces alone is refused as empty, and " a " and "a" count as
    // the same name.
    const QString name = m_name->text().trimmed();
    if (caseFilePath().isEmpty()) {
        warn(this, tr("请先保存流程：用例保存在流程文件旁边"));
        return false;
    }
    if (name.isEmpty()) {
        warn(this, tr("请先填写用例名称"));
        m_name->setFocus();
        return false;
    }
    if (!m_simulator || m_simulator->runPath().isEmpty()) {
        warn(this, tr("还没有模拟：请先在上面输入几步再保存"));
        return false;
    }
    CaseFile file;
    // Starting from what is on disk now, and stopping if it cannot be read, matters because the
    // whole file is rewritten below: cases missing from this object would be lost.
    if (!readFile(&file))
        return false;
    if (file.has(name.toStdString())) {
        warn(this, tr("已有名为“%1”的用例，请换一个名称").arg(name));
        return false;
    }
    file.add(
        caseOf(name, m_simulator->runStart(), m_simulator->runInputs(), m_simulator->runPath()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure on
    // the way leaves the previous case file intact. The conditions run in order, so commit is
    // reached only after every byte was accepted. The length compared is in bytes, not characters.
    QSaveFile out(caseFilePath());
    const std::string text = file.text();
    if (!out.open(QIODevice::WriteOnly)
        || out.write(text.data(), qint64(text.size())) != qint64(text.size()) || !out.commit()) {
        warn(this, tr("无法写入用例文件%1：%2").arg(out.fileName(), out.errorString()));
        return false;
    }
    m_name->clear();
    m_detail->setText(tr("已保存用例“%1”").arg(name));
    return true;
}

void CasesPanel::runAll()
{
    // The flag is set and cleared on the panel's thread only, here and in showRuns, so it needs no
    // lock. The early returns below come before it is set and leave the button usable.
    if (m_running)
        return;
    if (caseFilePath().isEmpty()) {
        warn(this, tr("请先保存流程：用例保存在流程文件旁边"));
        return;
    }
    // Shared ownership keeps the cases alive from here through the worker to the queued call. A
    // case saved while the batch runs is not part of it, because the file was read before the
    // start.
    auto file = std::make_shared<CaseFile>();
    if (!readFile(file.get()))
        return;
    m_running = true;
    m_runAll->setEnabled(false);
    m_detail->setText(tr("正在运行%1个用例…").arg(file->cases().size()));
    ScriptDocument *doc = currentDocument();
    // The worker reads the document while no edit is written; the panel waits for it on its
    // way out, and a result that arrives after is dropped with the panel.
    m_pool->start([this, doc, file] {
        std::vector<CaseRun> runs;
        LinkCoverage cover;
        {
            // Declared outside the if so that the access lasts to the end of the block, covering
            // both the case runs and the coverage. It is taken before the root is fetched and
            // released before the result is posted.
            std::unique_ptr<ScriptDocument::ReadAccess> access;
            if (doc)
                access = std::make_unique<ScriptDocument::ReadAccess>(*doc);
            const JsonObject *root = doc ? doc->root() : currentDocumentRoot();
            for (const ScriptCase &c : file->cases())
                runs.push_back(runCase(root, c));
            cover = linkCoverage(root, runs);
        }
        // Widgets may be touched only on their own thread, so the result is queued to the panel
        // instead of being shown from the worker. The inner lambda is mutable because it moves its
        // captured vectors out.
        QMetaObject::invokeMethod(
            this,
            [this, file, runs = std::move(runs), cover = std::move(cover)]() mutable {
                showRuns(file->cases(), std::move(runs), std::move(cover));
            },
            Qt::QueuedConnection);
    });
}

void CasesPanel::showRuns(std::vector<ScriptCase> cases, std::vector<CaseRun> runs,
                          LinkCoverage cover)
{
    m_running = false;
    m_runAll->setEnabled(true);
    m_cases = std::move(cases);
    m_runs = std::move(runs);
    m_list->clear();
    int failed = 0;
    // Stopping at the shorter vector keeps both lookups in range.
    for (size_t i = 0; i < m_cases.size() && i < m_runs.size(); ++i) {
        const bool ok = m_runs[i].passed;
        failed += ok ? 0 : 1;
        auto *item = new QListWidgetItem(
            (ok ? tr("通过  ") : tr("失败  ")) + QString::fromStdString(m_cases[i].name), m_list);
        // picked() reads this index back, so m_cases and m_runs must be replaced together with the
        // list.
        item->setData(Qt::UserRole, int(i));
        item->setForeground(ok ? QColor(0x1b, 0x7f, 0x3b) : QColor(0xc0, 0x1c, 0x28));
        if (!ok)
            item->setToolTip(QString::fromStdString(m_runs[i].message));
    }
    // Links taken over all links: 7 covered out of 9 gives "7/9".
    m_coverageText = QStringLiteral("%1/%2").arg(cover.covered()).arg(cover.links.size());
    m_coverage->setText(tr("连线覆盖 %1").arg(m_coverageText));
    m_detail->setText(tr("%1个用例，%2个通过，%3个失败")
                          .arg(m_runs.size())
                          .arg(m_runs.size() - failed)
                          .arg(failed));
    QVector<QPair<QByteArray, QByteArray>> untaken;
    for (const FlowLink &l : cover.untaken)
        untaken.append({QByteArray::fromStdString(l.source), QByteArray::fromStdString(l.target)});
    // Sent even when the list is empty, which removes marks left by an earlier batch. runsFinished
    // comes last, when the list, the texts and running() already show the new state.
    emit untakenLinksChanged(untaken);
    emit runsFinished();
}

// Only the coverage goes; the listed results stay and can still be picked.
void CasesPanel::clearCoverage()
{
    m_coverageText.clear();
    m_coverage->clear();
    emit untakenLinksChanged({});
}

void CasesPanel::picked(QListWidgetItem *item)
{
    // A null item becomes -1 and is turned away by the range check below.
    const int i = item ? item->data(Qt::UserRole).toInt() : -1;
    if (i < 0 || size_t(i) >= m_runs.size())
        return;
    const CaseRun &r = m_runs[size_t(i)];
    if (r.passed) {
        m_detail->setText(tr("“%1”通过").arg(QString::fromStdString(m_cases[size_t(i)].name)));
        return;
    }
    QString text = QString::fromStdString(r.message);
    for (const std::string &line : r.reason)
        text += QLatin1Char('\n') + QString::fromStdString(line);
    m_detail->setText(text);
    // The node the run went to instead, or the last one it reached.
    std::string node = r.got;
    // For example, an empty got with the path F1, F2, F3 selects F3. If the path is empty too,
    // nothing is emitted and only the text changes.
    if (node.empty() && !r.path.empty())
        node = r.path.back();
    if (!node.empty())
        emit nodePicked(QByteArray::fromStdString(node));
}
