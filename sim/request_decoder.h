#pragma once
#include <QByteArray>
#include <chrono>
#include <optional>
#include <vector>

namespace sim {

enum class RequestKind {
    Trigger,          // FF
    ModbusRead,       // addr 03 reg count CRC
    ModbusWrite,      // addr 06 reg value CRC
    Orvek,            // 55 AA addr 01 sum
    SwitchThreshold,  // FB 05 hi lo sum
    SwitchPolarity,   // FB 06 00 pol sum
    Packet,           // AD DA len ... CRC
    Unrecognised,     // bytes that started no request; dropped
};

const char *request_kind_name(RequestKind kind);

struct DecodedRequest {
    RequestKind kind;
    QByteArray bytes;
};

// Cuts the byte stream that the program sends into requests, by their own lengths and
// checks, as a sensor does, not by silences. A prefix that may still grow into a longer
// request is held: briefly when it is already complete as something shorter (a lone
// FF is a trigger unless a Modbus request to address FF follows at once), longer when
// it is nothing yet. Bytes that can start nothing are reported as Unrecognised.
class RequestDecoder {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kAmbiguityHold{3};
    static constexpr int kMaxPacket = 0x2000;  // longer declared packets are noise

    void set_incomplete_hold(std::chrono::milliseconds hold) { incomplete_hold_ = hold; }

    void feed(const QByteArray &bytes, Clock::time_point now);
    // Requests complete at `now`, in arrival order.
    std::vector<DecodedRequest> take(Clock::time_point now);
    // When take() has something to decide without new bytes; nothing when idle.
    std::optional<Clock::time_point> deadline() const;
    void reset();

private:
    std::chrono::milliseconds incomplete_hold_{50};
    QByteArray buffer_;
    QByteArray garbage_;
    Clock::time_point last_rx_{};
    std::optional<Clock::time_point> deadline_;
};

}  // namespace sim
