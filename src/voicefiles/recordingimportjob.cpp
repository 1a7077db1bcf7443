/*
 * Runs one import at a time on a private pool and hands its results back to the thread this object
 * lives on. The worker shares only the import object and the atomic cancel flag with the rest; it
 * posts onResult and onEnd as queued calls, so the result list and the running flag are not
 * changed by the worker. Queued calls arrive in the order posted, so finished comes after the last
 * progress.
 */
#include "voicefiles/recordingimportjob.h"

#include <QFile>
#include <QThreadPool>

RecordingImportJob::RecordingImportJob(QObject *parent)
    : QObject(parent), m_pool(std::make_unique<QThreadPool>())
{
    // A slot of finished may start a new run while the old worker is still returning; with one
    // thread the new one waits its turn.
    m_pool->setMaxThreadCount(1);
}

RecordingImportJob::~RecordingImportJob()
{
    // The flag is set before the wait, or the wait would last for all the files still to come.
    m_cancel.store(true);
    m_pool->waitForDone();
}

QString RecordingImportJob::resultLine(const RecordingResult &result)
{
    // The file name is decoded as encodeName encoded the folders in start; the outcome text is
    // read as UTF-8.
    return QFile::decodeName(QByteArray::fromStdString(result.file)) + QStringLiteral(": ")
           + QString::fromStdString(recordingOutcomeText(result));
}

bool RecordingImportJob::start(const std::vector<std::string> &files, const QString &sourceFolder,
                               const QString &targetFolder, bool force)
{
    if (m_running)
        return false;
    auto import =
        std::make_shared<RecordingImport>(files, QFile::encodeName(sourceFolder).toStdString(),
                                          QFile::encodeName(targetFolder).toStdString(), force);
    // Checked before any state changes, so a refused start keeps the last run's results.
    if (!import->sourceReadable())
        return false;
    m_results.clear();
    m_cancel.store(false);
    m_running = true;
    // The pool is waited for before this object goes, so the queued calls find it alive.
    m_pool->start([this, import] {
        const int total = int(import->count());
        for (int i = 0; i < total; ++i) {
            // Looked at before each file: a cancel during the last one finds no further check, and
            // the run ends with finished(false).
            if (m_cancel.load()) {
                QMetaObject::invokeMethod(
                    this, [this] { onEnd(true); }, Qt::QueuedConnection);
                return;
            }
            const RecordingResult r = import->importOne(size_t(i));
            QMetaObject::invokeMethod(
                this, [this, r, i, total] { onResult(r, i + 1, total); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this, [this] { onEnd(false); }, Qt::QueuedConnection);
    });
    return true;
}

void RecordingImportJob::onResult(const RecordingResult &result, int done, int total)
{
    // Stored before the signal, so a slot of progress already finds it in results().
    m_results.push_back(result);
    emit progress(done, total, resultLine(result));
}

void RecordingImportJob::onEnd(bool cancelled)
{
    // Cleared before the signal, so a slot of finished can call start again at once.
    m_running = false;
    emit finished(cancelled);
}
