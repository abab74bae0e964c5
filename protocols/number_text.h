#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// Reading numbers out of texts that the user typed. Fields may be empty or hold
// anything while the user edits them, so every reader says "no number" instead of
// guessing.

// The decimal whole number the text holds (optional sign, blanks around it allowed),
// or nothing when it holds none or one beyond 64 bits.
std::optional<qint64> whole_number(const QString &text);

// The whole number of the text when it fits one byte (0..255): device addresses go
// out as a single byte, so a larger number is no address at all.
std::optional<uint8_t> byte_number(const QString &text);

// The whole number of the text when it lies within [low, high].
std::optional<qint64> number_in(const QString &text, qint64 low, qint64 high);

// The low 16 bits of the whole number of the text: a negative number in two's
// complement (-1 -> 0xFFFF), a larger one loses its higher bits (70000 -> 0x1170).
std::optional<uint16_t> low16_number(const QString &text);
