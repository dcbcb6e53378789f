#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>

// Runs `work` on Qt's thread pool, so the window stays responsive while a network peer
// answers, and hands its result to `done` on the thread of `receiver` (the user-interface
// thread). When `receiver` is gone by then, the result is dropped. The work runs on
// another thread: give it copies, never widgets or the session.
//
// `work` receives a progress reporter `report(done, total)`; `progress(done, total)` is
// called on the receiver's thread as the work reports.
template <typename Work, typename Done>
void runInBackground(QObject* receiver, Work work, Done done, std::function<void(int, int)> progress = {})
{
    using Value = std::invoke_result_t<Work, const std::function<void(int, int)>&>;
    auto* watcher = new QFutureWatcher<Value>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    if (progress) {
        QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, receiver,
                         [watcher, progress](int value) { progress(value, watcher->progressMaximum()); });
    }
    watcher->setFuture(QtConcurrent::run([work = std::move(work)](QPromise<Value>& promise) {
        const std::function<void(int, int)> report = [&promise](int doneCount, int total) {
            promise.setProgressRange(0, total);
            promise.setProgressValue(doneCount);
        };
        promise.addResult(work(report));
    }));
}
