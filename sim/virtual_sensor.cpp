/*
 * Plays a sensor on a pseudo-terminal, so that a program can open it like a serial port. One I/O
 * thread runs the loop: bytes read from the terminal are logged, decoded, answered by the device,
 * put on a schedule and written when due, through the USB adapter if batching is on. Callers on
 * other threads share this state under one mutex; they change options, wake the loop through an
 * eventfd and wait on a condition variable for its counters to move. start must succeed before
 * there is a port, and stop joins the thread.
 */
#include "sim/virtual_sensor.h"

#include "sim/line_rate.h"
#include "sim/pseudo_terminal.h"
#include "sim/sensor_device.h"
#include "sim/usb_adapter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = VirtualSensor::Clock;
using std::chrono::milliseconds;

// While nobody holds the port open the master cannot be polled for input (it reports
// a hang-up at once), so the loop looks again at this interval.
constexpr milliseconds kPeerRecheck{10};
// A line that stays full this long (nobody reads) loses the rest of a write.
constexpr int kWriteTimeoutMs = 200;
// Closing the master throws away what the program has not read yet, so the last reply
// before an unplugging is given this long to be read.
constexpr milliseconds kVanishGrace{200};

// The oldest entry falls out once the log is over its limit. The totals are counted apart from the
// logs, so they go on growing and can exceed what the logs still hold.
template <typename T> void push_capped(std::deque<T> &log, T entry)
{
    log.push_back(std::move(entry));
    if (log.size() > size_t(VirtualSensor::kLogLimit))
        log.pop_front();
}

timespec to_timespec(Clock::duration d)
{
    // ppoll rejects a negative timeout, so a deadline already past becomes zero and the poll
    // returns at once.
    if (d < Clock::duration::zero())
        d = Clock::duration::zero();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    // 1.5 s becomes 1 second and 500000000 ns; the nanosecond part must stay below one second.
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

// What a port at another rate makes of the sensor's bytes: garbage of the same length.
// Inverting every byte keeps it deterministic.
QByteArray misheard_by_program(QByteArray bytes)
{
    // 0x55 becomes 0xAA. The cast keeps a negative char from being widened with its sign before
    // the inversion.
    for (char &c : bytes)
        c = char(~uint8_t(c));
    return bytes;
}

}  // namespace

// Everything the I/O thread and the callers share. The public methods lock the mutex and read or
// change fields here; the thread holds it through each pass of its loop and lets go only to sleep,
// to read the port and to write.
struct VirtualSensor::Impl {
    mutable std::mutex mutex;
    // Notified when a counter, the peer state or a pending unplugging changes; the wait_for
    // methods check their own condition again on each notice.
    mutable std::condition_variable changed;

    Options options;
    SensorDevice device;
    RequestDecoder decoder;
    OutputSchedule schedule;
    UsbAdapter adapter;  // between the sensor and the program while usb_batch is on
    // Origin of the adapter's tick grid, so ticks keep their phase for the whole run.
    Clock::time_point started{};
    PseudoTerminal pty;  // touched by the I/O thread only, once it runs
    SymlinkGuard link;
    QString device_path;
    QString link_path;

    std::thread thread;
    // An eventfd that ends the loop's sleep early; -1 while there is no thread to wake.
    int wake_fd = -1;
    // Stays true after an unplugging, until stop has joined the thread; present goes false as soon
    // as the port is gone.
    bool running = false;
    bool present = false;
    bool stop_requested = false;
    bool vanish_requested = false;
    bool peer = false;
    bool writing = false;  // a batch is being written outside the lock

    // The period advance_stream last took over from the options; a difference between the two
    // restarts the stream.
    int stream_period_in_force = 0;
    Clock::time_point next_stream{};
    Clock::time_point next_script{};
    Clock::time_point echo_end{};   // when the last scheduled echo leaves
    Clock::time_point reply_end{};  // when the last scheduled reply leaves

    std::deque<Chunk> received;
    std::deque<SentChunk> sent;
    std::deque<LoggedRequest> requests;
    qint64 received_total = 0;
    qint64 sent_total = 0;
    qint64 dropped_total = 0;
    std::map<RequestKind, int> request_counts;

