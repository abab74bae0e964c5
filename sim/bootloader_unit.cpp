/*
 * Plays the receiving end of a firmware download. answer() routes each payload by command: the
 * handshake fixes name, packet length and count, then data packets are taken in the order counted
 * by next_. Each is stored in memory and, with an image path set, in the image file before the
 * resume file moves on. reset() comes first, since it loads what an earlier run left. After an
 * answer the caller collects its side effects through take_rate_change(), take_vanish() and
 * reply_time(), which clear or advance what they report.
 */
#include "sim/bootloader_unit.h"

#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <utility>

namespace sim {

namespace {

constexpr uint16_t kFixedField = 0x0001;
// The name has no length field of its own: it fills the payload between the fixed field and the
// packet length, so its size is whatever the payload has beyond these 2 + 2 + 2 + 1 bytes.
constexpr int kHandshakeFixedSize = 7;  // fixed field, packet length, count, continue flag
constexpr int kDataHeaderSize = 6;      // fixed field, packet number, count
constexpr int kVersionLeadSize = 16;    // bytes in front of the version text
constexpr int kVersionTailSize = 9;     // bytes behind it, before the CRC

bool allowed_packet_length(int length) { return length == 128 || length == 256 || length == 512 || length == 1024; }

QString resume_path(const Options &options) { return options.boot.image_path + QStringLiteral(".resume"); }

}  // namespace

void BootloaderUnit::reset(const Options &options)
{
    session_ = false;
    name_.clear();
    packet_length_ = count_ = next_ = 0;
    image_.clear();
    dropped_ = errored_ = muted_ = vanish_ = false;
    rate_change_.reset();
    busy_until_.reset();
    repeat_answered_ = false;
    // Comes last because it fills fields cleared above; when it finds nothing usable they stay at
    // zero. session_ stays false either way, so data packets are refused until a handshake
    // continues or restarts the download.
    load_resume_point(options);
}

bool BootloaderUnit::is_bootloader_request(const QByteArray &packet)
{
    if (packet.size() < kPacketMinSize)
        return false;
    switch (byte_at(packet, kPacketCommandOffset)) {
    case packet_cmd::download_handshake:
    case packet_cmd::firmware_data:
    case packet_cmd::firmware_version:
    case packet_cmd::baud_by_index:
    case packet_cmd::baud_by_value: return true;
    default: return false;
    }
}

BootloaderUnit::Clock::time_point BootloaderUnit::reply_time(Clock::time_point received, const Options &options)
{
    // A negative minimum becomes 0 and a maximum below the minimum is raised to it (50 and 20 give
    // 50 to 50), because uniform_int_distribution needs low <= high.
    const int low = std::max(0, options.boot.reply_delay_min_ms);
    const int high = std::max(low, options.boot.reply_delay_max_ms);
    if (high == 0)
        return received;
    // A packet it already holds costs it no flash work.
    const bool quick = std::exchange(repeat_answered_, false);
    const int delay = quick ? 0 : low == high ? low : std::uniform_int_distribution<int>(low, high)(delays_);
    // A request that comes while an earlier answer is still pending waits for it: received at 40
    // ms with busy_until_ at 100 ms and a delay of 30 ms, it is answered at 130 ms. A quick answer
    // skips only its own delay, not this wait.
    const Clock::time_point begun = busy_until_ ? std::max(received, *busy_until_) : received;
    busy_until_ = begun + std::chrono::milliseconds(delay);
    return *busy_until_;
}

std::optional<int> BootloaderUnit::take_rate_change()
{
    const auto change = rate_change_;
    rate_change_.reset();
    return change;
}

bool BootloaderUnit::take_vanish() { return std::exchange(vanish_, false); }

std::optional<QByteArray> BootloaderUnit::answer(uint8_t command, const QByteArray &payload, const Options &options)
{
    if (muted_)
        return std::nullopt;
    switch (command) {
    case packet_cmd::download_handshake: return handshake(payload, options);
    case packet_cmd::firmware_data: return data(payload, options);
    case packet_cmd::firmware_version: return version(options);
    case packet_cmd::baud_by_index: return speed_by_index(payload, options);
    case packet_cmd::baud_by_value: return speed_by_value(payload, options);
    default: return std::nullopt;
    }
}

QByteArray BootloaderUnit::handshake(const QByteArray &payload, const Options &options)
{
    // A nonzero status from the options wins over the checks below. Whichever of these refuses,
    // the session and the progress of an earlier handshake stay as they were.
    uint8_t status = options.boot.handshake_status;
    const int name_size = payload.size() - kHandshakeFixedSize;
    int length = 0, count = 0;
    bool carry_on = false;
    QString name;
    if (name_size < 0) {
        status = status ? status : kBadName;
    } else {
        name = QString::fromUtf8(payload.mid(2, name_size));
        length = be16_at(payload, 2 + name_size);
        count = be16_at(payload, 4 + name_size);
        carry_on = byte_at(payload, 6 + name_size) == 1;
    }
    if (status == kAccepted) {
        if (name.isEmpty())
            status = kBadName;
        else if (!allowed_packet_length(length))
            status = kBadPacketLength;
        else if (count == 0)
            status = kTooSmall;
    }
    if (status == kAccepted) {
        // Continue only what is held of the very same image; anything else starts afresh.
        const bool same = name == name_ && length == packet_length_ && count == count_ && next_ >= 1 && next_ <= count;
        // With next_ at 41 of 100, the same announcement with the continue flag keeps everything
        // and is told 41; without the flag it starts again at 1. A finished download has next_ at
        // count + 1, which fails the test above, so it starts afresh too.
        if (!(carry_on && same)) {
            name_ = name;
            packet_length_ = length;
            count_ = count;
            next_ = 1;
            image_.clear();
            if (!options.boot.image_path.isEmpty()) {
                QFile file(options.boot.image_path);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    status = kWriteError;
            }
            save_resume_point(options);
        }
        session_ = status == kAccepted;
    }
    QByteArray reply;
    append_be16(reply, kFixedField);
    append_be16(reply, uint16_t(length));
    reply.append(char(status));
    append_be16(reply, uint16_t(status == kAccepted ? next_ : 0));
    return reply;
}

QByteArray BootloaderUnit::data_reply(uint16_t packet, uint8_t status) const
{
    QByteArray reply;
    append_be16(reply, kFixedField);
    append_be16(reply, packet);
    append_be16(reply, uint16_t(count_));
    reply.append(char(status));
    return reply;
}

std::optional<QByteArray> BootloaderUnit::data(const QByteArray &payload, const Options &options)
{
    if (payload.size() < kDataHeaderSize)
        return std::nullopt;
    const int packet = be16_at(payload, 2);
    const int total = be16_at(payload, 4);
    const QByteArray bytes = payload.mid(kDataHeaderSize);
    if (!session_)
        return data_reply(uint16_t(packet), kNoSession);
    const BootloaderOptions &faults = options.boot;
    // The faults come before the order check. Drop and error strike once each until reset(), so
    // the program's repeat gets past them; if both name the same packet, it is first dropped, then
    // failed, then handled normally.
    if (packet == faults.drop_packet && !dropped_) {
        dropped_ = true;
        return std::nullopt;
    }
    if (packet == faults.error_packet && !errored_) {
        errored_ = true;
        return data_reply(uint16_t(packet), kWriteError);
    }
    if (packet == faults.resume_loop)
        return data_reply(uint16_t(packet), kWantOther);
    // The packet just taken, sent again: some bootloaders see that they hold it and
    // acknowledge it again at once, as if it were new.
    if (faults.reack_repeated && packet == next_ - 1 && packet >= 1) {
        // If the reply to packet 7 was lost, next_ is 8 and 7 comes again: it is accepted without
        // being stored twice, and reply_time() adds no delay for it. With the option off, it gets
        // the request for 8 below.
        repeat_answered_ = true;
        return data_reply(uint16_t(packet), kAccepted);
    }
    // Any packet but the one wanted is answered with the number of the one wanted: this
    // is how a continued download skips ahead and how a lost packet comes again.
    if (packet != next_)
        return data_reply(uint16_t(next_), kWantOther);
    const bool last = packet == count_;
    // Only the last packet may be short: 1000 bytes in packets of 256 make three full ones and one
    // of 232.
    const bool length_ok = last ? (!bytes.isEmpty() && bytes.size() <= packet_length_) : bytes.size() == packet_length_;
    if (total != count_ || !length_ok)
        return data_reply(uint16_t(packet), kBadContent);
    // next_ moves only after the bytes are stored, so a failed write leaves the same packet wanted
    // and the resume point does not count it.
    if (!store(packet, bytes, options))
        return data_reply(uint16_t(packet), kWriteError);
    ++next_;
    save_resume_point(options);
    if (last)
        rate_change_ = options.line_rate;  // the new firmware starts at the default rate
    // The reply to this packet is still returned; answer() stays quiet from the next request until
    // reset().
    if (packet == faults.silent_after)
        muted_ = true;
    if (packet == faults.vanish_after)
        vanish_ = true;
    return data_reply(uint16_t(packet), kAccepted);
}

bool BootloaderUnit::store(int packet, const QByteArray &bytes, const Options &options)
{
    const qint64 offset = qint64(packet - 1) * packet_length_;
    // Drops what a failed attempt at this packet left in memory, so a repeat is not appended
    // twice. Packet 3 of 256 bytes starts at 512.
    image_.truncate(int(offset));
    image_.append(bytes);
    if (options.boot.image_path.isEmpty())
        return true;
    QFile file(options.boot.image_path);
    // ReadWrite, because WriteOnly alone would truncate the file and lose the packets before this
    // one.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    return file.write(bytes) == bytes.size() && file.resize(offset + bytes.size());
}

void BootloaderUnit::save_resume_point(const Options &options) const
{
    if (options.boot.image_path.isEmpty())
        return;
    QFile file(resume_path(options));
    if (complete()) {
        file.remove();
        return;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&file);
    out << name_ << '\n' << packet_length_ << '\n' << count_ << '\n' << next_ << '\n';
}

bool BootloaderUnit::load_resume_point(const Options &options)
{
    if (options.boot.image_path.isEmpty())
        return false;
    QFile file(resume_path(options));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream in(&file);
    const QString name = in.readLine();
    const int length = in.readLine().toInt();
    const int count = in.readLine().toInt();
    const int next = in.readLine().toInt();
    // toInt() gives 0 for a missing or garbled line, and each 0 fails here: no such packet length,
    // next below 1, or next above count.
    if (name.isEmpty() || !allowed_packet_length(length) || next < 1 || next > count)
        return false;
    // What was written of the image comes back too; a file shorter than the resume point
    // claims means the point cannot be trusted.
    QFile image(options.boot.image_path);
    const qint64 held = qint64(next - 1) * length;
    if (!image.open(QIODevice::ReadOnly) || image.size() < held)
        return false;
    // Only the bytes the point vouches for are taken: next 3 with length 256 gives 512. The fields
    // are set after every check has passed, so a refused point changes nothing.
    image_ = image.read(held);
    name_ = name;
    packet_length_ = length;
    count_ = count;
    next_ = next;
    return true;
}

QByteArray BootloaderUnit::version(const Options &options) const
{
    QByteArray reply(kVersionLeadSize, '\0');
    reply.replace(0, 10, "BOOTLOADER");
    reply.append(options.boot.version);
    reply.append(QByteArray(kVersionTailSize, '\0'));
    return reply;
}

std::optional<QByteArray> BootloaderUnit::speed_by_index(const QByteArray &payload, const Options &options)
{
    if (payload.size() < 2)
        return std::nullopt;
    const int index = byte_at(payload, 1);
    if (index >= int(kRates.size()))
        return std::nullopt;
    rate_change_ = kRates[size_t(index)];
    QByteArray reply;
    reply.append('\0');
    reply.append(char(index));
    return speed_reply(reply, options);
}

std::optional<QByteArray> BootloaderUnit::speed_by_value(const QByteArray &payload, const Options &options)
{
    if (payload.size() < 2)
        return std::nullopt;
    const uint16_t hundreds = be16_at(payload, 0);
    // 115200 is sent as 1152. The product needs an int, since it can exceed the 16 bits of the
    // field.
    const int rate = hundreds * 100;
    // The sensor's UART offers the rates of its table only.
    if (std::find(kRates.begin(), kRates.end(), rate) == kRates.end())
        return std::nullopt;
    rate_change_ = rate;
    QByteArray reply;
    append_be16(reply, hundreds);
    return speed_reply(reply, options);
}

QByteArray BootloaderUnit::speed_reply(QByteArray two_bytes, const Options &options)
{
    // As long as the request (11 bytes), or padded with a reserved byte to 12.
    if (options.boot.padded_speed_reply)
        two_bytes.append('\0');
    return two_bytes;
}

}  // namespace sim
