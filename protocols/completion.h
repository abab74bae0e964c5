#pragma once
#include <cstdint>

// What the bytes received so far, from one offset on, say about a reply: it is complete
// at `length` bytes, it has begun validly and needs more, or it is no reply of the
// protocol. Each protocol's rule looks at the bytes alone (no clock), and its verdicts
// only firm up as bytes arrive: an unknown beginning stays unknown, a complete reply
// stays complete at the same length, whatever follows.
enum class ReplyProgress { Unknown, Partial, Complete };

struct Completion {
    ReplyProgress progress = ReplyProgress::Unknown;
    int length = 0;  // bytes of the complete reply

    static constexpr Completion unknown() { return {ReplyProgress::Unknown, 0}; }
    static constexpr Completion partial() { return {ReplyProgress::Partial, 0}; }
    static constexpr Completion complete(int length) { return {ReplyProgress::Complete, length}; }
    bool operator==(const Completion &o) const { return progress == o.progress && length == o.length; }
};

// Fields of the bytes a rule is given (a view into the frame, not a copy).
inline uint8_t raw_byte(const char *data, int i) { return uint8_t(data[i]); }
inline uint16_t raw_be16(const char *data, int i) { return uint16_t((raw_byte(data, i) << 8) | raw_byte(data, i + 1)); }
