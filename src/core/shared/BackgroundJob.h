#pragma once

#include <QObject>
#include <atomic>
#include <functional>

class QThread;

// Runs one piece of long work (an acquisition, a device search) on a thread of its
// own, so that the window stays responsive. The work reads cancelRequested() and
// reports how far it is; finished() arrives on the thread that owns the job once the
// work has returned, so whatever the work wrote is safe to read there. Destroying a
// running job asks it to stop and waits for it.
class BackgroundJob final : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(BackgroundJob& job)>;

    explicit BackgroundJob(QObject* parent = nullptr);
    ~BackgroundJob() override;

    // Starts `work`; false (and nothing started) while earlier work is still running.
    bool start(Work work);
    void cancel() { m_cancelRequested = true; }
    bool isRunning() const { return m_thread != nullptr; }

    // For the work, from its own thread.
    const std::atomic_bool& cancelRequested() const { return m_cancelRequested; }
    // 0..100, or -1 while the amount is unknown; repeated values are passed on once.
    void reportProgress(int percent);

signals:
    void progressChanged(int percent);
    void finished();

private:
    QThread* m_thread = nullptr;
    std::atomic_bool m_cancelRequested = false;
    std::atomic_int m_lastProgress = -2;
};
