#pragma once
#include <QString>
#include <atomic>
#include <thread>

// Watches a FIFO for a reader that hangs opening or reading it (a reader waits for a
// writer that never comes). A thread of its own looks every few milliseconds; when a
// reader waits, it opens the FIFO for writing and closes it again, which ends the wait
// (the reader sees the end of the file) and is counted. A test asserts that nobody had to
// be freed, so code that would block fails the test instead of hanging it.
namespace testsupport {

class FifoWatch {
public:
    explicit FifoWatch(const QString &fifo);
    ~FifoWatch();
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    // How often a reader waited on the FIFO so far.
    int readers_freed() const { return freed_.load(); }

private:
    QString fifo_;
    std::atomic<bool> stop_{false};
    std::atomic<int> freed_{0};
    std::thread thread_;
};

// Makes a FIFO at `path`; false when the system refused.
bool make_fifo(const QString &path);

}  // namespace testsupport
