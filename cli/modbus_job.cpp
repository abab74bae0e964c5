/*
 * Turns the arguments of "modbus" into checked options and carries them out as a job on one sensor
 * link. A read is a loop driven by events: a request goes out, its TX event fixes the moment from
 * which the reply is judged, and the reply or a time-out moves on to the next block until the job
 * can finish. A write leaves the sending to the tab's engine and waits for the echo. Both paths
 * share the link's traffic signal, the reply timer and the last request and reply, which the write
 * compares byte for byte.
 */
#include "cli/modbus_job.h"

#include "cli/sensor_link.h"
#include "cli/subcommand.h"
#include "protocols/byte_fields.h"
#include "protocols/checksum.h"
#include "protocols/cycle_limits.h"
#include "protocols/modbus_rtu.h"

namespace {

const QString kTx = QStringLiteral("TX");

// Time between the end of a reply and its frame reaching this thread (the frame closes
// after a silence) that still counts towards the request's time-out.
constexpr int kReplyGraceMs = 100;

// Pads to four hexadecimal digits, so register 256 reads 0x0100.
QString register_text(uint16_t reg) { return QStringLiteral("0x%1").arg(reg, 4, 16, QLatin1Char('0')); }

// "REG" or "REG..REG" (inclusive).
bool add_registers(const QString &text, QVector<uint16_t> &out)
{
    // "0x0100..0x0105" splits into two parts and a lone register into one; "1..2..3" gives three
    // and is refused.
    const QStringList ends = text.split(QStringLiteral(".."));
    if (ends.size() > 2)
        return false;
    // A lone register becomes a range with equal ends. In "..5" the first part is empty, which
    // parse_whole() rejects.
    const auto first = parse_whole(ends.first());
    const auto last = ends.size() == 2 ? parse_whole(ends.last()) : first;
    // With first >= 0, last <= 0xFFFF and first <= last, both ends fit 16 bits, so the cast below
    // loses nothing.
    if (!first || !last || *first < 0 || *last > 0xFFFF || *first > *last)
        return false;
    // The counter is wider than a register: a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (long long reg = *first; reg <= *last; ++reg)
        out << uint16_t(reg);
    return true;
}

CommandPlan read_modbus(const OptionReader &reader, const CommonOptions &common)
{
    ModbusOptions o;
    // whole() leaves its target alone when the option is absent, so the defaults in ModbusOptions
    // stand.
    if (auto e = reader.whole("slave", 0, 255, o.slave))
        return CommandPlan::refuse(*e);
    if (auto e = reader.whole("timeout-ms", 1, 65535, o.timeout_ms))
        return CommandPlan::refuse(*e);
    if (auto e = reader.whole("tries", 1, 1000, o.tries))
        return CommandPlan::refuse(*e);
    const QStringList pos = reader.positional();
    if (pos.isEmpty())
        return CommandPlan::refuse(QStringLiteral("modbus needs get or set"));
    if (pos.first() == QLatin1String("get")) {
        if (auto e = reader.whole("count", 1, kModbusLongestRead, o.count))
            return CommandPlan::refuse(*e);
        if (pos.size() < 2)
            return CommandPlan::refuse(QStringLiteral("modbus get needs a register"));
        for (const QString &r : pos.mid(1)) {
            // With a count, each argument is the start of a block. A range would give overlapping
            // blocks: 0x0100..0x0105 with a count of 3 would start one at each of six neighbouring
            // registers.
            if (o.count > 1 && r.contains(QStringLiteral("..")))
                return CommandPlan::refuse(
                    QStringLiteral("--count reads from single registers, not the range \"%1\"").arg(r));
            if (!add_registers(r, o.registers))
                return CommandPlan::refuse(
                    QStringLiteral("\"%1\" is no register or range (0..65535, e.g. 0x0100..0x0105)").arg(r));
            // last() is the highest register just added. 0xffff with a count of 2 would reach
            // 0x10000 and is refused; with a count of 1 this test cannot fail.
            if (int(o.registers.last()) + o.count - 1 > 0xFFFF)
                return CommandPlan::refuse(
                    QStringLiteral("--count %1 from %2 runs past register 0xffff").arg(o.count).arg(r));
        }
        // Repeated registers count each time they are named. 0..9999 just fits; 0..10000 is one
        // too many.
        if (o.registers.size() * o.count > 10000)
            return CommandPlan::refuse(QStringLiteral("at most 10000 registers in one call"));
    } else if (pos.first() == QLatin1String("set")) {
        o.write = true;
        if (reader.is_set("count"))
            return CommandPlan::refuse(QStringLiteral("--count belongs to modbus get"));
        if (pos.size() != 3)
            return CommandPlan::refuse(QStringLiteral("modbus set needs REG VALUE"));
        // The size test turns away a real range; "5..5" still passes, as it adds one register.
        if (!add_registers(pos[1], o.registers) || o.registers.size() != 1)
            return CommandPlan::refuse(QStringLiteral("\"%1\" is no register (0..65535)").arg(pos[1]));
        const auto value = parse_whole(pos[2]);
        // The limits cover a 16-bit word read as signed or as unsigned.
        if (!value || *value < -32768 || *value > 65535)
            return CommandPlan::refuse(
                QStringLiteral("the value must be a whole number from -32768 to 65535, not \"%1\"").arg(pos[2]));
        // Rewritten in decimal, so 0x10 is passed on as "16".
        o.value_text = QString::number(*value);
    } else {
        return CommandPlan::refuse(QStringLiteral("modbus needs get or set, not \"%1\"").arg(pos.first()));
    }
    // This lower limit depends on the baud rate, so it cannot be part of the fixed range checked
    // above. It holds for get and set alike.
    const int floor_ms = cycle_floor_ms(kModbusExchangeBytes, common.baud);
    if (o.timeout_ms < floor_ms)
        return CommandPlan::refuse(
            QStringLiteral("--timeout-ms must be at least %1 at %2 bit/s: the reply needs that long")
                .arg(floor_ms)
                .arg(common.baud));
    CommandPlan plan;
    // Captured by value: the factory is called after this function has returned, and each job gets
    // its own copy.
    plan.make_job = [o] { return std::make_unique<ModbusJob>(o); };
    return plan;
}

}  // namespace

