/*
 * Turns command-line arguments into an Options value and builds the help text, both from one table
 * of options. parse_command_line() starts from command_line_defaults(), looks each name up in
 * option_table() and hands the value to that entry's setter, which checks it and writes the field.
 * A setter that returns false ends the parse with an error text. Arguments take effect from left
 * to right, so a repeated option normally overrides the earlier one, while --reg adds to the
 * register map or replaces an entry in it.
 */
#include "sim/sim_cli.h"

#include "sim/chunk_script.h"

#include <functional>
#include <vector>

namespace sim {

namespace {

using Setter = std::function<bool(Options &, const QString &)>;

// One row of the table. value_name decides whether parse_command_line() demands a value or refuses
// one, and set gets an empty text when there is none. set returns false to refuse the value; the
// caller builds the message that quotes it.
struct CliOption {
    const char *name;
    const char *value_name;  // nullptr: a switch without value
    const char *help;
    Setter set;
};

// A setter for an int-like field from a number within [low, high].
template <typename Field> Setter number(Field Options::*field, long low, long high)
{
    // The bounds and the member pointer are captured by value because the lambda is kept in the
    // static table long after this call ends. The bounds must fit Field, since the cast below does
    // not check: with a high of 300 on the uint8_t address, 300 would be stored as 44.
    return [field, low, high](Options &o, const QString &text) {
        long value = 0;
        if (!parse_number(text, low, high, &value))
            return false;
        o.*field = Field(value);
        return true;
    };
}

template <typename Field> Setter echo_number(Field EchoOptions::*field, long low, long high)
{
    // A pointer to a member of EchoOptions cannot be applied to Options itself, so this goes
    // through o.echo; the two templates below do the same for o.boot and o.echo_device.
    return [field, low, high](Options &o, const QString &text) {
        long value = 0;
        if (!parse_number(text, low, high, &value))
            return false;
        o.echo.*field = Field(value);
        return true;
    };
}

template <typename Field> Setter boot_number(Field BootloaderOptions::*field, long low, long high)
{
    return [field, low, high](Options &o, const QString &text) {
        long value = 0;
        if (!parse_number(text, low, high, &value))
            return false;
        o.boot.*field = Field(value);
        return true;
    };
}

template <typename Field> Setter device_number(Field EchoDeviceOptions::*field, long low, long high)
{
    return [field, low, high](Options &o, const QString &text) {
        long value = 0;
        if (!parse_number(text, low, high, &value))
            return false;
        o.echo_device.*field = Field(value);
        return true;
    };
}

Setter device_text(QByteArray EchoDeviceOptions::*field)
{
    // Any text is accepted, even an empty one, so this setter cannot fail.
    return [field](Options &o, const QString &text) {
        o.echo_device.*field = text.toUtf8();
        return true;
    };
}

bool set_motion_range(Options &o, const QString &text)
{
    // Both ends are checked before either is stored, so a refused value leaves the earlier range
    // in place. The ends must differ and rise: "500,1500" passes, "500,500" and "1500,500" do not.
    // The range alone does not start the target; that is up to Options::motion.
    const QStringList parts = text.split(QLatin1Char(','));
    long low = 0, high = 0;
    if (parts.size() != 2 || !parse_number(parts[0], 0, 0xFFFF, &low) || !parse_number(parts[1], 0, 0xFFFF, &high)
        || low >= high)
        return false;
    o.motion_low = uint16_t(low);
    o.motion_high = uint16_t(high);
    return true;
}

Setter flag(bool Options::*field)
{
    // The assignment yields true, which doubles as the setter's success result. It can only turn a
    // field on, so switches that turn one off have their own lambdas in the table.
    return [field](Options &o, const QString &) { return o.*field = true; };
}

bool set_distances(Options &o, const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        long value = 0;
        if (!parse_number(parts[i].trimmed(), 0, 0xFFFF, &value))
            return false;
        o.four_distances[size_t(i)] = uint16_t(value);
    }
    return true;
}

bool set_register(Options &o, const QString &text)
{
    HoldingRegister reg;
    if (!parse_register_option(text, &reg))
        return false;
    // A --reg for an address already in the map replaces the whole entry, access included: after
    // "0200=1,rw" a later "0200=5" leaves the value 5 and a read-only register. A default register
    // is overridden the same way.
    for (HoldingRegister &existing : o.registers) {
        if (existing.address == reg.address) {
            existing = reg;
            return true;
        }
    }
    o.registers.push_back(reg);
    return true;
}

// "300" or "300:380": every Modbus reply that late, or each one somewhere between.
bool set_modbus_reply_delay(Options &o, const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    long low = 0, high = 0;
    if (parts.size() > 2 || !parse_number(parts[0], 0, 3600000, &low))
        return false;
    // A single figure sets both ends and so makes an exact delay: "300" gives 300 and 300,
    // "300:380" gives 300 and 380. "380:300" is refused, as is "300:", whose empty second part is
    // not a number.
    high = low;
    if (parts.size() == 2 && (!parse_number(parts[1], 0, 3600000, &high) || high < low))
        return false;
    o.modbus_reply_delay_ms = int(low);
    o.modbus_reply_delay_max_ms = int(high);
    return true;
}

// "16" or "16:64": the latency timer in ms, and the bytes that leave at once.
bool set_usb_batch(Options &o, const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    long period = 0, bytes = 0;
    // bytes stays 0 when the second part is absent, which leaves the timer alone to decide. An
    // explicit 0 is refused, so "16" gives {16, 0} and "16:64" gives {16, 64}, but "16:0" is an
    // error.
    if (parts.size() > 2 || !parse_number(parts[0], 1, 60000, &period)
        || (parts.size() == 2 && !parse_number(parts[1], 1, 65536, &bytes)))
        return false;
    o.usb_batch = {int(period), int(bytes)};
    return true;
}

// "1500" or "1000:2500": the slow bootloader's delay, or the range it is drawn from.
bool set_boot_reply_delay(Options &o, const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    long low = 0, high = 0;
    if (parts.size() > 2 || !parse_number(parts[0], 0, 600000, &low))
        return false;
    high = low;
    // The upper end may equal the lower but not fall below it, so the stored pair is always an
    // ordered range to draw from.
    if (parts.size() == 2 && (!parse_number(parts[1], 0, 600000, &high) || high < low))
        return false;
    o.boot.reply_delay_min_ms = int(low);
    o.boot.reply_delay_max_ms = int(high);
    return true;
}

bool set_script(Options &o, const QString &text)
{
    const auto script = parse_script(text);
    if (!script)
        return false;
    o.script = *script;
    return true;
}

bool set_prefix(Options &o, const QString &text)
{
    const auto bytes = parse_hex_bytes(text);
    if (!bytes)
        return false;
    o.reply_prefix = *bytes;
    return true;
}

// The parser and the help both walk this table, and the help lists the rows in this order. Being
// static, it is built once, on the first call, and its rows keep their addresses, on which the
// pointer held by parse_command_line() relies. Names carry no leading dashes and must not contain
// "=", where the argument is split.
const std::vector<CliOption> &option_table()
{
    static const std::vector<CliOption> table = {
        {"link", "PATH", "make PATH a symlink to the device (removed on exit)",
         [](Options &o, const QString &t) {
             // An empty path stands for no link in Options, so asking for a link with an empty
             // path is refused.
             o.link_path = t;
             return !t.isEmpty();
         }},
        {"distance", "D", "one-channel distance reading (default 1000)", number(&Options::distance, 0, 0xFFFF)},
        {"distances", "A,B,C,D", "four-channel readings (default 1000,2000,3000,4000)", set_distances},
        {"four", nullptr, "four-channel frames (10 bytes) instead of one-channel frames", flag(&Options::four_channel)},
        {"no-trigger", nullptr, "do not answer the trigger byte FF",
         [](Options &o, const QString &) {
             o.answer_trigger = false;
             return true;
         }},
        {"stream-ms", "N", "send frames by itself every N ms (default 100; 0: only on trigger)",
         number(&Options::stream_period_ms, 0, 3600000)},
        {"stream-pause-ms", "N",
         "stop streaming until N ms after the last request other than the trigger (default 2000; 0: never)",
         number(&Options::stream_pause_ms, 0, 3600000)},
        {"no-motion", nullptr, "the target stands still at --distance",
         [](Options &o, const QString &) {
             o.motion = false;
             return true;
         }},
        {"motion-range", "A,B", "the moving target walks between A and B mm (default 500,1500)", set_motion_range},
        {"motion-step", "N", "mm the moving target moves per frame (default 5)",
         number(&Options::motion_step, 1, 0xFFFF)},
        {"stream-merge", "N", "frames per write while streaming (default 1)", number(&Options::stream_merge, 1, 1000)},
        {"echo", nullptr, "single-wire line: echo every received byte before replying",
         [](Options &o, const QString &) { return o.echo.enabled = true; }},
        {"echo-split", "N", "echo N bytes first, the rest after --echo-gap-ms",
         echo_number(&EchoOptions::split_first, 0, 65535)},
        {"echo-gap-ms", "N", "gap inside a split echo (default 3)", echo_number(&EchoOptions::split_gap_ms, 0, 60000)},
        {"echo-corrupt", nullptr, "invert the first echo byte of every received chunk",
         [](Options &o, const QString &) { return o.echo.corrupt_first = true; }},
        {"echo-reply-gap-ms", "N", "silence between the echo and the reply (default 5)",
         echo_number(&EchoOptions::reply_gap_ms, 0, 60000)},
        {"rx-timeout-ms", "N", "an unfinished request is dropped N ms after its last byte (default 50)",
         number(&Options::incomplete_hold_ms, 1, 60000)},
        {"address", "N", "device address for Modbus and the Orvek protocol (default 1)",
         number(&Options::address, 0, 255)},
        {"reply-address", "N", "replies carry address N instead (fault)", number(&Options::reply_address, 0, 255)},
        {"reg", "ADDR=VALUE[,rw]", "Modbus register, hex address; VALUE a number or \"distance\"; repeatable",
         set_register},
        {"no-default-regs", nullptr, "start from an empty register map (give it before --reg)",
         [](Options &o, const QString &) {
             // Options apply in the order given, so this also removes registers that an earlier
             // --reg added.
             o.registers.clear();
             return true;
         }},
        {"mb-two-regs", nullptr, "answer a one-register read with two registers (fault)",
         flag(&Options::modbus_two_registers)},
        {"modbus-reply-delay-ms", "MS[:MAX]",
         "Modbus replies leave MS ms late, or each between MS and MAX ms; every request is answered, in order",
         set_modbus_reply_delay},
        {"switch-status", "N", "status byte of switch-output acknowledgements (default 0: accepted)",
         number(&Options::switch_status, 0, 255)},
        {"fre-default", "F", "default frequency in 1/100 MHz (default 300)",
         number(&Options::default_frequency, 0, 0xFFFF)},
        {"fre-auto", "F", "frequency an automatic selection ends with (default 300)",
         number(&Options::auto_frequency, 0, 0xFFFF)},
        {"fre-auto-steps", "N", "progress replies of an automatic selection (default 3)",
         number(&Options::auto_steps, 1, 100)},
        {"fre-status", "N", "status of custom and default replies (default 1: success)",
         number(&Options::frequency_status, 0, 255)},
        {"line-rate", "N", "listen at N bit/s only (default 0: at the rate the program sets)",
         number(&Options::line_rate, 0, 4000000)},
        {"line-time", nullptr, "every byte takes 10 bit times at the line rate, both ways", flag(&Options::line_time)},
        {"usb-batch", "MS[:BYTES]",
         "a USB adapter's batching: the sensor's bytes come off the line at its rate and reach the "
         "program every MS ms (FTDI: 16), and whenever BYTES wait (default: the timer alone)",
         set_usb_batch},
        {"boot-reply-delay-ms", "MS",
         "a slow bootloader: every bootloader request is answered MS ms after it began on it (MIN:MAX: a time "
         "drawn from that range for each), one request after another (default 0: at once)",
         set_boot_reply_delay},
        {"boot-reack-repeat", nullptr,
         "the data packet just taken, sent again, is acknowledged again at once like a new one (default: "
         "answered with status 5 naming the packet wanted)",
         [](Options &o, const QString &) { return o.boot.reack_repeated = true; }},
        {"boot-status", "N", "status of the download handshake reply (default 0: accepted)",
         boot_number(&BootloaderOptions::handshake_status, 0, 255)},
        {"speed-reply-padded", nullptr,
         "answer a speed change with 12 bytes, a reserved byte after the speed (default: 11, as long as the request)",
         [](Options &o, const QString &) { return o.boot.padded_speed_reply = true; }},
        {"speed-reply-at-new-rate", nullptr,
         "answer a speed change already at the new speed, which the program cannot read yet (fault)",
         [](Options &o, const QString &) { return o.boot.speed_reply_at_new_rate = true; }},
        {"boot-version", "TEXT", "version text of the bootloader (default \"BOOT V1.04\")",
         [](Options &o, const QString &t) {
             o.boot.version = t.toUtf8();
             return true;
         }},
        {"image-out", "PATH",
         "write the downloaded image to PATH; the resume point of an unfinished download is kept in PATH.resume",
         [](Options &o, const QString &t) {
             o.boot.image_path = t;
             return !t.isEmpty();
         }},
        {"drop-packet", "N", "data packet N goes unanswered, once (fault)",
         boot_number(&BootloaderOptions::drop_packet, 0, 0xFFFF)},
        {"error-packet", "N", "data packet N is answered with status 9, once (fault)",
         boot_number(&BootloaderOptions::error_packet, 0, 0xFFFF)},
        {"silent-after-packet", "N", "answer nothing more after data packet N (fault)",
         boot_number(&BootloaderOptions::silent_after, 0, 0xFFFF)},
        {"vanish-after-packet", "N", "the device disappears after answering data packet N (fault)",
         boot_number(&BootloaderOptions::vanish_after, 0, 0xFFFF)},
        {"resume-loop-packet", "N", "data packet N is answered with status 5 naming N, every time (fault)",
         boot_number(&BootloaderOptions::resume_loop, 0, 0xFFFF)},
        {"version-as-handshake", nullptr, "answer version queries with an accepted handshake's reply (fault)",
         [](Options &o, const QString &) { return o.boot.version_as_handshake = true; }},
        {"family", "N", "product family of the echo information (default 2: quarter-microsecond units)",
         device_number(&EchoDeviceOptions::family, 0, 255)},
        {"subtype", "N", "product subtype: 1 reports a blind zone, 2 a side lobe (default 1)",
         device_number(&EchoDeviceOptions::subtype, 0, 255)},
        {"model", "TEXT", "model name, up to 16 bytes (default KS-US40)", device_text(&EchoDeviceOptions::model)},
        {"firmware", "TEXT", "firmware version text, up to 24 bytes (default \"FW V2.3.1\")",
         device_text(&EchoDeviceOptions::firmware)},
        {"hardware", "TEXT", "hardware version text, up to 8 bytes (default \"HW V1.0\")",
         device_text(&EchoDeviceOptions::hardware)},
        {"temperature", "T", "temperature in tenths of a degree Celsius (default 235)",
         device_number(&EchoDeviceOptions::temperature, -32768, 32767)},
        {"gain", "N", "gain reported with the waveform (default 32)",
         device_number(&EchoDeviceOptions::gain, 0, 0xFFFF)},
        {"last-page-past-end", nullptr, "answer a waveform page past the record with the last page",
         [](Options &o, const QString &) {
             o.echo_device.last_page_past_end = true;
             return true;
         }},
        {"silent", nullptr, "answer nothing at all (fault)", flag(&Options::silent)},
        {"bad-checksum", nullptr, "every sum and CRC sent is wrong (fault)", flag(&Options::corrupt_checksum)},
        {"crc-high-first", nullptr, "CRCs go out high byte first (fault)", flag(&Options::crc_high_first)},
        {"reply-delay-ms", "N", "replies leave N ms late", number(&Options::reply_delay_ms, 0, 3600000)},
        {"reply-prefix", "HEX", "stray bytes written in front of every reply (fault)", set_prefix},
        {"reply-split", "N", "write replies in two parts, the first N bytes long",
         number(&Options::reply_split_at, 0, 65535)},
        {"reply-split-gap-ms", "N", "gap between the two parts of a split reply",
         number(&Options::reply_split_gap_ms, 0, 60000)},
        {"script", "T:HEX;...", "timed writes, T ms after the port is opened, e.g. \"0:FF03;5:E8EA\"", set_script},
        {"script-repeat-ms", "N", "play the script again every N ms while the port is open",
         number(&Options::script_repeat_ms, 0, 3600000)},
    };
    return table;
}

}  // namespace

