// Where received bytes become frames: each tab's completion rule (complete, a valid
// beginning, no reply) and the cuts made from it: a reply cut at every byte position
// waits for its rest, noise before a reply is a frame of its own, two replies read at
// once are two frames, a full frame makes room for a reply, and a silent line closes
// what is left.
#include <QtTest>

#include "protocols/checksum.h"
#include "protocols/reply_framing.h"
#include "test_support.h"

#include <QRandomGenerator>

using testsupport::hex;

// Qt Test keeps table columns in QVariant, so CompletionRule must be a declared metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(CompletionRule)

namespace {

// Appends the CRC with the program's own append_crc16, so rows built here prove the framing but
// not the checksum. Rows with the CRC written out, such as 01 03 02 03 E8 B8 FA, are the ones that
// pin its value.
QByteArray with_crc(const char *spaced)
{
    QByteArray bytes = hex(spaced);
    append_crc16(bytes);
    return bytes;
}

const CompletionRule kOneChannel{ReplyForm::OneChannel, std::nullopt};
const CompletionRule kFourChannel{ReplyForm::FourChannel, std::nullopt};
// The second value is the address the sensor must answer from. With 1, a reply from 01 is taken,
// and the Modbus rules also take one from FF.
const CompletionRule kModbusDistance{ReplyForm::ModbusDistance, 1};
// Here the address is strict: the rows below refuse both 02 and FF as module address.
const CompletionRule kOrvek{ReplyForm::Orvek, 1};
const CompletionRule kModbusRegisters{ReplyForm::ModbusRegisters, 1};
const CompletionRule kParameters{ReplyForm::Parameters, std::nullopt};
const CompletionRule kPacket{ReplyForm::Packet, std::nullopt};
// The default rule recognises no reply at all, so its bytes become a frame when the line falls
// silent.
const CompletionRule kSilenceOnly{};

// One valid reply of every rule, as the sensor sends it.
struct Sample {
    // Becomes part of the row names, so a failing row tells which reply it used.
    const char *name;
    CompletionRule rule;
    // Must be exactly one whole frame whose last byte belongs to its checksum. The tests cut it
    // short, append to it and flip a bit of that last byte.
    QByteArray reply;
};

// Feeds the completion rows, both cutting tests and the random stream, so a reply added here is
// tried in each of them. A new rule needs at least one sample, or the random stream has nothing to
// draw from.
QVector<Sample> samples()
{
    // The checks are low bytes of a sum or a CRC. One channel: FF + 03 + E8 = 1EA, so the last
    // byte is EA. In the packets, bytes 2-3 give the whole length with the CRC: the speed reply
    // lists 9 bytes, the CRC adds 2, and 00 0B says 11.
    return {
        {"one channel", kOneChannel, hex("FF 03 E8 EA")},
        {"four channels", kFourChannel, hex("FF 03 E8 07 D0 0B B8 0F A0 33")},
        {"modbus distance", kModbusDistance, hex("01 03 02 03 E8 B8 FA")},
        {"modbus distance from FF", kModbusDistance, with_crc("FF 03 02 03 E8")},
        {"orvek", kOrvek, hex("55 AA 01 01 03 E8 EC")},
        {"modbus read", kModbusRegisters, hex("01 03 02 03 E8 B8 FA")},
        {"modbus read of two registers", kModbusRegisters, with_crc("01 03 04 00 01 00 02")},
        {"modbus write echo", kModbusRegisters, hex("01 06 02 00 00 02 09 B3")},
        {"modbus exception", kModbusRegisters, with_crc("01 83 02")},
        {"switch acknowledgement", kParameters, hex("FB 85 00 00 00 80")},
        {"polarity acknowledgement", kParameters, hex("FB 86 00 01 00 82")},
        {"frequency reply", kParameters, with_crc("AD DA 00 0F FF 01 B2 03 00 00 01 01 2C")},
        {"speed reply", kPacket, with_crc("AD DA 00 0B 01 01 85 00 08")},
        {"waveform reply", kPacket,
         with_crc("AD DA 00 2B FF 01 B1 00 00 03 E8 0F A0 00 20 00 64 00 10 00 05 01 00 "
                  "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7F 00")},
    };
}

// QCOMPARE wants the same type on both sides, and the expected values are QVector<int>.
QVector<int> lengths(const FrameCuts &cuts) { return cuts.lengths; }

}  // namespace

