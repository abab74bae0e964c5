#pragma once
#include "sim/sim_options.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace sim {

// The sensor's bootloader: takes an image announced by a handshake packet by packet,
// keeps a resume point so that an interrupted download of the same image can go on,
// reports its version and changes the line speed. Request and reply payloads are the
// bytes from offset 7 of the packet up to its CRC.
class BootloaderUnit {
public:
    static constexpr std::array<int, 10> kRates{{9600, 9600, 14400, 19200, 38400, 56000, 57600, 76800, 115200, 128000}};

    // Sensor statuses of handshake and data replies.
    static constexpr uint8_t kAccepted = 0;
    static constexpr uint8_t kNoSession = 1;
    static constexpr uint8_t kWantOther = 5;
    static constexpr uint8_t kBadContent = 7;
    static constexpr uint8_t kWriteError = 9;
    static constexpr uint8_t kTooSmall = 17;
    static constexpr uint8_t kBadPacketLength = 18;
    static constexpr uint8_t kBadName = 31;

    // Forgets the session and the one-shot faults, then picks up a resume point left
    // beside the image file by an earlier run.
    void reset(const Options &options);

    // Reply payload for a bootloader command, or nothing when the sensor stays quiet.
    std::optional<QByteArray> answer(uint8_t command, const QByteArray &payload, const Options &options);

    using Clock = std::chrono::steady_clock;

    // A framed request that the bootloader answers (handshake, data, version, speed).
    static bool is_bootloader_request(const QByteArray &packet);

    // When the answer to a bootloader request that came at `received` leaves, with the
    // slow-bootloader option: the bootloader takes requests one after another, each when
    // the answer before has left, and answers each after its delay. The time comes from
    // the caller; the unit keeps no clock.
    Clock::time_point reply_time(Clock::time_point received, const Options &options);

    // Set by the last answer: the rate the sensor listens at from now on (0: it follows
    // the program's rate again).
    std::optional<int> take_rate_change();
    // Set by the last answer: the sensor is unplugged once that answer has left.
    bool take_vanish();
    // The sensor has gone quiet for good (a fault option).
    bool muted() const { return muted_; }

    QByteArray image() const { return image_; }  // payloads accepted so far, in order
    int next_packet() const { return next_; }    // 0 without a session
    bool complete() const { return session_ && next_ > count_; }

private:
    QByteArray handshake(const QByteArray &payload, const Options &options);
    std::optional<QByteArray> data(const QByteArray &payload, const Options &options);
    std::optional<QByteArray> speed_by_index(const QByteArray &payload, const Options &options);
    std::optional<QByteArray> speed_by_value(const QByteArray &payload, const Options &options);
    static QByteArray speed_reply(QByteArray two_bytes, const Options &options);
    QByteArray version(const Options &options) const;
    QByteArray data_reply(uint16_t packet, uint8_t status) const;

    bool store(int packet, const QByteArray &bytes, const Options &options);
    void save_resume_point(const Options &options) const;
    bool load_resume_point(const Options &options);

    bool session_ = false;
    QString name_;
    int packet_length_ = 0;
    int count_ = 0;
    int next_ = 0;  // the packet the sensor wants next, from 1
    QByteArray image_;

    std::optional<Clock::time_point> busy_until_;  // the last answer of a slow bootloader leaves then
    std::minstd_rand delays_{1};                   // the same spread of delays in every run
    bool repeat_answered_ = false;                 // the last answer acknowledged a packet held already

    bool dropped_ = false;
    bool errored_ = false;
    bool muted_ = false;
    bool vanish_ = false;
    std::optional<int> rate_change_;
};

}  // namespace sim
