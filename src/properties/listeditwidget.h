#pragma once
// An in-cell editor for a list of strings: entries can be added, deleted, moved and edited in
// place, picked from candidates ("H"), synonym groups ("W") or an imported voice file ("F"). The
// list is delivered only when confirmed, or after a question when the editor is left otherwise.

#include <QAbstractItemDelegate>
#include <QStringList>
#include <QWidget>
#include <memory>

class QListWidgetItem;
class QMenu;
class QToolButton;

namespace Ui {
class ListEditWidget;
}

class ListEditWidget : public QWidget
{
    Q_OBJECT

public:
    ListEditWidget(bool showWord, bool showFile, QStringList candidates, QWidget *parent = nullptr);
    ~ListEditWidget() override;

    // Shows the strings as the entries, in place of any shown before, and makes list the stored
    // list.
    void setList(const QStringList &list);
    // The list to commit; asks whether to submit unsaved changes when nothing has settled it yet.
    QStringList resultList();
    // The list last set or confirmed, without asking anything.
    const QStringList &storedList() const { return m_stored; }

    // Where the "F" button's conversion of the chosen WAV file goes. The voice server and the
    // check look for the stored name in the script's folder, so a file from elsewhere is
    // converted into a copy there and the original stays as it is; a file already there is
    // converted in place, which loses its original form.
    struct VoiceTarget
    {
        QString path;         // the file written
        QString entry;        // the name stored in the list
        bool inPlace = false; // path is the chosen file itself
    };
    // The target for chosen given the script's folder (empty for a script not saved yet, whose
    // voice files can only be converted where they are).
    static VoiceTarget voiceTarget(const QString &chosen, const QString &scriptFolder);
    // The question before a file is converted in place; rate and channels describe it as it is.
    static QString inPlaceQuestion(const QString &fileName, unsigned rate, unsigned channels);

signals:
    void commitData(QWidget *editor);
    void closeEditor(QWidget *editor,
                     QAbstractItemDelegate::EndEditHint hint = QAbstractItemDelegate::NoHint);

public slots:
    void add();
    void del();
    void file();
    // Plays the current entry's voice file, or every voice file of the list when none is current.
    void listen();
    void word();
    void help();
    void up();
    void down();
    void save();
    void cancel();
    void editList(QListWidgetItem *item);

protected:
    // Insert adds an entry, Ctrl+Enter confirms the list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepFocusForTheView();
    QStringList collectEntries() const;
    void finishInPlaceEdit();
    // Shows the menu below the button; false when it was closed without a choice.
    bool runMenu(QMenu &menu, QToolButton *below, QString *chosenText);
    // Puts text into the entry at row, or appends it as a new last entry when row is no entry.
    void placeText(const QString &text, int row);
    void insertChosen(const QString &text);

    std::unique_ptr<Ui::ListEditWidget> m_ui;
    QStringList m_stored;
    bool m_decided = false;
    QStringList m_candidates;
};
