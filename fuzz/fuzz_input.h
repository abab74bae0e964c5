#pragma once
#include <QByteArray>
#include <cstddef>
#include <cstdint>

// How the fuzz targets read their input, and how the seed generator writes it. Every
// take past the end gives zeros or fewer bytes, so any input, however short, runs.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : bytes_(reinterpret_cast<const char *>(data), int(size)) {}
    explicit FuzzInput(QByteArray bytes) : bytes_(std::move(bytes)) {}

    bool empty() const { return at_ >= bytes_.size(); }
    uint8_t byte() { return empty() ? 0 : uint8_t(bytes_[at_++]); }
    uint16_t u16() { return uint16_t(byte() << 8 | byte()); }
    // A value from `low` to `high` (at most 65536 apart).
    int in_range(int low, int high) { return low + (high > low ? u16() % (high - low + 1) : 0); }
    QByteArray take(int n);
    QByteArray rest() { return take(bytes_.size() - at_); }

    // One step of a scenario: a code byte, a 16-bit length, then that many bytes.
    struct Record {
        uint8_t code = 0;
        QByteArray body;
    };
    Record record();

private:
    QByteArray bytes_;
    int at_ = 0;
};

// The inverse of FuzzInput, for seeds.
class SeedWriter {
public:
    SeedWriter &byte(uint8_t value);
    SeedWriter &u16(uint16_t value);
    SeedWriter &bytes(const QByteArray &bytes);
    SeedWriter &record(uint8_t code, const QByteArray &body = {});
    const QByteArray &seed() const { return seed_; }

private:
    QByteArray seed_;
};

// A property of the code under test that the input broke: reported as a crash, with the
// condition's text, so that libFuzzer keeps the input.
[[noreturn]] void fuzz_check_failed(const char *condition, const char *file, int line);
#define FUZZ_CHECK(condition) ((condition) ? void(0) : fuzz_check_failed(#condition, __FILE__, __LINE__))