const Subcommand &modbus_command()
{
    static const Subcommand row{
        "modbus",
        "get REG[..REG]... | set REG VALUE",
        "Read or write holding registers (Modbus RTU, one per request).",
        true,
        false,
        {
            {"slave", "ADDR", "Slave address 0..255 (default 1)."},
            {"timeout-ms", "MS", "Wait for each reply (default 500); a later reply is dropped."},
            {"tries", "N", "Requests per register before it counts as unanswered (default 1)."},
            {"count", "N", "get: read N registers from each REG in one request (1..125, default 1)."},
        },
        {{"get|set",
          "get REG[..REG]...: read registers; set REG VALUE: write one.\n"
          "REG is decimal or 0x-hexadecimal (0x0100); VALUE -32768..65535."}},
        &read_modbus,
    };
    return row;
}

ModbusJob::ModbusJob(const ModbusOptions &options) : options_(options)
{
    reply_wait_.setSingleShot(true);
    hold_.setSingleShot(true);
    if (options.write) {
        // One interval covers all the tries, as the engine repeats the write by itself: 500 ms and
        // 3 tries wait 1500 ms for the echo.
        reply_wait_.setInterval(options.timeout_ms * options.tries);
        connect(&reply_wait_, &QTimer::timeout, this, [this] {
            end(Outcome::no_reply,
                QStringLiteral("no echo of the write to %1 within %2 ms")
                    .arg(register_text(options_.registers.first()))
                    .arg(reply_wait_.interval()));
        });
    } else {
        // The default 500 ms gives a timer of 600 ms. reply() still measures against 500 ms from
        // the TX event, so the grace only allows for delivery and does not accept slower replies.
        reply_wait_.setInterval(options.timeout_ms + kReplyGraceMs);
        connect(&reply_wait_, &QTimer::timeout, this, &ModbusJob::reply_missed);
        // held_cycles() takes the time-out in seconds; its result is a number of time-outs, turned
        // into milliseconds here.
        hold_.setInterval(ModbusReadMatch::held_cycles(options.timeout_ms / 1000.0) * options.timeout_ms);
        connect(&hold_, &QTimer::timeout, this, [this] {
            // The unanswered requests are taken as lost: the next read goes out as it is,
            // or the call ends.
            reads_.forget();
            if (step_ >= options_.registers.size())
                return finish();
            send_request();
        });
        // A count of 3 from 0x0100 adds 0x0100, 0x0101 and 0x0102. Blocks that overlap add a
        // register once.
        for (const uint16_t first : options.registers)
            for (int i = 0; i < options.count; ++i)
                named_.insert(uint16_t(first + i));
    }
}

std::optional<int> ModbusJob::exception_code(const QByteArray &frame)
{
    // The frame is address, function, code and two CRC bytes, five in all. The size is tested
    // first, so that the indexes are valid.
    if (frame.size() != 5 || !(uint8_t(frame[1]) & 0x80) || !crc16_trailer_ok(frame))
        return std::nullopt;
    return uint8_t(frame[2]);
}