// Qt Test runs each private slot; one whose name ends in _data fills the table first, and the slot
// without the ending then runs once for each row.
class TstReplyFraming : public QObject {
    Q_OBJECT
private slots:
    void completion_data();
    void completion();
    void cut_at_every_byte_data();
    void cut_at_every_byte();
    void noise_before_two_replies_data();
    void noise_before_two_replies();
    void cuts_data();
    void cuts();
    void settled_offsets_change_nothing_data();
    void settled_offsets_change_nothing();
};

// Five rows are derived from each sample, then come hand-written rows for single header bytes and
// lengths. The expected length is 0 wherever the progress is not Complete.
void TstReplyFraming::completion_data()
{
    QTest::addColumn<CompletionRule>("rule");
    QTest::addColumn<QByteArray>("bytes");
    // Kept as int, so ReplyProgress needs no metatype declaration; completion() casts the result
    // the same way.
    QTest::addColumn<int>("progress");  // ReplyProgress
    QTest::addColumn<int>("length");
    const int unknown = int(ReplyProgress::Unknown), partial = int(ReplyProgress::Partial),
              complete = int(ReplyProgress::Complete);
    for (const Sample &s : samples()) {
        const QByteArray name(s.name);
        QTest::newRow(name + ": complete") << s.rule << s.reply << complete << s.reply.size();
        // Bytes behind the reply must not change the verdict or the length, since two replies may
        // be read at once.
        QTest::newRow(name + ": complete, more after")
            << s.rule << s.reply + hex("00 11") << complete << s.reply.size();
        QTest::newRow(name + ": first byte") << s.rule << s.reply.left(1) << partial << 0;
        // One missing byte must still give Partial; Unknown would let the beginning be treated as
        // noise while its last byte is on the way.
        QTest::newRow(name + ": all but the last byte") << s.rule << s.reply.chopped(1) << partial << 0;
        QByteArray bad = s.reply;
        // Flipping the lowest bit spoils the check and nothing else, for example EA becomes EB.
        // The reply then has its full length, so the verdict is Unknown and not Partial: waiting
        // longer could not mend it.
        bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 0x01);
        QTest::newRow(name + ": check fails") << s.rule << bad << unknown << 0;
    }
    // What begins no reply of the rule.
    QTest::newRow("one channel: no FF header") << kOneChannel << hex("FE 03 E8 E9") << unknown << 0;
    // Both rules start with FF. A four-channel reply is 10 bytes long, so these 4 bytes can still
    // grow into one, although they are a whole one-channel reply.
    QTest::newRow("four channels: a one-channel frame") << kFourChannel << hex("FF 03 E8 EA") << partial << 0;
    // A wrong address is refused from the first byte, without waiting for a length or a CRC.
    QTest::newRow("modbus distance: another address") << kModbusDistance << hex("02") << unknown << 0;
    QTest::newRow("modbus distance: function 4") << kModbusDistance << hex("01 04") << unknown << 0;
    // A correct reply of 9 bytes, which the register rule accepts. The distance rule wants a byte
    // count of 2 and refuses the 4.
    QTest::newRow("modbus distance: only 7 bytes count")
        << kModbusDistance << with_crc("01 03 04 00 01 00 02") << unknown << 0;
    QTest::newRow("orvek: another module address") << kOrvek << hex("55 AA 02") << unknown << 0;
    QTest::newRow("orvek: FF is no module address") << kOrvek << hex("55 AA FF") << unknown << 0;
    QTest::newRow("orvek: second header byte") << kOrvek << hex("55 AB") << unknown << 0;
    QTest::newRow("modbus read: another slave") << kModbusRegisters << hex("02") << unknown << 0;
    // The rule names slave 1, yet a reply from FF completes: 3 bytes of head, 2 of data and 2 of
    // CRC make 7.
    QTest::newRow("modbus read: from FF") << kModbusRegisters << with_crc("FF 03 02 00 07") << complete << 7;
    QTest::newRow("modbus read: no slave address takes FF only")
        << CompletionRule{ReplyForm::ModbusRegisters, std::nullopt} << hex("01") << unknown << 0;
    // The third byte holds the count that fixes the length, so two bytes can only be Partial.
    QTest::newRow("modbus read: byte count still to come") << kModbusRegisters << hex("01 03") << partial << 0;
    QTest::newRow("modbus read: function 4") << kModbusRegisters << hex("01 04") << unknown << 0;
    // An exception repeats the function with bit 7 set, 06 becoming 86, and adds one code byte: 3
    // bytes and the CRC make 5.
    QTest::newRow("modbus: write exception") << kModbusRegisters << with_crc("01 86 02") << complete << 5;
    // The sum is right for the command (FB + 05 + 03 + E8 = 1EB) and the 00 brings it to the six
    // bytes of an acknowledgement. What refuses it is the command byte, 05 instead of 85.
    QTest::newRow("switch: a command, not an acknowledgement")
        << kParameters << hex("FB 05 03 E8 EB 00") << unknown << 0;
    QTest::newRow("parameters: neither FB nor AD") << kParameters << hex("55") << unknown << 0;
    QTest::newRow("packet: second header byte") << kPacket << hex("AD DB") << unknown << 0;
    QTest::newRow("packet: length still to come") << kPacket << hex("AD DA 00") << partial << 0;
    // Nine is the length of a packet without payload: 7 bytes of head and 2 of CRC. Nine bytes are
    // supplied here, so the declared 6 is what refuses it.
    QTest::newRow("packet: declared length below 9") << kPacket << hex("AD DA 00 06 81 71 00 00 00") << unknown << 0;
    // The largest length the field can hold is still believed, so such a beginning can hold the
    // line for long. The cuts rows show how Full and Silent treat it.
    QTest::newRow("packet: declared 65535 bytes") << kPacket << hex("AD DA FF FF 01") << partial << 0;
    QTest::newRow("packet: a switch acknowledgement") << kPacket << hex("FB 85 00 00 00 80") << unknown << 0;
    // Under the packet rule these bytes would be Partial, 9 of the 11 declared.
    QTest::newRow("silence only: a packet") << kSilenceOnly << hex("AD DA 00 0B 01 01 85 00 08") << unknown << 0;
}

