/*
 * Reads fuzz input front to back through one shared position, and writes seeds in the same layout,
 * high byte first.
 */
#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

QByteArray FuzzInput::take(int n)
{
    // Clamping to what is left keeps the position within the input: with 3 bytes left, a request
    // for 10 gives 3, and a negative one gives none.
    n = qBound(0, n, bytes_.size() - at_);
    const QByteArray taken = bytes_.mid(at_, n);
    at_ += n;
    return taken;
}

FuzzInput::Record FuzzInput::record()
{
    Record r;
    r.code = byte();
    r.body = take(u16());
    return r;
}

SeedWriter &SeedWriter::byte(uint8_t value)
{
    seed_.append(char(value));
    return *this;
}

SeedWriter &SeedWriter::u16(uint16_t value) { return byte(uint8_t(value >> 8)).byte(uint8_t(value & 0xFF)); }

SeedWriter &SeedWriter::bytes(const QByteArray &bytes)
{
    seed_.append(bytes);
    return *this;
}

SeedWriter &SeedWriter::record(uint8_t code, const QByteArray &body)
{
    return byte(code).u16(uint16_t(body.size())).bytes(body);
}

void fuzz_check_failed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}
