#pragma once
// The "声音" tab: every voice file the script names in a table (prompttablemodel.h), with
// listening, the two exports for the recording studio and bringing a folder of recordings in.
// The table follows the document's change notices a moment after the last edit, and only while
// it is shown: looking at every file on disk is no work for each keystroke.

#include <QWidget>

#include <memory>

class PromptTableModel;
class QModelIndex;
class QTimer;
class RecordingImportJob;
class ScriptDocument;

namespace Ui {
class PromptPanel;
}

class PromptPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PromptPanel(QWidget *parent = nullptr);
    ~PromptPanel() override;

    PromptTableModel *model() const { return m_model; }
    RecordingImportJob *importJob() const { return m_job; }
    // Follows document's notices (not owned; null stops following).
    void followDocument(ScriptDocument *document);
    // How long after the last edit the table is read again.
    static constexpr int kQuietMs = 300;

public slots:
    // Reads the table from the open script and the disk now.
    void refresh();
    void playSelected();
    void exportCsv();
    void exportScript();
    // Asks for the recordings folder and imports into the script's folder.
    void importRecordings();
    // Imports from folder into the script's folder, without asking for it.
    bool importRecordingsFrom(const QString &folder);

signals:
    // The user picked a row: the node id, or the knowledge-base prompt id when kb is true.
    void elementActivated(bool kb, const QString &id);
    // An import of recordings ended (its results in importJob()).
    void importEnded(bool cancelled);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRefresh();
    void onClicked(const QModelIndex &index);
    void onImportEnded(bool cancelled);
    bool writeExport(const QString &caption, const QString &filter, const QString &suffix,
                     const std::string &bytes);

    std::unique_ptr<Ui::PromptPanel> m_ui;
    PromptTableModel *m_model = nullptr; // owned through the QObject parent
    QTimer *m_timer = nullptr;           // owned through the QObject parent
    RecordingImportJob *m_job = nullptr; // owned through the QObject parent
    bool m_stale = true;                 // the document changed since the table was read
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_reset;
};
