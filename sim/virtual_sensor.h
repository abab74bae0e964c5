#pragma once
#include "sim/output_schedule.h"
#include "sim/request_decoder.h"
#include "sim/sim_options.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

// A sensor on the far end of a pseudo-terminal. It runs its own I/O thread, so a test
// can hold one in-process, open device_path() as its serial port and watch what the
// sensor received. Every public method may be called from any thread.
class VirtualSensor {
public:
    using Clock = std::chrono::steady_clock;

    struct Chunk {
        Clock::time_point at;
        QByteArray bytes;
    };
    struct SentChunk {
        Clock::time_point at;
        OutputKind kind;
        QByteArray bytes;
    };
    struct LoggedRequest {
        Clock::time_point at;  // when the request was recognised as complete
        RequestKind kind;
        QByteArray bytes;
    };

    VirtualSensor();
    ~VirtualSensor();
    VirtualSensor(const VirtualSensor &) = delete;
    VirtualSensor &operator=(const VirtualSensor &) = delete;

    // Opens the pseudo-terminal, makes the symlink of options.link_path and starts the
    // I/O thread. False (with the reason) when any of that fails or it already runs.
    bool start(const Options &options, QString *error = nullptr);
    // Ends the I/O thread and removes the device path and the symlink.
    void stop();
    // The sensor is unplugged: the device path and the symlink disappear now, a program
    // holding the port open sees it fail. The thread idles until stop().
    void vanish();

    bool is_running() const;
    bool is_present() const;      // started and not vanished
    QString device_path() const;  // the pseudo-terminal's slave path
    QString link_path() const;    // the symlink, or empty
    bool peer_present() const;    // some process holds the port open
    bool wait_for_peer(bool present, int timeout_ms) const;

    // Settings. Changes apply to the next frame or reply.
    Options options() const;
    void update(const std::function<void(Options &)> &change);
    void set_distance(uint16_t distance);
    void set_four_distances(const std::array<uint16_t, 4> &distances);
    void set_four_channel(bool four);
    void set_stream_period_ms(int period_ms);
    void set_echo(const EchoOptions &echo);
    void set_silent(bool silent);
    void set_reply_delay_ms(int delay_ms);

    // Device state.
    void set_register(const HoldingRegister &reg);
    std::optional<uint16_t> register_value(uint16_t address) const;
    int switch_threshold() const;  // -1 before any accepted threshold
    int switch_polarity() const;   // -1 before any accepted polarity
    uint16_t current_frequency() const;
    uint16_t current_distance() const;    // the one-channel reading now (moves with motion)
    QByteArray bootloader_image() const;  // image bytes accepted so far, in packet order
    int bootloader_next_packet() const;   // the data packet it wants next; 0 without an image

    // The line. The sensor listens at listening_rate() (0: whatever the program set);
    // bytes that come at another rate are misheard: counted, never understood.
    int listening_rate() const;
    int program_line_rate() const;  // the rate the program's port is set to now
    qint64 misheard_count() const;
    bool wait_for_misheard(qint64 nbytes, int timeout_ms) const;

    // Timed raw writes, relative to now, beside everything else the sensor sends.
    void play(const std::vector<ScriptChunk> &script);
    // True once every scheduled write has gone out.
    bool wait_until_idle(int timeout_ms) const;

    // Observations.
    qint64 received_count() const;      // bytes received since start or clear_logs()
    QByteArray received_bytes() const;  // all of them, in order (as far as the log reaches)
    std::vector<Chunk> received_chunks() const;
    std::vector<SentChunk> sent_chunks() const;
    qint64 sent_count() const;
    qint64 dropped_count() const;  // bytes not written because nobody listened
    std::vector<LoggedRequest> requests() const;
    int trigger_count() const;
    int request_count(RequestKind kind) const;
    bool wait_for_received(qint64 nbytes, int timeout_ms) const;
    bool wait_for_requests(RequestKind kind, int count, int timeout_ms) const;
    bool wait_for_sent(qint64 nbytes, int timeout_ms) const;
    void clear_logs();

    // The longest any log grows; older entries are dropped, the counters go on.
    static constexpr int kLogLimit = 100000;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace sim
