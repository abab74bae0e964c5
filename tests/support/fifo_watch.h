#pragma once
#include <QString>
#include <atomic>
#include <thread>

// Watches a FIFO for code that opens it where a regular file is expected, so that such
// code fails the test instead of hanging it. A thread of its own looks every few
// milliseconds:
// - for readers: a reader waits until a writer comes; the watch opens the FIFO for
//   writing and closes it again, which ends the wait (the reader sees the end of the
//   file), and counts it;
// - for writers: a writer waits until a reader comes; the watch holds the FIFO open for
//   reading all along and counts the bytes that anybody wrote into it.
// A test asserts that the count stays 0.
namespace testsupport {

class FifoWatch {
public:
    enum class Side { readers, writers };
    FifoWatch(const QString &fifo, Side side);
    ~FifoWatch();
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    // Readers: how often a reader waited on the FIFO so far.
    int readers_freed() const { return freed_.load(); }
    // Writers: the bytes written into it so far.
    long bytes_written() const { return taken_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> freed_{0};
    std::atomic<long> taken_{0};
    std::thread thread_;
};

// Makes a FIFO at `path`; false when the system refused.
bool make_fifo(const QString &path);

}  // namespace testsupport
