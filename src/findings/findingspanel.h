#pragma once
// The findings of the open script beside the property tree. A moment after the last edit it
// re-checks the script on a worker thread (looking for voice files on disk takes longer than a
// keystroke may wait in a large script). The worker reads the document itself, never a copy,
// while no edit is written (ScriptDocument::ReadAccess); an edit stops it and it runs again. A
// click on a finding asks for its element to be shown.

#include "lint/lint.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class FindingsModel;
class QModelIndex;
class QThreadPool;
class QTimer;
struct JsonObject;

namespace Ui {
class FindingsPanel;
}

class FindingsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FindingsPanel(QWidget *parent = nullptr);
    ~FindingsPanel() override;

    // Where the script's voice files are looked for: called at each check; an empty text (a
    // script never saved) leaves the files unchecked.
    void setVoiceFolderSource(std::function<QString()> source);
    FindingsModel *model() const { return m_model; }
    // How long after the last edit the check runs.
    static constexpr int kQuietMs = 400;

    // Whether a check on the worker thread has not reported yet.
    bool checking() const { return m_pending > 0; }
    // Whether a check waits for edits to pause for kQuietMs.
    bool checkScheduled() const;
    // Starts a scheduled check on the worker thread at once, as the end of kQuietMs would: tests
    // take the event instead of waiting the time.
    void startScheduledCheckNow();

    // Checks the current document now, on this thread, shows the findings and returns all of them
    // (the upload button needs the answer).
    std::vector<LintFinding> checkNow();

public slots:
    // As checkNow, for the recheck button.
    void refresh() { checkNow(); }
    // Checks the worker's copy once edits have paused for kQuietMs.
    void scheduleRefresh();

signals:
    // The user picked a finding.
    void findingActivated(const LintFinding &finding);

private:
    void onClicked(const QModelIndex &index);
    void checkInBackground();
    void show(std::vector<LintFinding> findings, unsigned generation);
    void showSummary();
    LintOptions options() const;

    std::unique_ptr<Ui::FindingsPanel> m_ui;
    FindingsModel *m_model = nullptr; // owned through the QObject parent
    QTimer *m_timer = nullptr;        // owned through the QObject parent
    std::function<QString()> m_voiceFolder;
    unsigned m_generation = 0; // of the newest check started; older results are dropped
    int m_pending = 0;
    // Last member: destroyed first, waiting for a running check before the rest goes.
    std::unique_ptr<QThreadPool> m_pool;
};
