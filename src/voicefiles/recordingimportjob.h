#pragma once
// The window's recordings import (lint/recordingimport.h) on a worker thread, one file after the
// other, reporting each result as it comes; cancel stops it between two files, so every file is
// either written whole or left as it was.

#include "lint/recordingimport.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class QThreadPool;

class RecordingImportJob : public QObject
{
    Q_OBJECT

public:
    explicit RecordingImportJob(QObject *parent = nullptr);
    ~RecordingImportJob() override;

    // Starts importing files from sourceFolder into targetFolder; false when a run is under way
    // or the folder cannot be listed (nothing is started then).
    bool start(const std::vector<std::string> &files, const QString &sourceFolder,
               const QString &targetFolder, bool force);
    // Asks the run to stop after the file it is at.
    void cancel() { m_cancel.store(true); }
    bool running() const { return m_running; }
    const std::vector<RecordingResult> &results() const { return m_results; }

    // The result as a line for the user: "name: 已导入".
    static QString resultLine(const RecordingResult &result);

signals:
    // done of total files are through; result is the last one's.
    void progress(int done, int total, const QString &line);
    // The run ended: all files were through, or it was cancelled.
    void finished(bool cancelled);

private:
    void onResult(const RecordingResult &result, int done, int total);
    void onEnd(bool cancelled);

    std::vector<RecordingResult> m_results;
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
    // Last member: destroyed first, waiting for the run (which is told to stop) before the rest.
    std::unique_ptr<QThreadPool> m_pool;
};