void ModbusJob::start(SensorLink &link)
{
    link_ = &link;
    link.snapshot.update([this](SnapshotValues &v) {
        v.modbus_slave_addr = options_.slave;
        v.modbus_timeout_ms = options_.timeout_ms;
    });
    // Connected before anything is sent, so the first TX event is not missed: a read takes its
    // start time from it, and a write starts its timer on it.
    connect(&link.bridge, &SingalBoxSignals::singal_comrx, this,
            [this](double time, int, const QByteArray &bytes, const QString &direction) {
                traffic(time, bytes, direction);
            });
    if (options_.write) {
        // The write dialog's path through the tab's engine, which repeats the write each
        // cycle until it is echoed.
        link.with_state([&](LinkState &s) {
            // The list has one entry, at row 0, the row echo() accepts. The register is given as
            // hexadecimal text without a prefix, 256 as "100".
            s.modbus.set_polling_list(
                {ModbusEntry{0, QString::number(options_.registers.first(), 16), QStringLiteral("RW")}});
            s.modbus.modbus_index = 0;
            s.modbus.modbus_06_code(options_.value_text);
        });
        connect(&link.bridge, &SingalBoxSignals::singal_mbtable, this,
                [this](int row, int, const QString &text) { echo(row, text); });
        link.select_tab(TabId::Modbus);
        // Sending is switched on last, when the entry and the value are in place. The reply timer
        // is not started here but by the first TX event in traffic().
        link.set_sending(true);
        return;
    }
    // Reading, the requests go out one at a time from here: the engine's sweep stays idle.
    link.select_tab(TabId::Modbus);
    tries_left_ = options_.tries;
    send_request();
}

void ModbusJob::send_request()
{
    if (ended())
        return;
    // The read returned may be wider than the block wanted, within the registers the call names,
    // so read_ and not wanted() is what goes on the line.
    const auto read = reads_.next_read(wanted(), named_);
    // A hold already running is not restarted, so repeated looks cannot prolong it.
    if (!read) {
        // Any request now could be taken for one still unanswered: wait for their replies
        // (each that comes looks again) or until they are taken as lost.
        if (!hold_.isActive())
            hold_.start();
        return;
    }
    hold_.stop();
    read_ = *read;
    // Negative means not yet seen on the line; traffic() puts the real time here.
    sent_at_ = -1.0;
    last_request_ = modbus_read_cmd(uint8_t(options_.slave), read_);
    link_->send(last_request_);
    // Started at once and not at the TX event, so a request that never gets onto the line also
    // times out.
    reply_wait_.start();
}

void ModbusJob::traffic(double time, const QByteArray &bytes, const QString &direction)
{
    if (ended())
        return;
    if (direction == kTx) {
        if (options_.write) {
            // The engine builds the write, so its TX event is where this job learns the request's
            // bytes.
            last_request_ = bytes;
            // Repeats of the write do not restart the timer: the wait runs from the first one.
            if (!reply_wait_.isActive())
                reply_wait_.start();
        } else if (reply_wait_.isActive() && bytes == last_request_ && sent_at_ < 0) {
            // On the line from now: until then a reply cannot be its answer.
            sent_at_ = time;
            // The test for a negative sent_at_ lets a request be registered once, even if the same
            // bytes are reported again.
            reads_.sent(read_, wanted());
        }
        return;
    }
    // Kept for echo(), which compares it with the request.
    last_reply_ = bytes;
    if (!options_.write)
        return reply(time, bytes);
    if (const auto code = exception_code(bytes))
        end(Outcome::sensor_error,
            QStringLiteral("the sensor answered with Modbus exception %1 (request %2)")
                .arg(*code)
                .arg(QString::fromLatin1(last_request_.toHex(' '))));
}

