#pragma once
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <functional>
#include <type_traits>

// What other threads post for a widget, taken on the GUI thread in batches. The first
// post after a take wakes the GUI thread once (`wake` runs there, in `gui_object`'s
// thread); later posts only add to the batch, so a fast stream costs one queued event
// per batch rather than one per item, and none while the taker comes back by itself.
// The posted data lives in the owner, and every access to it goes through post, take or
// locked.
class BatchedInbox {
public:
    BatchedInbox(QObject *gui_object, std::function<void()> wake) : gui_object_(gui_object), wake_(std::move(wake)) {}

    // From any thread: `store` runs under the inbox lock.
    template <typename Fn> void post(Fn &&store)
    {
        bool first = false;
        {
            QMutexLocker lock(&lock_);
            store();
            first = !wake_posted_;
            wake_posted_ = true;
        }
        if (first)
            QMetaObject::invokeMethod(gui_object_, wake_, Qt::QueuedConnection);
    }

    // On the GUI thread: `take` runs under the inbox lock, and the next post wakes again.
    // A `take` that returns true promises another take without a wake-up (the clock that
    // takes runs on): posts until then only add to the batch.
    template <typename Fn> void take(Fn &&take)
    {
        QMutexLocker lock(&lock_);
        if constexpr (std::is_same_v<decltype(take()), bool>)
            wake_posted_ = take();
        else {
            take();
            wake_posted_ = false;
        }
    }

    // Under the inbox lock, without ending the batch (e.g. to drop what waits).
    template <typename Fn> void locked(Fn &&change)
    {
        QMutexLocker lock(&lock_);
        change();
    }

private:
    QObject *gui_object_;
    std::function<void()> wake_;
    QMutex lock_;
    bool wake_posted_ = false;
};