    // The line. The sensor listens at sensor_rate (0: whatever the program set); bytes
    // sent at another rate are garbage to it and are counted as misheard.
    int sensor_rate = 0;
    int program_rate = 0;  // as last read from the port's settings
    qint64 misheard_total = 0;
    // With line time on, received bytes reach the sensor when their last bit would have.
    std::deque<std::pair<Clock::time_point, QByteArray>> arriving;
    // When the line towards the sensor has carried all bytes given to it so far. The next chunk
    // starts no earlier, and line_out_free does the same for replies.
    Clock::time_point line_in_free{};
    Clock::time_point line_out_free{};

    Clock::time_point stream_quiet_until{};      // streaming pauses while being addressed
    std::optional<Clock::time_point> vanish_at;  // unplugged once the last reply is out

    // Call with the mutex held, since stop closes the descriptor under it. Several wakes before
    // the loop reads the eventfd add up in its counter and end one sleep.
    void wake() const
    {
        if (wake_fd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
        }
    }

    // --- I/O thread, mutex held unless stated ---

    void run();
    void on_received(const QByteArray &bytes, Clock::time_point now);
    void take_arrived(Clock::time_point now);
    int rate_in_force() const;
    Clock::duration line_time(int nbytes) const;
    static Clock::duration line_time_at(int nbytes, int rate);
    void handle_requests(const std::vector<DecodedRequest> &decoded, Clock::time_point now);
    void schedule_reply(QByteArray reply, Clock::time_point now, int extra_delay_ms = 0);
    void schedule_echo(const QByteArray &bytes, Clock::time_point now);
    void on_peer_change(bool now_present, Clock::time_point now);
    void advance_stream(Clock::time_point now);
    void advance_script(Clock::time_point now);
    void play_locked(const std::vector<ScriptChunk> &script, Clock::time_point now);
    bool batching() const { return options.usb_batch.period_ms > 0; }
    std::vector<OutputSchedule::Item> take_output(Clock::time_point now);
    void write_due(std::unique_lock<std::mutex> &lock, Clock::time_point now);
    void disappear();
    std::optional<Clock::time_point> next_deadline(Clock::time_point now) const;
};

// Each pass handles an unplugging and a peer change, schedules what has fallen due, answers
// decoded requests, writes, and then sleeps until the earliest deadline, a wake or input.
// Scheduling comes before writing, so output due now leaves in the same pass.
void VirtualSensor::Impl::run()
{
    // Writes must leave at their time to the tenth of a millisecond; the default
    // timer slack of 50 us would eat into that.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop_requested) {
        // Done first, because vanish blocks its caller until this flag is cleared and the notice
        // given.
        if (vanish_requested) {
            disappear();
            vanish_requested = false;
            changed.notify_all();
        }
        Clock::time_point now = Clock::now();
        const bool peer_now = pty.is_open() && pty.peer_present();
        if (peer_now != peer)
            on_peer_change(peer_now, now);
        advance_stream(now);
        advance_script(now);
        // The options may change between passes, so the hold is set anew each time, never below 1
        // ms.
        decoder.set_incomplete_hold(milliseconds(std::max(1, options.incomplete_hold_ms)));
        take_arrived(now);
        // Asked on every pass, not just after input, because the decoder has a deadline of its own
        // that next_deadline also wakes for.
        handle_requests(decoder.take(now), now);
        write_due(lock, now);
        if (vanish_at && now >= *vanish_at && !writing) {
            // The timed unplugging becomes an ordinary request, which the top of the next pass
            // carries out.
            vanish_at.reset();
            vanish_requested = true;
        }
        // write_due lets go of the mutex, so a stop may have come in meanwhile. A vanish requested
        // just above has written nothing to wake_fd, and sleeping now could leave it waiting for
        // some other deadline.
        if (stop_requested || vanish_requested)
            continue;

        // Writing may have taken a while, so the time is read again before the deadlines are
        // worked out.
        now = Clock::now();
        std::optional<Clock::time_point> deadline = next_deadline(now);
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {pty.fd(), POLLIN, 0}};
        const nfds_t nfds = (peer && pty.is_open()) ? 2 : 1;
        // Callers get at the state while the loop sleeps. A wake that falls between this unlock
        // and the poll is not lost: the eventfd stays readable until it is read.
        lock.unlock();
        timespec timeout{};
        // With no deadline the poll gets a null timeout and waits for a wake or input alone.
        if (deadline)
            timeout = to_timespec(*deadline - Clock::now());
        ::ppoll(fds, nfds, deadline ? &timeout : nullptr, nullptr);
        // Reading sets the counter back to zero; left unread, it would make every later poll
        // return at once.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
        }
        QByteArray bytes;
        if (nfds == 2 && (fds[1].revents & POLLIN))
            bytes = pty.read_available();
        lock.lock();
        if (!bytes.isEmpty())
            on_received(bytes, Clock::now());
    }
    // Stopping removes the port and the link as well, and clearing the flag releases a caller
    // still blocked in vanish.
    disappear();
    vanish_requested = false;
    changed.notify_all();
}

