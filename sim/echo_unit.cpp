/*
 * Builds the payloads of a simulated echo sensor: its identity, and a waveform for a target
 * distance. waveform() has record() synthesise all samples, then squeezes them into the requested
 * number of points or cuts out one page, and puts a header of measured values in front. Header
 * times pass through to_units(), since the family decides the unit. noise_seed_ is the only state;
 * it moves on with each sample, so the same calls in the same order give the same noise.
 */
#include "sim/echo_unit.h"

#include "protocols/byte_fields.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kSoundMmPerUs = 0.343;
constexpr int kBurstHalfWidth = 24;  // samples either side of the echo's peak
constexpr int kNoiseFloor = 6;       // sample units
constexpr uint16_t kSignalQualityMv = 860;
constexpr uint16_t kSideLobeMv = 120;
constexpr uint16_t kNoiseFloorMv = 35;

// Cuts or zero-pads to exactly `width` bytes, so the fields behind keep their offsets. A text that
// fills the width has no closing zero.
void append_text(QByteArray &bytes, const QByteArray &text, int width)
{
    QByteArray field = text.left(width);
    field.append(QByteArray(width - field.size(), '\0'));
    bytes.append(field);
}

}  // namespace

// There and back, hence the factor 2: 1000 mm gives 2000 / 0.343, about 5831 us.
int EchoUnit::flight_time_us(uint16_t distance) { return int(std::lround(2.0 * distance / kSoundMmPerUs)); }

// Family 1 counts in steps of 4 us, families 2 to 4 in quarter microseconds, others in whole ones:
// 16000 us becomes 4000, 64000 or 16000. Larger results stop at 65535 instead of wrapping.
uint16_t EchoUnit::to_units(double us, uint8_t family)
{
    double units = us;
    if (family == 1)
        units = us / 4;
    else if (family >= 2 && family <= 4)
        units = us * 4;
    return uint16_t(std::clamp(std::lround(units), 0L, 0xFFFFL));
}

QByteArray EchoUnit::information(const Options &options) const
{
    const EchoDeviceOptions &o = options.echo_device;
    QByteArray bytes;
    append_text(bytes, "ECHO INFO", 16);
    bytes.append(char(o.family));
    bytes.append(char(o.subtype));
    append_text(bytes, o.model, 16);
    append_text(bytes, o.firmware, 24);
    append_text(bytes, o.hardware, 8);
    append_be16(bytes, 0);
    append_be16(bytes, 0);
    append_be16(bytes, uint16_t(int16_t(o.temperature)));  // below zero as two's complement
    append_be16(bytes, 0);
    append_be16(bytes, 0);
    return bytes;
}

QByteArray EchoUnit::record(uint16_t distance)
{
    const double echo_at = double(flight_time_us(distance)) / kSampleUs;
    QByteArray samples(kRecordSamples, '\0');
    for (int i = 0; i < kRecordSamples; ++i) {
        // A cheap generator is enough: the noise only has to look alive.
        noise_seed_ = noise_seed_ * 1103515245u + 12345u;
        double value = kNoiseFloor + int((noise_seed_ >> 16) % 7) - 3;
        // Decays by a factor of e every 30 samples, so at sample 90 about 7 of the 140 are left,
        // close to the noise.
        value += 140.0 * std::exp(-double(i) / (kRingDownSamples / 3.0)) * std::fabs(std::cos(i * 0.9));
        const double from_echo = i - echo_at;
        if (std::fabs(from_echo) <= kBurstHalfWidth) {
            // A bell with a sigma of 8 samples: at the cut-off of 24 only about 1 % of the peak
            // remains, so the cut barely shows.
            const double envelope = std::exp(-from_echo * from_echo / (2.0 * 8.0 * 8.0));
            value += 100.0 * envelope * std::fabs(std::sin(i * 1.3));
        }
        samples[i] = char(std::clamp(int(std::lround(value)), 0, 255));
    }
    return samples;
}

QByteArray EchoUnit::waveform(const QByteArray &request_payload, const Options &options, uint16_t distance)
{
    int points = request_payload.size() >= 2 ? be16_at(request_payload, 0) : kPageSamples;
    const int mode = request_payload.size() >= 6 ? be16_at(request_payload, 4) : 0;
    points = std::clamp(points == 0 ? kPageSamples : points, 1, kRecordSamples);
    const QByteArray whole = record(distance);

    // Auto and compressed views squeeze the whole record, keeping each stretch's peak so
    // the echo survives; a maximised view pages through raw samples.
    QByteArray samples;
    int first = 0, end = kRecordSamples;
    // The mode is 1000 plus the first sample: 1320 shows samples 320 to 639. A start near the end
    // gives a short page; one past the end gives an empty page, or the last full page with the
    // option set.
    if (mode >= 1000) {
        first = std::min(mode - 1000, kRecordSamples);
        if (options.echo_device.last_page_past_end && first >= kRecordSamples)
            first = kRecordSamples - kPageSamples;
        end = std::min(first + kPageSamples, kRecordSamples);
        samples = whole.mid(first, end - first);
    } else {
        for (int p = 0; p < points; ++p) {
            const int from = p * kRecordSamples / points;
            const int to = std::max(from + 1, (p + 1) * kRecordSamples / points);
            samples.append(*std::max_element(whole.begin() + from, whole.begin() + to));
        }
    }

    const EchoDeviceOptions &o = options.echo_device;
    const uint8_t family = o.family;
    const int flight_us = flight_time_us(distance);
    // The whole burst must lie within the record, which holds up to 2702 mm. Beyond that,
    // distance, flight time, quality and echo count are sent as 0.
    const bool echo_seen = flight_us / kSampleUs + kBurstHalfWidth < kRecordSamples;
    const double blind_us = double(kRingDownSamples) * kSampleUs;

    QByteArray bytes;
    // The numbers at the line ends are packet offsets; the payload starts at 7, so the samples
    // start at 37.
    append_be16(bytes, 0);                                                          // 7
    append_be16(bytes, echo_seen ? distance : 0);                                   // 9 echo distance
    append_be16(bytes, echo_seen ? to_units(flight_us, family) : 0);                // 11 flight time
    append_be16(bytes, o.gain);                                                     // 13
    append_be16(bytes, echo_seen ? kSignalQualityMv : 0);                           // 15
    append_be16(bytes, o.subtype == 1 ? to_units(blind_us, family) : kSideLobeMv);  // 17
    append_be16(bytes, kNoiseFloorMv);                                              // 19
    bytes.append(char(echo_seen ? 1 : 0));                                          // 21 echo count
    bytes.append('\0');                                                             // 22
    append_be16(bytes, to_units(double(kRecordSamples) * kSampleUs, family));       // 23 record span
    append_be16(bytes, to_units(double(first) * kSampleUs, family));                // 25 window start
    append_be16(bytes, to_units(double(end) * kSampleUs, family));                  // 27 window end
    for (int i = 0; i < 4; ++i)
        append_be16(bytes, 0);  // 29..36
    bytes.append(samples);
    bytes.append('\0');  // the byte in front of the CRC
    return bytes;
}

}  // namespace sim
