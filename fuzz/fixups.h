#pragma once
#include "fuzz/fuzz_input.h"

#include <QByteArray>

// What the fuzzer wrote, made to pass the line's checks: random bytes rarely carry a
// right CRC or byte sum, so without this the decoders behind the checks are never reached.
// Each fix-up has its inverse for the seeds, which are real replies.

// A framed packet around `body` (address, fixed byte, command, payload): the header and
// the declared length in front, the CRC behind.
QByteArray packet_around(const QByteArray &body);
QByteArray packet_body(const QByteArray &packet);
// The same with the declared length the body's first two bytes give, the CRC where that
// length puts it (so that a wrong length, even one below the shortest packet, comes with a
// right CRC), and the rest of the body after it.
QByteArray packet_of_declared_length(const QByteArray &body);

// The CRC-16/MODBUS of the bytes appended (Modbus frames), or the byte sum (tab 0's and the
// switch output's frames).
QByteArray crc_appended(const QByteArray &bytes);
QByteArray sum_appended(const QByteArray &bytes);
QByteArray trailer_removed(const QByteArray &frame, int trailer_bytes);

// A reply as the line delivers it. The record's code says how (reply_layout): up to three
// bytes of the body go in front unchanged (noise before the reply), the rest is made
// valid by `fix` (a packet may keep a declared length of its own), and one stray byte may
// follow.
using Fixup = QByteArray (*)(const QByteArray &);
QByteArray delivered(const FuzzInput::Record &record, Fixup fix);
// The code of such a record, for the seeds (their packets declare their own length).
uint8_t reply_layout(int noise_before, bool stray_after);
