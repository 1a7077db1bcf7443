#pragma once
// The replace window (Ctrl+H): a text or a regular expression, case, the scopes, and a preview
// of every value it changes with its element and field. A click on a row asks for its element to
// be shown; "替换" changes the current row's value, "全部替换" every listed one. Each replace
// writes through the open script's owner and then says so (replaced), so that the window ends
// the edit as one undo step. The list follows the document: after any change it is searched
// afresh.

#include "lint/scriptreplace.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

namespace Ui {
class ReplaceDialog;
}

class ScriptDocument;

class ReplaceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReplaceDialog(QWidget *parent = nullptr);
    ~ReplaceDialog() override;

    // Puts text into the find box (the find bar's text, when the window opens the dialog).
    void setFindText(const QString &text);
    ScriptReplaceOptions options() const;
    // The values the preview lists, in its order.
    const std::vector<ReplaceMatch> &matches() const { return m_matches; }
    // Searches the current document again and fills the list.
    void refresh();
    // Carries out every listed match, or the current row's; the number of values written.
    int replaceAll();
    int replaceCurrent();

signals:
    // A replace was written, changing these units; the edit it made is complete. Views that
    // follow only undo and redo (the canvas) follow these changes too.
    void replaced(const std::vector<DocChange> &changes);
    // The user picked the row of match.
    void matchActivated(const ReplaceMatch &match);

protected:
    void showEvent(QShowEvent *event) override;

private:
    int replace(const std::vector<ReplaceMatch> &matches);
    void follow(ScriptDocument *doc);
    void scheduleRefresh();

    std::unique_ptr<Ui::ReplaceDialog> m_ui;
    std::vector<ReplaceMatch> m_matches;
    QPointer<ScriptDocument> m_document; // the owner whose changes the list follows; not owned
    bool m_refreshPending = false;
};