// The earliest of all times at which the loop has something to do. No value means that only a wake
// or input can give it work.
std::optional<Clock::time_point> VirtualSensor::Impl::next_deadline(Clock::time_point now) const
{
    std::optional<Clock::time_point> deadline = schedule.next();
    auto consider = [&deadline](Clock::time_point t) {
        if (!deadline || t < *deadline)
            deadline = t;
    };
    if (const auto batch = adapter.next_release())
        consider(*batch);
    if (const auto hold = decoder.deadline())
        consider(*hold);
    if (!arriving.empty())
        consider(arriving.front().first);
    if (vanish_at)
        consider(*vanish_at);
    // advance_stream leaves next_stream alone while the port is closed; a time gone by would then
    // keep the loop from sleeping.
    if (!pty.is_open())
        return deadline;
    if (stream_period_in_force > 0)
        consider(next_stream);
    // The same holds for next_script, which does not move while no program is there.
    if (peer && !options.script.empty() && options.script_repeat_ms > 0)
        consider(next_script);
    if (!peer)
        consider(now + kPeerRecheck);
    return deadline;
}

void VirtualSensor::Impl::on_peer_change(bool now_present, Clock::time_point now)
{
    peer = now_present;
    // Half a request from one program must not be completed by the first bytes of the next.
    decoder.reset();
    if (!peer) {
        // Bytes meant for the program that closed the port must not greet the next one,
        // nor may its requests still on the line be answered to the next one.
        pty.discard_queued();
        adapter.clear();
        arriving.clear();
    } else if (!options.script.empty()) {
        // The script starts from its beginning each time a program opens the port, with or without
        // a repeat.
        play_locked(options.script, now);
        next_script = now + milliseconds(std::max(1, options.script_repeat_ms));
    }
    changed.notify_all();
}

void VirtualSensor::Impl::advance_stream(Clock::time_point now)
{
    if (options.stream_period_ms != stream_period_in_force) {
        stream_period_in_force = std::max(0, options.stream_period_ms);
        // A new period takes effect with a frame at once, not after the old one has run out.
        next_stream = now;
    }
    if (stream_period_in_force <= 0 || !pty.is_open() || now < next_stream)
        return;
    if (now < stream_quiet_until) {
        // Moves the grid as well: the first frame comes when the pause ends, and later ones count
        // from there.
        next_stream = stream_quiet_until;
        return;
    }
    // Merged frames go out as one item, so the program can find several in a single read. They are
    // made with nobody listening too; write_due then counts them as dropped.
    QByteArray frames;
    for (int i = 0; i < std::max(1, options.stream_merge); ++i)
        frames += device.stream_frame(options);
    schedule.add(now, OutputKind::Stream, frames, sensor_rate);
    // Keep to the period's grid; after a long stall resume from now rather than burst.
    const milliseconds period(stream_period_in_force);
    // With a period of 100 ms and a frame due at 200, a pass at 205 sets the next to 300. A pass
    // at 450 finds 300 already past and takes 550.
    next_stream += period;
    if (next_stream <= now)
        next_stream = now + period;
}

void VirtualSensor::Impl::advance_script(Clock::time_point now)
{
    if (!peer || options.script.empty() || options.script_repeat_ms <= 0 || now < next_script)
        return;
    play_locked(options.script, now);
    // The same rule as for the stream: keep to the grid, but after a stall skip the missed plays.
    next_script += milliseconds(options.script_repeat_ms);
    if (next_script <= now)
        next_script = now + milliseconds(options.script_repeat_ms);
}

