#include "platform/console.h"
#include "platform/console_system.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A write that blocks (a pipe nobody reads, a FIFO nobody opens) runs on a helper thread
// while the caller waits for it: a blocked system call cannot be ended from outside, but
// the caller can stop waiting once the user interrupts, and the call is left behind to
// end with the program. Every write goes this way, so that their order stays the order
// of the calls.
namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// After an interrupt, the longest a write may still take before it is given up.
constexpr auto kGrace = std::chrono::milliseconds(500);
// How often a waiting caller looks whether an interrupt came (a signal handler can only
// set a flag).
constexpr auto kLook = std::chrono::milliseconds(50);

struct Call {
    std::function<BlockingWrite(const std::atomic<bool> &given_up)> work;
    BlockingWrite result;
    bool done = false;
    std::atomic<bool> given_up{false};
};

// One thread that runs one call at a time. A helper whose call was given up is retired:
// a new one takes the next calls, and the old one ends if its call ever returns. Helpers
// are never destroyed, so a thread still blocked at the program's end touches nothing
// that has gone.
class Helper {
public:
    Helper()
    {
        std::thread([this] { serve(); }).detach();
    }

    std::mutex mutex;
    std::condition_variable call_ready;
    std::condition_variable call_done;
    std::shared_ptr<Call> call;
    bool retired = false;

private:
    void serve()
    {
        console_system::prepare_blocking_thread();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            call_ready.wait(lock, [this] { return call != nullptr; });
            const std::shared_ptr<Call> running = call;
            lock.unlock();
            BlockingWrite result = running->work(running->given_up);
            lock.lock();
            running->result = std::move(result);
            running->done = true;
            call.reset();
            call_done.notify_all();
            if (retired)
                return;
        }
    }
};

struct Helpers {
    std::mutex mutex;  // one caller at a time
    Helper *current = nullptr;
    std::vector<Helper *> retired;  // kept: their threads may still run
    std::vector<QByteArray> stuck;  // targets of the calls given up
};

Helpers &helpers()
{
    static Helpers *all = new Helpers;  // never destroyed, like the helpers
    return *all;
}

BlockingWrite interrupted()
{
    BlockingWrite result;
    result.status = BlockingWrite::Status::interrupted;
    result.error = QStringLiteral("interrupted");
    return result;
}

BlockingWrite run_blocking(const QByteArray &target, std::function<BlockingWrite(const std::atomic<bool> &)> work)
{
    Helpers &all = helpers();
    std::lock_guard<std::mutex> one_caller(all.mutex);
    if (std::find(all.stuck.begin(), all.stuck.end(), target) != all.stuck.end())
        return interrupted();
    if (!all.current)
        all.current = new Helper;
    Helper &helper = *all.current;
    auto call = std::make_shared<Call>();
    call->work = std::move(work);

    std::unique_lock<std::mutex> lock(helper.mutex);
    helper.call = call;
    helper.call_ready.notify_one();
    std::optional<Clock::time_point> deadline;
    while (!call->done) {
        if (!deadline && console_system::interrupt_latched())
            deadline = Clock::now() + kGrace;
        const auto look = Clock::now() + kLook;
        helper.call_done.wait_until(lock, deadline ? std::min(*deadline, look) : look, [&] { return call->done; });
        if (!call->done && deadline && Clock::now() >= *deadline) {
            call->given_up = true;
            helper.retired = true;
            all.retired.push_back(all.current);
            all.current = nullptr;
            all.stuck.push_back(target);
            return interrupted();
        }
    }
    return call->result;
}

}  // namespace

BlockingWrite write_all(std::FILE *stream, const QByteArray &bytes)
{
    return run_blocking(console_system::stream_target(stream), [stream, bytes](const std::atomic<bool> &) {
        return console_system::write_stream(stream, bytes);
    });
}

BlockingWrite write_into(const QString &path, const QByteArray &bytes)
{
    return run_blocking(console_system::path_target(path), [path, bytes](const std::atomic<bool> &given_up) {
        return console_system::write_path(path, bytes, given_up);
    });
}

}  // namespace platform