void ModbusJob::reply(double time, const QByteArray &frame)
{
    // Such a frame is passed over without touching the timer, so the true reply can still come.
    if (frame.size() < 5 || !crc16_trailer_ok(frame)
        || !modbus_address_accepted(byte_at(frame, 0), uint8_t(options_.slave)))
        return;
    // A reply after the time-out ends the wait for the request on the line, whichever
    // request it answers.
    const bool after_time_out = reads_.waiting() && time - sent_at_ > options_.timeout_ms / 1000.0;
    // With the default 500 ms, a frame timed 0.55 s after the TX event can get here before the 600
    // ms timer fires. The matcher must know of the time-out before take() judges the frame.
    if (after_time_out)
        reads_.missed();
    const ModbusMatch match = reads_.take(frame);
    switch (match.fate) {
    case ModbusFate::Exception:
        // An exception ends the whole call, even with blocks left to read; values already put out
        // stay out.
        return end(Outcome::sensor_error,
                   QStringLiteral("the sensor answered with Modbus exception %1 (request %2)")
                       .arg(match.exception_code)
                       .arg(QString::fromLatin1(last_request_.toHex(' '))));
    case ModbusFate::Late:
    case ModbusFate::Unmatched:
        emit warning((match.fate == ModbusFate::Late
                          ? QStringLiteral("dropped a late reply (its request had timed out): ")
                          : QStringLiteral("dropped a reply that answers no request: "))
                     + QString::fromLatin1(frame.toHex(' ')));
        if (after_time_out) {
            // The pending request's time is up, so its try is used now; the timer is stopped so
            // that it does not count the same miss again.
            reply_wait_.stop();
            return reply_missed();
        }
        if (step_ >= options_.registers.size())
            return finish();  // perhaps the last reply still due
        if (hold_.isActive())
            send_request();  // perhaps no longer held
        return;
    case ModbusFate::Answer: break;
    }
    reply_wait_.stop();
    // Values are numbered from the block wanted, not from read_, which may be wider. Three values
    // from 0x0100 are put out as 0x0100, 0x0101 and 0x0102.
    const uint16_t first = options_.registers[step_];
    for (int i = 0; i < match.values.size(); ++i) {
        const uint16_t reg = uint16_t(first + i);
        emit output(QStringLiteral("%1,%2").arg(register_text(reg)).arg(match.values.at(i)));
        emit event({{QStringLiteral("event"), QStringLiteral("register")},
                    {QStringLiteral("register"), int(reg)},
                    {QStringLiteral("value"), int(match.values.at(i))}});
    }
    values_ += match.values.size();
    ++step_;
    tries_left_ = options_.tries;
    emit progress({step_, int(options_.registers.size()), -1, 0, 0, QString()});
    if (step_ >= options_.registers.size())
        return finish();
    send_request();
}

void ModbusJob::reply_missed()
{
    if (ended())
        return;
    // A request that waited so long for a quiet line that its time-out passed first goes
    // out all the same: its reply may still come.
    if (sent_at_ < 0)
        reads_.sent(read_, wanted());
    reads_.missed();
    // With 3 tries, the first two misses leave step_ alone and the same block is asked for again.
    // The third records all its registers as missing and moves on, so one silent block does not
    // stop the rest.
    if (--tries_left_ <= 0) {
        for (int i = 0; i < options_.count; ++i)
            missing_ << register_text(uint16_t(options_.registers[step_] + i));
        ++step_;
        tries_left_ = options_.tries;
    }
    if (step_ >= options_.registers.size())
        return finish();
    send_request();
}

void ModbusJob::finish()
{
    if (ended())
        return;
    // A request still unanswered may yet be answered: the next call on this port would take
    // that reply for its own first one. Its reply is waited for as a held read would wait.
    if (reads_.unanswered() > 0) {
        // When the hold runs out, its handler forgets the open requests and comes back here; a
        // reply arriving earlier does so through reply().
        if (!hold_.isActive())
            hold_.start();
        return;
    }
    hold_.stop();
    const int dropped = reads_.late_replies() + reads_.unmatched_replies();
    const QString dropped_text =
        dropped > 0 ? QStringLiteral(" (%1 late or unasked replies dropped)").arg(dropped) : QString();
    // One missing register makes the outcome no_reply, even if others were read and put out.
    if (!missing_.isEmpty())
        return end(Outcome::no_reply,
                   QStringLiteral("no reply for %1").arg(missing_.join(QLatin1Char(' '))) + dropped_text);
    end(Outcome::ok, QStringLiteral("%1 registers").arg(values_) + dropped_text);
}

void ModbusJob::echo(int row, const QString &text)
{
    if (ended() || row != 0)
        return;
    const uint16_t reg = options_.registers.first();
    // The engine has checked function and register; the whole echo must be the request.
    if (last_reply_ != last_request_)
        return end(
            Outcome::mismatch,
            QStringLiteral("the echo %1 differs from the write %2")
                .arg(QString::fromLatin1(last_reply_.toHex(' ')), QString::fromLatin1(last_request_.toHex(' '))));
    emit output(QStringLiteral("%1,%2").arg(register_text(reg), text));
    emit event({{QStringLiteral("event"), QStringLiteral("written")},
                {QStringLiteral("register"), int(reg)},
                {QStringLiteral("value"), text.toInt()}});
    end(Outcome::ok, QStringLiteral("written"));
}

void ModbusJob::interrupt() { end(Outcome::interrupted, QStringLiteral("interrupted")); }

void ModbusJob::on_end()
{
    // The reply timer may still be running when an exception, an echo or an interrupt ends the
    // job.
    reply_wait_.stop();
    hold_.stop();
}