// The caller holds the mutex. The chunks' times all count from now, not from one another, and the
// whole script goes onto the schedule at once.
void VirtualSensor::Impl::play_locked(const std::vector<ScriptChunk> &script, Clock::time_point now)
{
    for (const ScriptChunk &chunk : script)
        schedule.add(now + milliseconds(chunk.at_ms), OutputKind::Script, chunk.bytes);
}

// Logging and the echo come before the rate check, so bytes the sensor cannot make out are still
// recorded and echoed.
void VirtualSensor::Impl::on_received(const QByteArray &bytes, Clock::time_point now)
{
    received_total += bytes.size();
    push_capped(received, Chunk{now, bytes});
    if (options.echo.enabled)
        schedule_echo(bytes, now);
    // Read before line_time is used below, which falls back on this rate when the sensor has none
    // of its own.
    program_rate = pty.line_rate();
    // A sensor rate of 0 accepts whatever the program has set. At a mismatch the bytes never reach
    // the decoder and get no answer.
    if (sensor_rate > 0 && program_rate != sensor_rate) {
        misheard_total += bytes.size();
        changed.notify_all();
        return;
    }
    if (options.line_time) {
        // At 9600 baud 8 bytes take about 8.3 ms. A second chunk that comes in during that time
        // queues behind the first instead of overlapping it.
        line_in_free = std::max(line_in_free, now) + line_time(bytes.size());
        arriving.emplace_back(line_in_free, bytes);
    } else {
        decoder.feed(bytes, now);
    }
    take_arrived(now);
    handle_requests(decoder.take(now), now);
    changed.notify_all();
}

// Looking at the front is enough: line_in_free only moves forward within a run, so the queue is in
// order of arrival.
void VirtualSensor::Impl::take_arrived(Clock::time_point now)
{
    while (!arriving.empty() && arriving.front().first <= now) {
        decoder.feed(arriving.front().second, now);
        arriving.pop_front();
    }
}

// The sensor's own rate goes first, then the program's as last read, then 9600. The result is
// above zero, which line_time_at needs for its division.
int VirtualSensor::Impl::rate_in_force() const
{
    constexpr int kFallbackRate = 9600;
    if (sensor_rate > 0)
        return sensor_rate;
    return program_rate > 0 ? program_rate : kFallbackRate;
}

Clock::duration VirtualSensor::Impl::line_time(int nbytes) const { return line_time_at(nbytes, rate_in_force()); }

// Ten bits for each byte: 8 bytes at 9600 baud give 80 / 9600 s, or 8333333 ns. The product is
// formed in 64 bits, since even one byte's 10000000000 does not fit into 32.
Clock::duration VirtualSensor::Impl::line_time_at(int nbytes, int rate)
{
    // Start bit, eight data bits, stop bit.
    const auto ns = std::chrono::nanoseconds(int64_t(nbytes) * 10 * 1000000000LL / rate);
    return std::chrono::duration_cast<Clock::duration>(ns);
}

// Needs at least one byte, as corrupt_first changes the first; run passes on nonempty input only.
void VirtualSensor::Impl::schedule_echo(const QByteArray &bytes, Clock::time_point now)
{
    QByteArray echo = bytes;
    if (options.echo.corrupt_first)
        echo[0] = char(~uint8_t(echo[0]));
    const int first = options.echo.split_first;
    // A new echo waits for the last piece of the one before, so pieces of two echoes do not mix.
    Clock::time_point at = std::max(now, echo_end);
    // A split at or beyond the ends would leave an empty piece, so the echo then goes out whole.
    // With 8 bytes, a split after 1 and a gap of 5 ms, one byte leaves now and seven leave 5 ms
    // later.
    if (first > 0 && first < echo.size()) {
        schedule.add(at, OutputKind::Echo, echo.left(first));
        at += milliseconds(std::max(0, options.echo.split_gap_ms));
        schedule.add(at, OutputKind::Echo, echo.mid(first));
    } else {
        schedule.add(at, OutputKind::Echo, echo);
    }
    echo_end = at;
}

