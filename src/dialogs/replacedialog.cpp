/*
 * Previews the replacements in the current document and carries them out. Every change of an input
 * runs refresh(), which reads the form through options(), searches and rebuilds both m_matches and
 * the rows; the two share one order, so a row number is an index into m_matches. replace() writes
 * the chosen matches, gathers the changes the document reports meanwhile and emits them together.
 * follow() ties the dialog to the current document, whose own changes lead back to refresh()
 * through a delayed, merged call.
 */
#include "dialogs/replacedialog.h"

#include "ui_replacedialog.h"

#include "base/documentaccess.h"
#include "base/documentreplace.h"
#include "base/scriptdocument.h"

#include <QCheckBox>
#include <QTimer>

ReplaceDialog::ReplaceDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ReplaceDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->lineEdit_find, &QLineEdit::textChanged, this, &ReplaceDialog::refresh);
    connect(m_ui->lineEdit_replace, &QLineEdit::textChanged, this, &ReplaceDialog::refresh);
    for (QCheckBox *box : {m_ui->checkBox_regex, m_ui->checkBox_case, m_ui->checkBox_flow,
                           m_ui->checkBox_kb, m_ui->checkBox_synonym, m_ui->checkBox_files})
        connect(box, &QCheckBox::toggled, this, &ReplaceDialog::refresh);
    connect(m_ui->treeWidget_matches, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) {
                const int row = m_ui->treeWidget_matches->indexOfTopLevelItem(item);
                if (row >= 0 && row < int(m_matches.size()))
                    emit matchActivated(m_matches[size_t(row)]);
            });
    connect(m_ui->pushButton_replace, &QPushButton::clicked, this, &ReplaceDialog::replaceCurrent);
    connect(m_ui->pushButton_replaceAll, &QPushButton::clicked, this, &ReplaceDialog::replaceAll);
    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &QDialog::close);
    // refresh() follows the current document as well; this first call connects to it before the
    // first search.
    follow(currentDocument());
    refresh();
}

ReplaceDialog::~ReplaceDialog() = default;

void ReplaceDialog::setFindText(const QString &text)
{
    // Starts a search through textChanged, which QLineEdit emits when the text really differs from
    // the old one.
    m_ui->lineEdit_find->setText(text);
}

ScriptReplaceOptions ReplaceDialog::options() const
{
    ScriptReplaceOptions o;
    o.pattern = m_ui->lineEdit_find->text().toStdString();
    o.replacement = m_ui->lineEdit_replace->text().toStdString();
    o.regex = m_ui->checkBox_regex->isChecked();
    o.caseSensitive = m_ui->checkBox_case->isChecked();
    // The ticked scopes are combined as bits; with no box ticked the value is 0.
    o.scopes = (m_ui->checkBox_flow->isChecked() ? ReplaceInFlow : 0u)
               | (m_ui->checkBox_kb->isChecked() ? ReplaceInKb : 0u)
               | (m_ui->checkBox_synonym->isChecked() ? ReplaceInSynonyms : 0u)
               | (m_ui->checkBox_files->isChecked() ? ReplaceInFiles : 0u);
    return o;
}

void ReplaceDialog::refresh()
{
    // Cancels a queued refresh: its timer still fires but finds the flag cleared, so a replace
    // followed by a direct refresh() searches once, not twice.
    m_refreshPending = false;
    follow(currentDocument());
    const ScriptReplaceOptions o = options();
    std::string error;
    m_matches.clear();
    if (!o.pattern.empty())
        m_matches = findReplacements(currentDocumentRoot(), o, &error);
    // Read before the list is cleared, since clearing loses the current row.
    const int current = m_ui->treeWidget_matches->currentIndex().row();
    QTreeWidget *list = m_ui->treeWidget_matches;
    list->clear();
    QList<QTreeWidgetItem *> rows;
    for (const ReplaceMatch &m : m_matches)
        rows << new QTreeWidgetItem(QStringList{
            QString::fromStdString(replaceElementText(m)), QString::fromStdString(m.field),
            QString::fromStdString(m.before), QString::fromStdString(m.after)});
    list->addTopLevelItems(rows);
    // Keeps the place in the list, so that repeated single replaces walk through it. With row 4
    // current and four rows left, qBound gives row 3; with no current row, -1 becomes 0.
    if (!rows.isEmpty())
        list->setCurrentItem(rows.value(qBound(0, current, rows.size() - 1)));
    if (o.pattern.empty())
        m_ui->label_status->clear();
    else if (!error.empty())
        m_ui->label_status->setText(QString::fromStdString(error));
    else
        m_ui->label_status->setText(QStringLiteral("%1处匹配").arg(m_matches.size()));
    m_ui->pushButton_replace->setEnabled(!m_matches.empty());
    m_ui->pushButton_replaceAll->setEnabled(!m_matches.empty());
}

int ReplaceDialog::replaceAll()
{
    return replace(m_matches);
}

int ReplaceDialog::replaceCurrent()
{
    const int row = m_ui->treeWidget_matches->currentIndex().row();
    if (row < 0 || row >= int(m_matches.size()))
        return 0;
    return replace({m_matches[size_t(row)]});
}

// Returns the number of values written, 0 without a document or matches. The matches may be
// m_matches itself, so nothing may rebuild that list until applyReplacements is done; the
// document's signal therefore goes to scheduleRefresh, which waits for the event loop.
int ReplaceDialog::replace(const std::vector<ReplaceMatch> &matches)
{
    ScriptDocument *doc = currentDocument();
    if (doc == nullptr || matches.empty())
        return 0;
    std::vector<DocChange> changes;
    const QMetaObject::Connection gather =
        connect(doc, &ScriptDocument::changed, this, [&changes](const std::vector<DocChange> &c) {
            changes.insert(changes.end(), c.begin(), c.end());
        });
    const int written = applyReplacements(*doc, matches);
    // The lambda writes into a local of this call, so the connection must not outlive it.
    disconnect(gather);
    if (written > 0)
        emit replaced(changes);
    // Runs last because it clears m_matches, which replaceAll passes in by reference.
    refresh();
    return written;
}

void ReplaceDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    refresh();
    m_ui->lineEdit_find->setFocus();
    m_ui->lineEdit_find->selectAll();
}

void ReplaceDialog::follow(ScriptDocument *doc)
{
    // Without this check every refresh would add another pair of connections to the same document.
    if (doc == m_document)
        return;
    // The QPointer is null when the old document has been destroyed; its connections went with it.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = doc;
    if (doc == nullptr)
        return;
    connect(doc, &ScriptDocument::changed, this, &ReplaceDialog::scheduleRefresh);
    connect(doc, &ScriptDocument::documentReset, this, &ReplaceDialog::scheduleRefresh);
}

// Writes come in bursts (a replace, a paste); the list is searched once they are done.
void ReplaceDialog::scheduleRefresh()
{
    // A hidden list is searched when it shows again; typing in the editor costs nothing then.
    if (m_refreshPending || !isVisible())
        return;
    // Further changes before the timer fires return early above, so a burst leads to one search.
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}