void TstReplyFraming::completion()
{
    QFETCH(CompletionRule, rule);
    QFETCH(QByteArray, bytes);
    QFETCH(int, progress);
    QFETCH(int, length);
    const Completion got = reply_completion(rule, bytes.constData(), bytes.size());
    QCOMPARE(int(got.progress), progress);
    QCOMPARE(got.length, length);
}

// One row for each sample; noise_before_two_replies takes the same table.
void TstReplyFraming::cut_at_every_byte_data()
{
    QTest::addColumn<CompletionRule>("rule");
    QTest::addColumn<QByteArray>("reply");
    for (const Sample &s : samples())
        QTest::newRow(s.name) << s.rule << s.reply;
}

// The reply arrives in two pieces, cut at every position: the first piece is held as a
// beginning (nothing closes, even across a silence), the second completes exactly one
// frame, and what follows it starts afresh.
void TstReplyFraming::cut_at_every_byte()
{
    QFETCH(CompletionRule, rule);
    QFETCH(QByteArray, reply);
    // Starts at 1 and stops before the full size, so neither piece is empty.
    for (int at = 1; at < reply.size(); ++at) {
        const FrameCuts first = cut_frame(rule, reply.left(at), 0, FrameEnd::Open);
        // The failure message is the cut position, which the row name alone would not give.
        QVERIFY2(first.lengths.isEmpty() && first.holding, qPrintable(QString::number(at)));
        // The second call gets the whole buffer again, not just the new piece, together with the
        // offset settled by the first call.
        const FrameCuts whole = cut_frame(rule, reply, first.settled, FrameEnd::Open);
        QCOMPARE(lengths(whole), QVector<int>{reply.size()});
        QVERIFY(!whole.holding);
        // The offset counts from the front of what remains after the cut, and here nothing
        // remains.
        QCOMPARE(whole.settled, 0);
    }
}

void TstReplyFraming::noise_before_two_replies_data() { cut_at_every_byte_data(); }

// A byte that begins no reply, then two replies read at once: three frames.
void TstReplyFraming::noise_before_two_replies()
{
    QFETCH(CompletionRule, rule);
    QFETCH(QByteArray, reply);
    // 00 starts no sample reply; their first bytes are FF, 01, 55, FB and AD. For the one-channel
    // sample the cuts are 1, 4 and 4.
    const FrameCuts cuts = cut_frame(rule, hex("00") + reply + reply, 0, FrameEnd::Open);
    // The outer parentheses keep the commas in the braces from being read as further macro
    // arguments.
    QCOMPARE(lengths(cuts), (QVector<int>{1, reply.size(), reply.size()}));
    QVERIFY(!cuts.holding);
}