// Takes each request through the log, the device and the schedule before the next one, so a rate
// change made by one request already holds for the reply to the following one.
void VirtualSensor::Impl::handle_requests(const std::vector<DecodedRequest> &decoded, Clock::time_point now)
{
    for (const DecodedRequest &request : decoded) {
        push_capped(requests, LoggedRequest{now, request.kind, request.bytes});
        ++request_counts[request.kind];
        // Triggers and unrecognised bytes do not count as addressing the sensor and leave the
        // stream running.
        if (request.kind != RequestKind::Trigger && request.kind != RequestKind::Unrecognised)
            stream_quiet_until = now + milliseconds(std::max(0, options.stream_pause_ms));
        // Answering may also leave a rate change or an unplugging pending in the bootloader; both
        // are collected below, once for each request.
        const QByteArray reply = device.answer(request, options);
        // A slow bootloader answers later, one request after another.
        const Clock::time_point answered = !reply.isEmpty() && request.kind == RequestKind::Packet
                && BootloaderUnit::is_bootloader_request(request.bytes)
            ? device.bootloader().reply_time(now, options)
            : now;
        // The reply still leaves at the old rate (unless a fault says otherwise); what
        // follows must come at the new one.
        const auto rate = device.bootloader().take_rate_change();
        // schedule_reply marks the reply with sensor_rate as it stands at that moment. Setting it
        // here, before the call, sends the reply at the new rate; setting it after the call leaves
        // the reply at the old one.
        if (rate && options.boot.speed_reply_at_new_rate)
            sensor_rate = *rate;
        const bool modbus = request.kind == RequestKind::ModbusRead || request.kind == RequestKind::ModbusWrite;
        schedule_reply(reply, answered, modbus && !reply.isEmpty() ? device.modbus().next_reply_delay_ms(options) : 0);
        if (rate)
            sensor_rate = *rate;
        // Counts from the later of now and the end of the last reply, so an unplugging without any
        // reply still leaves the same grace.
        if (device.bootloader().take_vanish())
            vanish_at = std::max(now, reply_end) + kVanishGrace;
    }
    if (!decoded.empty())
        changed.notify_all();
}

void VirtualSensor::Impl::schedule_reply(QByteArray reply, Clock::time_point now, int extra_delay_ms)
{
    // An empty reply means silence. Without this return the prefix would go out by itself.
    if (reply.isEmpty())
        return;
    reply.prepend(options.reply_prefix);
    // Negative delays count as zero, so that one cannot shorten the other.
    Clock::time_point at = now + milliseconds(std::max(0, options.reply_delay_ms) + std::max(0, extra_delay_ms));
    // The whole reply is handed over when its last byte would be through the line (an
    // adapter takes the bytes off the line one by one itself).
    if (options.line_time && !batching()) {
        // A reply of 8 bytes at 9600 baud that could start now is scheduled about 8.3 ms later, or
        // later still if an earlier reply occupies the line.
        at = std::max(at, line_out_free) + line_time(reply.size());
        line_out_free = at;
    }
    // A single-wire line carries the whole echo first; the reply follows after a pause.
    if (options.echo.enabled)
        at = std::max(at, echo_end + milliseconds(std::max(0, options.echo.reply_gap_ms)));
    // Replies never overtake each other, whatever their delays.
    at = std::max(at, reply_end);
    // The prefix is already in front, so the split position counts its bytes too.
    const int split = options.reply_split_at;
    if (split > 0 && split < reply.size()) {
        schedule.add(at, OutputKind::Reply, reply.left(split), sensor_rate);
        at += milliseconds(std::max(0, options.reply_split_gap_ms));
        schedule.add(at, OutputKind::Reply, reply.mid(split), sensor_rate);
    } else {
        schedule.add(at, OutputKind::Reply, reply, sensor_rate);
    }
    // The time of the last piece, which the next reply and a pending unplugging both wait for.
    reply_end = at;
}

