#pragma once
#include <QByteArray>
#include <QSet>
#include <QVector>
#include <cstdint>
#include <optional>

// Which function-3 request a read reply answers. A read reply names no register, only how
// many registers it carries, so a reply that comes after its request was given up looks
// like the answer to the next request; timing cannot tell them apart, a sensor may answer
// any time later. What can:
// - a sensor answers in the order it was asked, so a reply that belongs to one request
//   ends the wait for every request asked before it;
// - the number of registers tells requests apart, so while a request is unanswered no
//   other request of that size goes out.
// Re-reading a register until two replies agree would not do: two late replies to an
// earlier register agree as well. A prompt sensor sees nothing of this: each register is
// read as it always was. Only after a missed reply is a read widened over neighbouring
// registers that the caller knows to exist (the model's, the command line's), so that its
// size differs from every request still unanswered; where no such block exists the read
// waits until the unanswered ones are answered, or held long enough to be taken as lost
// (held_cycles).

// A block of holding registers.
struct ModbusBlock {
    uint16_t first = 0;
    int count = 1;  // 1..kModbusLongestRead

    int last() const { return first + count - 1; }
    bool operator==(const ModbusBlock &o) const { return first == o.first && count == o.count; }
};

constexpr int kModbusLongestRead = 125;  // registers in one function-3 reply

// What became of a reply handed to ModbusReadMatch::take.
enum class ModbusFate {
    Answer,     // the reply to the request now waiting: its values are taken
    Late,       // the reply to a request whose time-out had passed: dropped
    Unmatched,  // no request waits for a reply of its size, or it is no read reply: dropped
    Exception,  // a Modbus exception, the request now waiting being the only one unanswered
};

struct ModbusMatch {
    ModbusFate fate = ModbusFate::Unmatched;
    QVector<uint16_t> values;  // Answer: the wanted registers' values, in order
    int exception_code = 0;    // Exception
};

class ModbusReadMatch {
public:
    // How many cycles of `timeout_seconds` a read that cannot be made distinguishable
    // waits, after the time-out that made it so, for the unanswered requests before they
    // are taken as lost: four time-outs, but at least a second and at most ten seconds
    // (and at least one cycle). A reply is told apart however late it comes as long as it
    // comes before that: within five time-outs of its request (one, then four held), and
    // longer where the reads after it can be widened.
    static int held_cycles(double timeout_seconds);

    // The read that asks for `wanted` now, or nothing when it has to wait. The wanted block
    // itself unless an unanswered request has its size; then the smallest block of `known`
    // registers around it whose size none of them has (registers after it preferred).
    std::optional<ModbusBlock> next_read(const ModbusBlock &wanted, const QSet<uint16_t> &known) const;

    // `read` went out for `wanted` and waits for its reply.
    void sent(const ModbusBlock &read, const ModbusBlock &wanted);
    // The time-out of the request waiting has passed: its reply, if one comes, is late.
    void missed();
    // The unanswered requests are taken as lost (the port was opened again, or they were
    // held long enough).
    void forget();

    bool waiting() const { return waiting_; }
    int unanswered() const { return int(unanswered_.size()); }

    // A frame whose CRC and address the caller has checked: a read reply or an exception.
    ModbusMatch take(const QByteArray &frame);

    // Replies dropped so far: late ones, and those that matched no request.
    int late_replies() const { return late_; }
    int unmatched_replies() const { return unmatched_; }

private:
    struct Request {
        ModbusBlock read;
        ModbusBlock wanted;
    };
    bool size_unanswered(int count) const;

    QVector<Request> unanswered_;  // oldest first; the last one waits while waiting_
    bool waiting_ = false;
    int late_ = 0;
    int unmatched_ = 0;
};
