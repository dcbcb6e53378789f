/*
 * Runs one job's work on a QThread it creates. When that thread finishes, the job, on its own
 * thread, waits for it, deletes it and emits finished().
 */
#include "shared/BackgroundJob.h"

#include <QThread>

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob()
{
    if (!m_thread)
        return;
    cancel();
    // Waits for the work to return after the cancel request, so the thread is never deleted while
    // it is running.
    m_thread->wait();
    delete m_thread;
}

bool BackgroundJob::start(Work work)
{
    if (m_thread)
        return false;
    m_cancelRequested = false;
    // -2 lies outside 0..100 and -1, so the first reported value, even -1, is always emitted.
    m_lastProgress = -2;
    m_thread = QThread::create([this, work = std::move(work)] { work(*this); });
    // Queued to this object's thread: the work has returned when it arrives.
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        emit finished();
    });
    m_thread->start();
    return true;
}

void BackgroundJob::reportProgress(int percent)
{
    if (m_lastProgress.exchange(percent) != percent)
        emit progressChanged(percent);
}
