/*
 * Shows the script's voice files in a table and runs the exports and the recordings import from
 * it. Document notices go through scheduleRefresh, which marks the table stale and starts the
 * quiet timer only while the panel is visible; showEvent catches up later. refresh is the one
 * place that rebuilds rows and summary, and the exports call it first. An import runs in
 * RecordingImportJob and reports back through signals, with onImportEnded restoring the buttons
 * and rereading the table.
 */
#include "voicefiles/promptpanel.h"
#include "ui_promptpanel.h"

#include "voicefiles/listen.h"
#include "voicefiles/prompttablemodel.h"
#include "voicefiles/recordingimportjob.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/scriptdocument.h"
#include "lint/prompttable.h"
#include "model/replacefile.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

#include <set>

PromptPanel::PromptPanel(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PromptPanel>())
{
    m_ui->setupUi(this);
    m_model = new PromptTableModel(this);
    m_ui->tableView_prompts->setModel(m_model);
    m_ui->tableView_prompts->horizontalHeader()->setStretchLastSection(false);
    m_ui->tableView_prompts->horizontalHeader()->setSectionResizeMode(PromptTableModel::Text,
                                                                      QHeaderView::Stretch);
    m_ui->tableView_prompts->verticalHeader()->hide();
    m_timer = new QTimer(this);
    // Each start() begins the interval again, so a burst of edits costs one refresh: edits at 0,
    // 100 and 200 ms lead to a single one at about 500 ms.
    m_timer->setSingleShot(true);
    m_timer->setInterval(kQuietMs);
    connect(m_timer, &QTimer::timeout, this, &PromptPanel::refresh);
    m_job = new RecordingImportJob(this);

    connect(m_ui->toolButton_refresh, &QToolButton::clicked, this, &PromptPanel::refresh);
    connect(m_ui->toolButton_play, &QToolButton::clicked, this, &PromptPanel::playSelected);
    connect(m_ui->toolButton_stop, &QToolButton::clicked, this, [] { stopListening(); });
    connect(m_ui->toolButton_exportCsv, &QToolButton::clicked, this, &PromptPanel::exportCsv);
    connect(m_ui->toolButton_exportScript, &QToolButton::clicked, this, &PromptPanel::exportScript);
    connect(m_ui->toolButton_importRecordings, &QToolButton::clicked, this,
            &PromptPanel::importRecordings);
    // Cancel only tells the job; the buttons change back when the job emits finished and
    // onImportEnded runs.
    connect(m_ui->toolButton_cancelImport, &QToolButton::clicked, m_job,
            &RecordingImportJob::cancel);
    connect(m_ui->tableView_prompts, &QAbstractItemView::clicked, this, &PromptPanel::onClicked);
    connect(m_ui->tableView_prompts, &QAbstractItemView::doubleClicked, this,
            &PromptPanel::playSelected);
    connect(m_job, &RecordingImportJob::progress, this,
            [this](int done, int total, const QString &line) {
                m_ui->progressBar_import->setMaximum(total);
                m_ui->progressBar_import->setValue(done);
                m_ui->progressBar_import->setToolTip(line);
            });
    connect(m_job, &RecordingImportJob::finished, this, &PromptPanel::onImportEnded);
}

// Defined here because destroying the unique_ptr needs the complete Ui::PromptPanel, which the
// header only forward-declares.
PromptPanel::~PromptPanel() = default;

void PromptPanel::followDocument(ScriptDocument *document)
{
    // Only these two connections are cut, so a document followed earlier no longer triggers
    // refreshes. On the first call both handles are empty and disconnecting them does nothing.
    disconnect(m_changed);
    disconnect(m_reset);
    if (document) {
        m_changed = connect(document, &ScriptDocument::changed, this,
                            [this](const std::vector<DocChange> &) { scheduleRefresh(); });
        m_reset =
            connect(document, &ScriptDocument::documentReset, this, &PromptPanel::scheduleRefresh);
    }
    // Also needed for a null document, since the rows on show still belong to the previous one.
    scheduleRefresh();
}

void PromptPanel::scheduleRefresh()
{
    // Set even when hidden: no timer runs then, and this flag is what makes showEvent read the
    // table.
    m_stale = true;
    if (isVisible())
        m_timer->start();
}

void PromptPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void PromptPanel::refresh()
{
    // A refresh from a button or an export also covers the pending one, so the timer is stopped
    // rather than left to repeat the disk work.
    m_timer->stop();
    m_stale = false;
    const JsonObject *root = currentDocumentRoot();
    m_model->setRows(promptTable(
        root, promptFolders(root, QFile::encodeName(currentScriptFolder()).toStdString())));
    std::set<std::string> files;
    size_t bad = 0;
    for (const PromptRow &r : m_model->rows()) {
        // insert().second is true only for the first row naming a file, so a file used in several
        // places counts once. The insert must stay on the left of the &&, or files that are
        // present would never enter the set. Rows a.wav (missing), a.wav (missing) and b.wav
        // (present) give 3 places, 2 files, 1 bad.
        if (files.insert(r.file).second && r.status != PromptStatus::Present)
            ++bad;
    }
    m_ui->label_summary->setText(
        tr("%1 处，%2 个文件，%3 个有问题").arg(m_model->rows().size()).arg(files.size()).arg(bad));
    m_ui->tableView_prompts->resizeColumnsToContents();
}