// Each row gives a buffer, the reason for the call and the expected cuts. Bytes past the sum of
// the cuts stay in the buffer: ten bytes cut into 4 and 4 leave two. The flag tells whether the
// rest is held as the beginning of a reply.
void TstReplyFraming::cuts_data()
{
    QTest::addColumn<CompletionRule>("rule");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("end");  // FrameEnd
    QTest::addColumn<QVector<int>>("cut");
    QTest::addColumn<bool>("holding");
    const QByteArray one = hex("FF 03 E8 EA"), other = hex("FF 07 D0 D6");
    const QByteArray packet = with_crc("AD DA 00 0B 01 01 85 00 08");
    const QByteArray modbus = hex("01 03 02 03 E8 B8 FA");
    const int open = int(FrameEnd::Open), full = int(FrameEnd::Full), silent = int(FrameEnd::Silent);
    QTest::newRow("two replies in one read") << kOneChannel << one + other << open << QVector<int>{4, 4} << false;
    QTest::newRow("two and the beginning of a third")
        << kOneChannel << one + other + hex("FF 03") << open << QVector<int>{4, 4} << true;
    // The two noise bytes are cut because a complete reply stands behind them; without it they
    // would wait for silence.
    QTest::newRow("noise before a reply") << kOneChannel << hex("12 34") + one << open << QVector<int>{2, 4} << false;
    QTest::newRow("stream joined mid-reply")
        << kOneChannel << hex("E8 EA") + one + hex("FF") << open << QVector<int>{2, 4} << true;
    // From the first FF the four bytes are FF FF 03 E8. Their sum is 201, which would need 01 and
    // not E8, so that FF is noise and the reply starts one byte later.
    QTest::newRow("a stray FF before a reply") << kOneChannel << hex("FF") + one << open << QVector<int>{1, 4} << false;
    // The sum asks for EA, not EB. The four bytes count as noise and end where the next reply
    // begins, so they come out as a frame of their own.
    QTest::newRow("a bad reply between two")
        << kOneChannel << one + hex("FF 03 E8 EB") + other << open << QVector<int>{4, 4, 4} << false;
    QTest::newRow("noise alone waits for silence") << kOneChannel << hex("0A 1B 3C") << open << QVector<int>{} << false;
    // The noise is not cut off yet: FF may turn out to be noise as well, and then the three bytes
    // belong to one frame, as the silent row shows.
    QTest::newRow("noise then a beginning is held whole")
        << kOneChannel << hex("0A 1B FF") << open << QVector<int>{} << true;
    QTest::newRow("silent: noise and a beginning close as one frame")
        << kOneChannel << hex("0A 1B FF") << silent << QVector<int>{3} << false;
    QTest::newRow("silent: a given-up beginning before a reply")
        << kPacket << hex("AD DA 12 34") + packet << silent << QVector<int>{4, 11} << false;
    // 12 34 declares 4660 bytes, so the beginning is still waiting for its rest and the good
    // packet behind it stays put. With Silent, the row above, the same bytes are cut as 4 and 11.
    QTest::newRow("open: a beginning holds the reply behind it")
        << kPacket << hex("AD DA 12 34") + packet << open << QVector<int>{} << true;
    QTest::newRow("silent: a reply, then noise")
        << kPacket << packet + hex("00 01") << silent << QVector<int>{11, 2} << false;
    QTest::newRow("packets back to back") << kPacket << packet + packet << open << QVector<int>{11, 11} << false;
    // The first AD is followed by another AD and not by DA, so it belongs to the noise.
    QTest::newRow("noise before a packet")
        << kPacket << hex("00 13 AD") + packet << open << QVector<int>{3, 11} << false;
    QTest::newRow("modbus: a late reply and the next")
        << kModbusRegisters << modbus + modbus << open << QVector<int>{7, 7} << false;
    // Half a late reply whose rest never came, joined to the next reply: the half fails its
    // CRC at the length it claims and is cut off, the reply behind it is whole.
    QTest::newRow("modbus: half a late reply, then the next reply")
        << kModbusRegisters << modbus.left(4) + modbus << open << QVector<int>{4, 7} << false;
    // The tail of a late reply whose head went before (01 03 04 00 | 01 03 FF ..): its bytes
    // look like the beginning of a 255-byte reply, which must not hold the complete reply
    // that follows until the line falls silent.
    QTest::newRow("modbus: a late tail that looks like a beginning, then the next reply")
        << kModbusRegisters << hex("01 03 FF 5A 0C") + modbus << open << QVector<int>{5, 7} << false;
    // With five of its seven bytes the second reply is not complete, so nothing proves the first
    // beginning wrong and the whole buffer is held.
    QTest::newRow("modbus: a late tail that looks like a beginning, then a partial reply")
        << kModbusRegisters << hex("01 03 FF 5A 0C") + modbus.left(5) << open << QVector<int>{} << true;
    QTest::newRow("parameters: acknowledgement then a packet")
        << kParameters << hex("FB 85 00 00 00 80") + packet << open << QVector<int>{6, 11} << false;
    QTest::newRow("silence only: a packet waits for silence")
        << kSilenceOnly << packet << open << QVector<int>{} << false;
    // Full makes room by cutting what stands before the beginning, here three bytes. Open would
    // have kept them.
    QTest::newRow("full: noise before a beginning is cut off")
        << kPacket << hex("00 5A 13 AD DA FF") << full << QVector<int>{3} << true;
    // No noise stands before the beginning, so even a full buffer gives no cut and stays held.
    QTest::newRow("full: a beginning at the front stays")
        << kPacket << hex("AD DA FF FF 00") << full << QVector<int>{} << true;
    QTest::newRow("full: noise alone stays for the silent cut")
        << kPacket << hex("00 5A 13") << full << QVector<int>{} << false;
    // Two good one-channel replies still leave as one frame of 8 bytes, since this rule does not
    // look inside.
    QTest::newRow("silence only: closed whole") << kSilenceOnly << one + other << silent << QVector<int>{8} << false;
}