// Moves what is due from the schedule to the program's side. Without batching the items pass
// straight through; with it they enter the adapter, and what comes back may be fewer bytes, more
// pieces or nothing yet.
std::vector<OutputSchedule::Item> VirtualSensor::Impl::take_output(Clock::time_point now)
{
    std::vector<OutputSchedule::Item> due = schedule.take_due(now);
    // Switched off while it held bytes, the adapter still hands those over first.
    if (!batching() && adapter.empty())
        return due;
    const UsbBatchOptions &batch = options.usb_batch;
    // Repeated on each pass because the options may change. With batching just switched off, the
    // adapter keeps its last settings until it is empty, and new items queue behind the old bytes.
    if (batching())
        adapter.configure(milliseconds(batch.period_ms), batch.packet_bytes, started);
    for (OutputSchedule::Item &item : due) {
        // Bytes leave at the rate they were sent at (a speed reply still at the old one).
        const Clock::duration char_time = item.rate > 0 ? line_time_at(1, item.rate) : line_time(1);
        // The time the item was due, not now: a pass that runs late must not shift the bytes on
        // the line.
        const Clock::time_point start = item.at;
        adapter.accept(std::move(item), start, char_time);
    }
    // Released only after all due items are in, so a tick that has just passed finds the bytes
    // that arrived by then.
    return adapter.release(now);
}

// Enter with the mutex held; it is held again on return, but was free during the writing, so
// callers must not rely on state read before.
void VirtualSensor::Impl::write_due(std::unique_lock<std::mutex> &lock, Clock::time_point now)
{
    std::vector<OutputSchedule::Item> due = take_output(now);
    if (due.empty())
        return;
    if (!pty.is_open())
        return;
    // The items have left the schedule and are not yet counted as sent. This flag keeps
    // wait_until_idle from reporting idle in between.
    writing = true;
    lock.unlock();
    // The cached peer state may lag behind a program that just opened the port.
    const bool listening = pty.peer_present();
    const int program_rate_now = listening ? pty.line_rate() : 0;
    std::vector<SentChunk> written;
    qint64 dropped = 0;
    for (OutputSchedule::Item &item : due) {
        // An item without a rate passes unchanged. For the others the program's rate is compared
        // at the moment of writing, so a program that switches its port in time reads them
        // correctly.
        if (item.rate > 0 && item.rate != program_rate_now)
            item.bytes = misheard_by_program(item.bytes);
        // An item whose write fails counts as dropped in full. The log gets the bytes as they went
        // onto the port, inverted ones included.
        if (listening && pty.write_all(item.bytes, kWriteTimeoutMs))
            written.push_back(SentChunk{Clock::now(), item.kind, item.bytes});
        else
            dropped += item.bytes.size();
    }
    lock.lock();
    writing = false;
    for (SentChunk &chunk : written) {
        // The size is taken before the chunk is moved into the log.
        sent_total += chunk.bytes.size();
        push_capped(sent, std::move(chunk));
    }
    dropped_total += dropped;
    changed.notify_all();
}

// Runs on the I/O thread with the mutex held. Logs, counters and paths stay, so callers can still
// query them after the port is gone.
void VirtualSensor::Impl::disappear()
{
    pty.close();
    link.remove();
    schedule.clear();
    adapter.clear();
    decoder.reset();
    arriving.clear();
    vanish_at.reset();
    peer = false;
    present = false;
}

VirtualSensor::VirtualSensor() : d_(std::make_unique<Impl>()) {}

// A std::thread destroyed while still joinable ends the process, so the thread is joined first.
VirtualSensor::~VirtualSensor() { stop(); }

