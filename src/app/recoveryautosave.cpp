/*
 * Two timers lead to the same write: one repeats at the interval, the other runs once after the
 * last edit step. Each write asks the session how it went and signals only when the status line
 * differs.
 */
#include "app/recoveryautosave.h"

#include "app/documentsession.h"

RecoveryAutosave::RecoveryAutosave(DocumentSession *session, int intervalMs, QObject *parent)
    : QObject(parent), m_session(session)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { writeNow(); });
    m_timer.start();
    m_afterStep.setSingleShot(true);
    m_afterStep.setInterval(kStepDelayMs);
    connect(&m_afterStep, &QTimer::timeout, this, [this] { writeNow(); });
}

void RecoveryAutosave::noteStep()
{
    // Starting a running timer begins its delay anew: steps at 0, 600 and 1200 ms give one write
    // near 2200 ms.
    m_afterStep.start();
}

void RecoveryAutosave::writeStepNow()
{
    if (!m_afterStep.isActive())
        return;
    m_afterStep.stop();
    writeNow();
}

void RecoveryAutosave::writeNow()
{
    ++m_writesTried;
    m_session->writeRecovery();
    const QString status =
        m_session->recoveryFailed() ? failureText(m_session->recoveryErrno()) : QString();
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}

QString RecoveryAutosave::failureText(int error)
{
    return QStringLiteral("未能写入恢复副本：%1。稍后自动重试。")
        .arg(DocumentSession::failureReason(error));
}