void TstReplyFraming::cuts()
{
    QFETCH(CompletionRule, rule);
    QFETCH(QByteArray, frame);
    QFETCH(int, end);
    QFETCH(QVector<int>, cut);
    QFETCH(bool, holding);
    // Each row is cut from the front with settled offset 0; carried offsets are tested further
    // down.
    const FrameCuts got = cut_frame(rule, frame, 0, FrameEnd(end));
    QCOMPARE(lengths(got), cut);
    QCOMPARE(got.holding, holding);
}

void TstReplyFraming::settled_offsets_change_nothing_data()
{
    QTest::addColumn<CompletionRule>("rule");
    for (const CompletionRule &rule :
         {kOneChannel, kFourChannel, kModbusDistance, kOrvek, kModbusRegisters, kParameters, kPacket, kSilenceOnly})
        QTest::newRow(qPrintable(QString::number(int(rule.form)))) << rule;
}

// Fed byte by byte with the settled offsets carried over, a noisy stream of replies is cut
// exactly as when every cut starts from the front: an offset judged to begin no reply
// never turns into one later.
void TstReplyFraming::settled_offsets_change_nothing()
{
    QFETCH(CompletionRule, rule);
    QVector<QByteArray> replies;  // the rule's own, or any for the silence rule
    for (const Sample &s : samples())
        if (s.rule == rule || rule == kSilenceOnly)
            replies << s.reply;
    // A fixed seed gives the same stream in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QByteArray stream;
    for (int i = 0; i < 200; ++i) {
        // About one step in three adds a random byte, the others a whole reply, so some 133
        // replies are expected from 200 steps. The random byte may itself look like a beginning.
        if (random.bounded(3) == 0) {
            stream += char(random.bounded(256));
            continue;
        }
        // The list must not be empty here, as an index is drawn from its size.
        stream += replies[int(random.bounded(replies.size()))];
    }
    QByteArray carried, fresh;
    int settled = 0;
    QVector<int> carried_cuts, fresh_cuts;
    for (const char byte : stream) {
        carried += byte;
        fresh += byte;
        // The first call trusts the offset carried over, the second judges the same bytes from the
        // front. Both must agree after each single byte.
        const FrameCuts a = cut_frame(rule, carried, settled, FrameEnd::Open);
        const FrameCuts b = cut_frame(rule, fresh, 0, FrameEnd::Open);
        QCOMPARE(lengths(a), lengths(b));
        QCOMPARE(a.holding, b.holding);
        int taken = 0;
        for (const int n : a.lengths)
            taken += n;
        // Both buffers lose the same bytes, as the cuts have just been compared. The new offset
        // refers to what is left, so the removal and the assignment below belong together.
        carried.remove(0, taken);
        fresh.remove(0, taken);
        settled = a.settled;
        carried_cuts += a.lengths;
        fresh_cuts += b.lengths;
    }
    QCOMPARE(carried_cuts, fresh_cuts);
    // Without a minimum, two empty lists would also pass. The silence rule is left out because an
    // Open call closes nothing for it.
    if (rule != kSilenceOnly)
        QVERIFY(carried_cuts.size() >= 100);  // the stream's replies were found
}

// Makes a main() without an application object. The moc file is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TstReplyFraming)
#include "tst_reply_framing.moc"
