#pragma once
#include <atomic>
#include <functional>

// The send flag: an atomic 0/1 that also wakes the link thread when it is set, so the
// worker may sleep until its next deadline and still fire a newly started command at once.
class SendFlag {
public:
    SendFlag &operator=(int value)
    {
        value_.store(value);
        if (value && waker_)
            waker_();
        return *this;
    }
    int load() const { return value_.load(); }
    operator int() const { return load(); }

    // Set once, before the link worker runs.
    void set_waker(std::function<void()> waker) { waker_ = std::move(waker); }

private:
    std::atomic<int> value_{0};
    std::function<void()> waker_;
};