bool parse_number(const QString &text, long low, long high, long *value)
{
    bool ok = false;
    // Base 0 lets the prefix choose the base as in C: "0x10" is 16, "10" is ten and "010" is
    // octal, 8. Empty text, trailing letters or a number too large for long clear ok.
    const long v = text.trimmed().toLong(&ok, 0);
    // Both bounds are allowed values. On failure *value keeps what it had, so a caller can preset
    // it.
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

bool parse_register_option(const QString &text, HoldingRegister *reg)
{
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    bool ok = false;
    // The address is hex even without a prefix, unlike the value: "0200=10" is register 0x0200
    // holding ten.
    const uint address = text.left(eq).trimmed().toUInt(&ok, 16);
    if (!ok || address > 0xFFFF)
        return false;
    QStringList rest = text.mid(eq + 1).split(QLatin1Char(','));
    // The parts are collected in a fresh entry and copied to *reg only at the end, so the caller's
    // entry is untouched when a later part is bad.
    HoldingRegister out;
    out.address = uint16_t(address);
    // split() returns at least one part, so there is a first one to take; for "0200=" it is empty
    // and parse_number() refuses it. What stays in rest are the attributes.
    const QString value = rest.takeFirst().trimmed();
    if (value == QLatin1String("distance")) {
        out.follows_distance = true;
    } else {
        long v = 0;
        if (!parse_number(value, 0, 0xFFFF, &v))
            return false;
        out.value = uint16_t(v);
    }
    // "ro" is accepted but changes nothing, since an entry starts read-only, and it does not undo
    // an "rw" before it. Another word, or the empty one after a trailing comma, is refused.
    for (const QString &attribute : rest) {
        if (attribute.trimmed() == QLatin1String("rw"))
            out.writable = true;
        else if (attribute.trimmed() != QLatin1String("ro"))
            return false;
    }
    *reg = out;
    return true;
}

Options command_line_defaults()
{
    // Run by hand the sensor should look alive on the first screen: it streams a slowly
    // moving target and falls quiet while it is being addressed otherwise.
    Options options;
    // These replace two zeros and a false in a bare Options. The help repeats the figures in its
    // usage text and beside --stream-ms and --stream-pause-ms, so a change here needs one there.
    options.stream_period_ms = 100;
    options.stream_pause_ms = 2000;
    options.motion = true;
    return options;
}

// Stops at the first error and returns it. The options then hold whatever the arguments before it
// had set, so error has to be looked at first. An empty argument list gives the plain defaults.
CliResult parse_command_line(const QStringList &arguments)
{
    CliResult result;
    result.options = command_line_defaults();
    for (int i = 0; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Parsing goes on after a help request, so a mistake further along is still reported
            // in error, next to help.
            result.help = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            result.error = QStringLiteral("unexpected argument \"%1\"").arg(arg);
            return result;
        }
        arg.remove(0, 2);
        QString value;
        bool has_value = false;
        // Only the first "=" separates name and value, so "--reg=0200=1,rw" gives the name reg and
        // the value "0200=1,rw". Written as two arguments, the "=" belongs to the next one and is
        // not looked at here.
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            has_value = true;
        }
        const CliOption *found = nullptr;
        for (const CliOption &option : option_table()) {
            if (arg == QLatin1String(option.name))
                found = &option;
        }
        if (!found) {
            result.error = QStringLiteral("unknown option --%1").arg(arg);
            return result;
        }
        // has_value tells an empty value from none: "--link=" reaches the setter and is refused
        // there, while "--link" as the last argument is refused here.
        if (found->value_name && !has_value) {
            if (i + 1 >= arguments.size()) {
                result.error = QStringLiteral("--%1 needs a value %2").arg(arg, QLatin1String(found->value_name));
                return result;
            }
            // The next argument is taken whatever it looks like, which lets "--temperature -50"
            // work. The increment keeps the loop from reading it again as an option.
            value = arguments[++i];
        } else if (!found->value_name && has_value) {
            result.error = QStringLiteral("--%1 takes no value").arg(arg);
            return result;
        }
        if (!found->set(result.options, value)) {
            // One arg() call fills both places in a single pass, so a "%2" typed in the value is
            // printed as it is.
            result.error = QStringLiteral("bad value \"%1\" for --%2").arg(value, arg);
            return result;
        }
    }
    return result;
}

