// The serial assistant's send path: the bytes of a send box's text with its checksum, and
// the expected-reply match that stops periodic sending.
#include "fuzz/rules.h"
#include "protocols/checksum.h"
#include "terminal/gb18030.h"
#include "terminal/hex_pairs.h"
#include "terminal/log_format.h"

void assistant_send_rule(FuzzInput &in)
{
    const uint8_t how = in.byte();
    AssistantSend send;
    send.hex_send = how & 1;
    send.add_verify = how & 2;
    send.verify = how & 4 ? VerifyType::ModbusCrc16 : VerifyType::Add8;
    const QByteArray typed = in.rest();
    send.text = how & 8 ? QString::fromLatin1(typed) : QString::fromUtf8(typed);

    const auto sent = uart_ana_send(send);
    FUZZ_CHECK(sent.has_value() == !send.text.isEmpty());
    if (!sent)
        return;
    int invalid = 0;
    const QByteArray bytes = send.hex_send ? hex_pairs(send.text, &invalid) : gb18030_encode(send.text);
    FUZZ_CHECK(invalid >= 0);
    if (!send.add_verify)
        FUZZ_CHECK(*sent == bytes);
    else if (send.verify == VerifyType::Add8)
        FUZZ_CHECK(*sent == bytes + char(byte_sum(bytes)));
    else
        FUZZ_CHECK(sent->left(bytes.size()) == bytes && sent->size() == bytes.size() + 2 && crc16_trailer_ok(*sent));

    // The same text in the expected-reply field stops on exactly those bytes.
    const bool hex_rx = how & 0x10;
    const QByteArray expected = expected_reply(send.text, hex_rx);
    FUZZ_CHECK(get_same_stop(expected, send.text, hex_rx, true));
    FUZZ_CHECK(!get_same_stop(expected, send.text, hex_rx, false));
    FUZZ_CHECK(!get_same_stop(expected + char(how), send.text, hex_rx, true));
    FUZZ_CHECK(expected.isEmpty() || !get_same_stop(expected.left(expected.size() - 1), send.text, hex_rx, true));
    // What the traffic log shows of the bytes reads back as them in a hexadecimal send box.
    FUZZ_CHECK(hex_pairs(hex_text(*sent)) == *sent);
}
