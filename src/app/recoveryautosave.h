#pragma once
// Writes the session's recovery copy at a fixed interval while the event loop runs.

#include <QObject>
#include <QString>
#include <QTimer>

class DocumentSession;

class RecoveryAutosave : public QObject
{
    Q_OBJECT

public:
    // Starts at once; session is not owned and must outlive this object.
    RecoveryAutosave(DocumentSession *session, int intervalMs, QObject *parent = nullptr);

    int intervalMs() const { return m_timer.interval(); }

    // An edit step was taken (or undone or redone): the copy is written soon after, once a burst
    // of steps has settled, so a run of quick steps on a big script writes it once.
    void noteStep();
    static constexpr int kStepDelayMs = 1000;
    // True while the write after a step waits for kStepDelayMs.
    bool stepWritePending() const { return m_afterStep.isActive(); }
    // Runs a pending write after a step at once, as the end of kStepDelayMs would: tests take
    // the event instead of waiting the time.
    void writeStepNow();
    // How many writes were tried so far, at intervals or after steps.
    int writesTried() const { return m_writesTried; }

    // The line the window shows while copies cannot be written; empty while they can.
    QString status() const { return m_status; }
    // The status line for a failed write of a copy, errno error saying why.
    static QString failureText(int error);

signals:
    // The status changed: a write failed after writes that worked (said once, however often
    // the next tries fail), or one worked again after failures (empty).
    void statusChanged(const QString &status);

private:
    // Writes the copy and follows how it went; a failed write is tried again at the next tick.
    void writeNow();

    DocumentSession *m_session = nullptr; // not owned
    QTimer m_timer;
    QTimer m_afterStep;
    QString m_status;
    int m_writesTried = 0;
};