// Opens the port, then the link, then the eventfd; a step that fails undoes those before it, and
// the sensor can be started again. The logs of an earlier run last until this point.
bool VirtualSensor::start(const Options &options, QString *error)
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    if (d_->running || d_->thread.joinable()) {
        if (error)
            *error = QStringLiteral("the sensor is already running");
        return false;
    }
    if (!d_->pty.open(error))
        return false;
    if (!options.link_path.isEmpty() && !d_->link.make(options.link_path, d_->pty.slave_path(), error)) {
        d_->pty.close();
        return false;
    }
    d_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d_->wake_fd < 0) {
        if (error)
            *error = QStringLiteral("eventfd failed");
        d_->link.remove();
        d_->pty.close();
        return false;
    }
    d_->received.clear();
    d_->sent.clear();
    d_->requests.clear();
    d_->received_total = d_->sent_total = d_->dropped_total = 0;
    d_->request_counts.clear();
    d_->options = options;
    d_->device.reset(options);
    d_->decoder.reset();
    d_->schedule.clear();
    d_->adapter.clear();
    d_->started = Clock::now();
    d_->device_path = d_->pty.slave_path();
    d_->link_path = d_->link.path();
    d_->stream_period_in_force = 0;
    d_->sensor_rate = options.line_rate;
    d_->program_rate = 0;
    d_->misheard_total = 0;
    d_->arriving.clear();
    d_->line_in_free = d_->line_out_free = Clock::time_point{};
    d_->stream_quiet_until = Clock::time_point{};
    d_->vanish_at.reset();
    d_->peer = false;
    d_->stop_requested = false;
    d_->vanish_requested = false;
    d_->running = true;
    d_->present = true;
    // The thread's loop first waits for the mutex held here, so it sees the state above complete.
    d_->thread = std::thread([impl = d_.get()] { impl->run(); });
    return true;
}

void VirtualSensor::stop()
{
    {
        std::lock_guard<std::mutex> guard(d_->mutex);
        if (!d_->thread.joinable())
            return;
        d_->stop_requested = true;
        d_->wake();
    }
    // Joined without the mutex, which the loop needs to take once more before it can end.
    d_->thread.join();
    std::lock_guard<std::mutex> guard(d_->mutex);
    d_->running = false;
    ::close(d_->wake_fd);
    // The descriptor is closed only after the join, when no poll uses it any more; with -1 a later
    // update wakes nobody.
    d_->wake_fd = -1;
}

// Blocks until the I/O thread has closed the port, and returns at once if it is already gone. The
// thread keeps running, so stop is needed before another start.
void VirtualSensor::vanish()
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    if (!d_->running || !d_->present)
        return;
    d_->vanish_requested = true;
    d_->wake();
    d_->changed.wait(lock, [this] { return !d_->vanish_requested || !d_->running; });
}

bool VirtualSensor::is_running() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->running;
}

bool VirtualSensor::is_present() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->present;
}

QString VirtualSensor::device_path() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->device_path;
}

QString VirtualSensor::link_path() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->link_path;
}

bool VirtualSensor::peer_present() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->peer;
}

// Returns true at once if the state already matches, and false when the time runs out.
bool VirtualSensor::wait_for_peer(bool present, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    return d_->changed.wait_for(lock, milliseconds(timeout_ms), [&] { return d_->peer == present; });
}

Options VirtualSensor::options() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->options;
}

// The change runs with the mutex held, so it must not call back into this object: the mutex is not
// recursive. The wake makes the loop apply the new options now instead of at its next deadline.
void VirtualSensor::update(const std::function<void(Options &)> &change)
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    change(d_->options);
    d_->wake();
}

void VirtualSensor::set_distance(uint16_t distance)
{
    update([distance](Options &o) { o.distance = distance; });
}

void VirtualSensor::set_four_distances(const std::array<uint16_t, 4> &distances)
{
    // Capturing by reference is enough, because update runs the change before it returns.
    update([&distances](Options &o) { o.four_distances = distances; });
}

void VirtualSensor::set_four_channel(bool four)
{
    update([four](Options &o) { o.four_channel = four; });
}

void VirtualSensor::set_stream_period_ms(int period_ms)
{
    update([period_ms](Options &o) { o.stream_period_ms = period_ms; });
}

void VirtualSensor::set_echo(const EchoOptions &echo)
{
    update([&echo](Options &o) { o.echo = echo; });
}

void VirtualSensor::set_silent(bool silent)
{
    update([silent](Options &o) { o.silent = silent; });
}

void VirtualSensor::set_reply_delay_ms(int delay_ms)
{
    update([delay_ms](Options &o) { o.reply_delay_ms = delay_ms; });
}

int VirtualSensor::listening_rate() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->sensor_rate;
}

// Asks the port itself; program_rate is refreshed only when bytes come in.
int VirtualSensor::program_line_rate() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->pty.is_open() ? line_rate_of(d_->pty.fd()) : 0;
}

