#pragma once
// Writes the session's recovery copy at a fixed interval while the event loop runs.

#include <QObject>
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

private:
    DocumentSession *m_session = nullptr; // not owned
    QTimer m_timer;
    QTimer m_afterStep;
};
