#include "app/recoveryautosave.h"

#include "app/documentsession.h"

RecoveryAutosave::RecoveryAutosave(DocumentSession *session, int intervalMs, QObject *parent)
    : QObject(parent), m_session(session)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_session->writeRecovery(); });
    m_timer.start();
    m_afterStep.setSingleShot(true);
    m_afterStep.setInterval(kStepDelayMs);
    connect(&m_afterStep, &QTimer::timeout, this, [this] { m_session->writeRecovery(); });
}

void RecoveryAutosave::noteStep()
{
    m_afterStep.start();
}
