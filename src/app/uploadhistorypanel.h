#pragma once
// "上传记录": the uploads recorded for the chosen server profile, newest first, in a window of its
// own beside the editor. A click on a record asks to compare that version with the open script;
// "重新上传此版本" asks to send it again.

#include <QWidget>

#include <vector>

struct UploadRecord;
class QLabel;
class QPushButton;
class QTreeWidget;

class UploadHistoryPanel : public QWidget
{
    Q_OBJECT

public:
    explicit UploadHistoryPanel(QWidget *parent = nullptr);

    // Lists records (of profile, in any order), newest first; the selection goes.
    void showRecords(const QString &profile, const std::vector<UploadRecord> &records);
    // The record number of the selected row, 0 when none is selected.
    int selectedNumber() const;
    QString profile() const { return m_profile; }

    QTreeWidget *list() const { return m_list; }
    QPushButton *reuploadButton() const { return m_reupload; }
    // The list's row texts: number, time, flow name, digest, script.
    static QStringList rowTexts(const UploadRecord &record);

signals:
    void compareRequested(int number);
    void reuploadRequested(int number);

private:
    QString m_profile;
    QLabel *m_title = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_reupload = nullptr;
};
