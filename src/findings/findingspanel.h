#pragma once
// The findings of the open script beside the property tree. It re-checks the document a moment
// after the last sign of an edit (so typing never waits for it), and a click on a finding asks
// for its element to be shown.

#include "lint/lint.h"

#include <QWidget>

#include <functional>
#include <memory>

class FindingsModel;
class QModelIndex;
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

public slots:
    // Checks the current document now.
    void refresh();
    // Checks it once edits have paused for kQuietMs.
    void scheduleRefresh();

signals:
    // The user picked a finding.
    void findingActivated(const LintFinding &finding);

private:
    void onClicked(const QModelIndex &index);

    std::unique_ptr<Ui::FindingsPanel> m_ui;
    FindingsModel *m_model = nullptr; // owned through the QObject parent
    QTimer *m_timer = nullptr;        // owned through the QObject parent
    std::function<QString()> m_voiceFolder;
};
