#pragma once

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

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

// Runs `work(job)`, which returns a value, on a job of its own and hands the value to
// `done` on the user-interface thread. The job belongs to the application, not to
// `receiver`: a window closed meanwhile neither waits for the answer nor gets it (its
// `done` is dropped with it). The work runs on another thread: give it copies, never
// widgets or the session. `progress(percent)` follows the job's reportProgress().
template <typename Work, typename Done>
void runInBackground(QObject* receiver, Work work, Done done, std::function<void(int)> progress = {})
{
    using Value = std::invoke_result_t<Work, BackgroundJob&>;
    auto* job = new BackgroundJob(QCoreApplication::instance());
    auto result = std::make_shared<std::optional<Value>>();
    QObject::connect(job, &BackgroundJob::finished, receiver,
                     [result, done = std::move(done)] { done(**result); });
    if (progress)
        QObject::connect(job, &BackgroundJob::progressChanged, receiver, std::move(progress));
    QObject::connect(job, &BackgroundJob::finished, job, &QObject::deleteLater);
    job->start([result, work = std::move(work)](BackgroundJob& running) { result->emplace(work(running)); });
}