qint64 VirtualSensor::misheard_count() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->misheard_total;
}

bool VirtualSensor::wait_for_misheard(qint64 nbytes, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    return d_->changed.wait_for(lock, milliseconds(timeout_ms), [&] { return d_->misheard_total >= nbytes; });
}

QByteArray VirtualSensor::bootloader_image() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->device.bootloader().image();
}

int VirtualSensor::bootloader_next_packet() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->device.bootloader().next_packet();
}

uint16_t VirtualSensor::current_distance() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->device.distance(d_->options);
}

void VirtualSensor::set_register(const HoldingRegister &reg)
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    d_->device.modbus().set_register(reg);
}

std::optional<uint16_t> VirtualSensor::register_value(uint16_t address) const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    const auto reg = d_->device.modbus().find(address);
    if (!reg)
        return std::nullopt;
    // A register that follows the distance reports the value in the options, not the one stored
    // with it.
    return reg->follows_distance ? d_->options.distance : reg->value;
}

int VirtualSensor::switch_threshold() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->device.switch_threshold();
}

int VirtualSensor::switch_polarity() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->device.switch_polarity();
}

uint16_t VirtualSensor::current_frequency() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->device.frequency().current();
}

// Times count from this call. It does not wait for a program: chunks due while nobody listens are
// dropped.
void VirtualSensor::play(const std::vector<ScriptChunk> &script)
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    d_->play_locked(script, Clock::now());
    d_->wake();
}

// Output can be in three places: on the schedule, in the adapter or in a running write. All three
// must be empty. Requests still on their way to the sensor are not looked at.
bool VirtualSensor::wait_until_idle(int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    return d_->changed.wait_for(lock, milliseconds(timeout_ms),
                                [this] { return d_->schedule.empty() && d_->adapter.empty() && !d_->writing; });
}

qint64 VirtualSensor::received_count() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->received_total;
}

// Joins what the capped log still holds, which can be less than received_count.
QByteArray VirtualSensor::received_bytes() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    QByteArray all;
    for (const Chunk &chunk : d_->received)
        all += chunk.bytes;
    return all;
}

std::vector<VirtualSensor::Chunk> VirtualSensor::received_chunks() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return {d_->received.begin(), d_->received.end()};
}

std::vector<VirtualSensor::SentChunk> VirtualSensor::sent_chunks() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return {d_->sent.begin(), d_->sent.end()};
}

qint64 VirtualSensor::sent_count() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->sent_total;
}

qint64 VirtualSensor::dropped_count() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return d_->dropped_total;
}

std::vector<VirtualSensor::LoggedRequest> VirtualSensor::requests() const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    return {d_->requests.begin(), d_->requests.end()};
}

int VirtualSensor::trigger_count() const { return request_count(RequestKind::Trigger); }

int VirtualSensor::request_count(RequestKind kind) const
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    // A lookup with find adds no entry for a kind not seen yet, which then counts as 0.
    const auto it = d_->request_counts.find(kind);
    return it == d_->request_counts.end() ? 0 : it->second;
}

// Compares the total since start or the last clear_logs, not what comes in after the call.
bool VirtualSensor::wait_for_received(qint64 nbytes, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    return d_->changed.wait_for(lock, milliseconds(timeout_ms), [&] { return d_->received_total >= nbytes; });
}

bool VirtualSensor::wait_for_requests(RequestKind kind, int count, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    return d_->changed.wait_for(lock, milliseconds(timeout_ms), [&] {
        const auto it = d_->request_counts.find(kind);
        return it != d_->request_counts.end() && it->second >= count;
    });
}

bool VirtualSensor::wait_for_sent(qint64 nbytes, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    return d_->changed.wait_for(lock, milliseconds(timeout_ms), [&] { return d_->sent_total >= nbytes; });
}

// Leaves the misheard total and everything still scheduled alone; output already on its way is
// counted from zero.
void VirtualSensor::clear_logs()
{
    std::lock_guard<std::mutex> guard(d_->mutex);
    d_->received.clear();
    d_->sent.clear();
    d_->requests.clear();
    d_->received_total = 0;
    d_->sent_total = 0;
    d_->dropped_total = 0;
    d_->request_counts.clear();
}

}  // namespace sim