QString command_line_help()
{
    QString text = QStringLiteral("Usage: sensor-sim [options]\n"
                                  "A virtual ultrasonic distance sensor on a pseudo-terminal. The first line on\n"
                                  "standard output is the device path to open as the serial port.\n"
                                  "It runs until SIGINT, SIGTERM or the line \"quit\" on standard input; other\n"
                                  "input lines: vanish, distance D, distances A,B,C,D, stream-ms N, silent on|off,\n"
                                  "motion on|off, play T:HEX;..., status.\n"
                                  "By default it streams one-channel frames every 100 ms of a target that moves\n"
                                  "slowly between 500 and 1500 mm, and stops streaming while it is addressed\n"
                                  "otherwise (until 2 s after the last such request).\n\nOptions:\n");
    for (const CliOption &option : option_table()) {
        QString head = QStringLiteral("  --%1").arg(QLatin1String(option.name));
        if (option.value_name)
            head += QLatin1Char(' ') + QLatin1String(option.value_name);
        // leftJustified() pads but does not cut, so the help texts line up at column 32 unless the
        // head is longer: "  --distance D" is filled up from 14 to 30 characters, while "
        // --modbus-reply-delay-ms MS[:MAX]" has 34 and is followed by a single space.
        text += head.leftJustified(30) + QLatin1Char(' ') + QLatin1String(option.help) + QLatin1Char('\n');
    }
    // --help has no row in the table because the parser handles it before the lookup, so its line
    // is added by hand.
    text += QStringLiteral("  --help").leftJustified(30) + QStringLiteral(" this text\n");
    return text;
}

}  // namespace sim