void PromptPanel::onClicked(const QModelIndex &index)
{
    if (const PromptRow *r = m_model->rowAt(index))
        emit elementActivated(r->knowledgeBase, QString::fromStdString(r->element));
}

void PromptPanel::playSelected()
{
    QStringList entries;
    const QModelIndexList rows = m_ui->tableView_prompts->selectionModel()->selectedRows();
    for (const QModelIndex &i : rows) {
        // The table keeps file names as encoded bytes, while listenTo takes QStrings and encodes
        // them again for the lookup. A file named by two selected rows is played twice.
        if (const PromptRow *r = m_model->rowAt(i))
            entries << QFile::decodeName(QByteArray::fromStdString(r->file));
    }
    // With nothing selected the list is empty, and listenTo answers with its own warning.
    listenTo(this, entries);
}

bool PromptPanel::writeExport(const QString &caption, const QString &filter, const QString &suffix,
                              const std::string &bytes)
{
    // The suggested name is the script's folder plus "/prompts" and the suffix, such as
    // prompts.csv; without a script folder the dialog gets no suggestion.
    const QString folder = currentScriptFolder();
    const QString path = Prompts::current().saveFile(
        this, caption, folder.isEmpty() ? QString() : folder + QStringLiteral("/prompts") + suffix,
        filter);
    // An empty path means that no file was chosen, so this ends without a message.
    if (path.isEmpty())
        return false;
    if (replaceFileBytes(QFile::encodeName(path).constData(), bytes.data(), bytes.size()) != 0) {
        Prompts::current().warning(this, caption, tr("无法写入文件“%1”。").arg(path));
        return false;
    }
    return true;
}

void PromptPanel::exportCsv()
{
    // Edits still waiting for the quiet timer would otherwise be missing from the exported rows.
    refresh();
    writeExport(tr("导出声音表格"), tr("CSV 文件 (*.csv)"), QStringLiteral(".csv"),
                promptTableCsv(m_model->rows()));
}

void PromptPanel::exportScript()
{
    refresh();
    writeExport(tr("导出录音稿"), tr("文本文件 (*.txt)"), QStringLiteral(".txt"),
                recordingScript(m_model->rows()));
}

void PromptPanel::importRecordings()
{
    const QString caption = tr("导入录音");
    // Checked before the folder dialog, so the user is not asked for a folder that could not be
    // used.
    if (currentScriptFolder().isEmpty()) {
        Prompts::current().warning(this, caption, tr("请先保存脚本：录音将导入到脚本所在目录。"));
        return;
    }
    const QString folder = Prompts::current().directory(this, caption, QString());
    if (!folder.isEmpty())
        importRecordingsFrom(folder);
}

// True means the import has started, not that it succeeded; the outcome arrives later in
// onImportEnded. The script folder is checked again because this slot can be called without
// importRecordings, and a second import is refused while one runs.
bool PromptPanel::importRecordingsFrom(const QString &folder)
{
    const QString target = currentScriptFolder();
    if (target.isEmpty() || m_job->running())
        return false;
    // Collected from the document itself, not from the table, whose rows may be stale.
    const std::vector<std::string> files =
        distinctPromptFiles(collectPrompts(currentDocumentRoot()));
    if (!m_job->start(files, folder, target, false)) {
        Prompts::current().warning(this, tr("导入录音"), tr("无法读取目录“%1”。").arg(folder));
        return false;
    }
    // Touched only after a successful start, so a refused folder leaves the buttons as they were.
    // The import button stays disabled until onImportEnded.
    m_ui->progressBar_import->setMaximum(int(files.size()));
    m_ui->progressBar_import->setValue(0);
    m_ui->progressBar_import->setVisible(true);
    m_ui->toolButton_cancelImport->setVisible(true);
    m_ui->toolButton_importRecordings->setEnabled(false);
    return true;
}

void PromptPanel::onImportEnded(bool cancelled)
{
    m_ui->progressBar_import->setVisible(false);
    m_ui->toolButton_cancelImport->setVisible(false);
    m_ui->toolButton_importRecordings->setEnabled(true);
    // Read again after the import, so files it brought in show their new status.
    refresh();
    QStringList lines;
    for (const RecordingResult &r : m_job->results())
        lines << RecordingImportJob::resultLine(r);
    if (cancelled)
        lines << tr("导入已取消，其余文件未导入。");
    // Emitted before the message box, which may hold this function until the user closes it;
    // listeners need not wait for that.
    emit importEnded(cancelled);
    Prompts::current().information(this, tr("导入录音"), lines.join(QLatin1Char('\n')));
}
