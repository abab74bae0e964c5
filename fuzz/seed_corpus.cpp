// Writes the seed corpora of the fuzz targets: the scenarios of fuzz_replies played against
// the virtual sensor (so every seed is a real exchange of every kind it speaks), the same
// replies one by one for fuzz_parsers, files as the programs write them for fuzz_files, a
// few values for fuzz_rules, and sensor-cli's documented command lines for fuzz_cli with a
// dictionary of its options.
// Usage: fuzz_seeds FOLDER (makes FOLDER/<target>/ and FOLDER/cli.dict)
#include "cli/cli_options.h"
#include "cli/flash_record.h"
#include "fuzz/file_readers.h"
#include "fuzz/rules.h"
#include "fuzz/scenarios.h"
#include "protocols/model_file.h"
#include "settings/config_file.h"
#include "sim/request_decoder.h"
#include "sim/sensor_device.h"
#include "terminal/trace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <cstdio>

namespace {

// The output folder from the command line. main() sets it before the first seed is made, because
// write_seed() and the dictionary build their paths from it.
QString g_root;

// Equal seeds get the same name, so a repeated one replaces its twin instead of adding a file.
// This lets the scenarios write every reply without looking for duplicates.
void write_seed(const char *target, const QByteArray &seed)
{
    const QString folder = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    // Named by content, as libFuzzer names its corpus files.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex());
    write_file(folder + QLatin1Char('/') + name, seed);
}

// Takes off what the scenario's fixup puts on, because run_scenario() applies the fixup again when
// the seed is replayed. An 8-byte reply ending in a CRC is stored as 6 bytes, one ending in a sum
// byte as 7.
QByteArray unfixed(Fixup fix, const QByteArray &reply)
{
    if (fix == packet_around)
        return packet_body(reply);
    return trailer_removed(reply, fix == crc_appended ? 2 : 1);
}

// The raw target's selector for the replies of a scenario (fuzz_parsers.cpp).
uint8_t parser_selector(Scenario scenario)
{
    // The numbers have to match the order the parser target uses, so a change there needs one
    // here. Of the scenarios played, only switch_output reaches the default.
    switch (scenario) {
    case Scenario::bootloader: return 7;
    case Scenario::modbus: return 1;
    case Scenario::frequency: return 3;
    case Scenario::wave: return 8;
    case Scenario::measurement: return 0;
    default: return 4;
    }
}

// The script of one exchange: how long it runs, what the user does and which replies go astray.
// Cycles are numbered from 0, so an entry at or beyond the cycle count has no effect.
struct Play {
    int cycles = 12;
    // Actions of the user before the cycle of that number: (cycle, action, body).
    QVector<std::tuple<int, uint8_t, QByteArray>> actions;
    bool streams = false;  // the sensor sends a frame by itself every cycle (tab 0's auto modes)
    QSet<int> lost;        // cycles whose replies never arrive
    QSet<int> late;        // cycles whose replies arrive after the next cycle's request went out

    static Play cycles_of(int n)
    {
        Play play;
        play.cycles = n;
        return play;
    }
};

// One scenario against the virtual sensor: every cycle's request goes to the sensor, and its
// replies come back as steps of the seed.
template <class S, class Setup>
void scenario_seed(Scenario which, const Setup &setup, const sim::Options &options, const Play &play = {})
{
    // The order is the one the replay reads: the scenario byte, the setup, then the step records.
    // The scenario is played live alongside, since its next request depends on the replies it has
    // taken so far.
    SeedWriter seed;
    seed.byte(uint8_t(which));
    setup.write(seed);
    S scenario(setup);
    sim::SensorDevice device;
    device.reset(options);
    sim::RequestDecoder decoder;
    // A clock of our own, moved forward by hand, so that the decoder sees pauses between requests
    // without the program waiting for them.
    auto clock = sim::RequestDecoder::Clock::now();
    // Each reply is used three times: stripped as a step of this seed, whole as a seed of its own
    // for the parsers, and as input to the live scenario. Leaving out the last would make the
    // following requests differ from those of the replay.
    const auto received = [&](const QByteArray &reply) {
        if (reply.isEmpty())
            return;
        // The fixup is asked for at each reply because a scenario may change its answer along the
        // way, as the measurement one does with its mode.
        seed.record(reply_layout(0, false), unfixed(scenario.fixup(), reply));
        // Adding a char to a byte array puts the selector in front as a single byte.
        write_seed("parsers", char(parser_selector(which)) + reply);
        scenario.frame(reply);
    };
    QByteArrayList held;  // late replies, delivered after the next request
    for (int cycle = 0; cycle < play.cycles; ++cycle) {
        // Several actions for the same cycle run in the order they were listed, all before that
        // cycle's request is built.
        for (const auto &[at, action, body] : play.actions) {
            if (at != cycle)
                continue;
            // The same body is recorded and performed, so the replay reads exactly the arguments
            // used here.
            seed.record(step::code(step::action, action), body);
            FuzzInput args(body);
            scenario.action(action, args);
        }
        // The replay turns the body byte into hundredths of a second: 50 gives 0.5, the time
        // passed to cycle() below. The two have to be changed together.
        seed.record(step::code(step::cycle), QByteArray(1, char(50)));
        const QByteArray request = scenario.cycle(0.5);
        // A streamed frame comes first in the cycle and does not depend on a request having gone
        // out.
        if (play.streams)
            received(device.stream_frame(options));
        QByteArrayList replies;
        if (!request.isEmpty()) {
            // The request is fed at the new time and collected one second later, so the decoder
            // can treat it as followed by silence. One request may decode into several, each with
            // its own answer.
            clock += std::chrono::seconds(1);
            decoder.feed(request, clock);
            for (const sim::DecodedRequest &decoded : decoder.take(clock + std::chrono::seconds(1)))
                replies << device.answer(decoded, options);
        }
        // Replies kept back from the previous cycle arrive only now, after the new request went
        // out but before its own answers, which is what makes them late.
        for (const QByteArray &reply : held)
            received(reply);
        held.clear();
        // Being late wins over being lost if a cycle is in both sets. The device has already
        // produced its answers, so its state has moved on even when they are dropped. Replies held
        // in the last cycle are never delivered.
        if (play.late.contains(cycle))
            held = replies;
        else if (!play.lost.contains(cycle))
            for (const QByteArray &reply : replies)
                received(reply);
    }
    write_seed("replies", seed.seed());
}

// Each group of options starts as a copy of the plain device, so a fault set for one seed does not
// leak into the next.
void bootloader_seeds()
{
    // The first argument is an index into kPacketLengths, not a length: 0 is 128 bytes, 3 is 1024.
    // So 700 bytes make five full lengths and 60 bytes over, while 640 is exactly five.
    const auto download = [](int length_index, int size, const sim::Options &options, bool speed = false) {
        BootloaderSetup s;
        s.packet_len_index = length_index;
        s.image_size = size;
        s.speed_change = speed;
        // Without a speed change the slider is disabled, -1, which the setup writes as 3 in its
        // two bits.
        s.speed_slider = speed ? 2 : -1;
        Play play;
        // At most one request goes out per cycle, so a download with several packets and repeats
        // needs more than the default twelve.
        play.cycles = 40;
        scenario_seed<BootloaderScenario>(Scenario::bootloader, s, options, play);
    };
    sim::Options plain;
    plain.address = 1;
    download(0, 700, plain);
    download(3, 2500, plain);
    download(1, 600, plain, true);
    sim::Options padded = plain;
    padded.boot.padded_speed_reply = true;
    download(2, 1100, padded, true);
    {
        // The speed request in index form goes unanswered: the value form follows.
        BootloaderSetup s;
        s.packet_len_index = 0;
        s.image_size = 300;
        s.speed_change = true;
        s.speed_slider = 1;
        Play play;
        play.cycles = 20;
        play.lost = {2};
        scenario_seed<BootloaderScenario>(Scenario::bootloader, s, plain, play);
        // This replaces the earlier set instead of adding to it, so cycle 2 keeps its replies in
        // the second seed.
        play.lost = {4, 5};  // and a data packet's acknowledgement, then its repeat's
        scenario_seed<BootloaderScenario>(Scenario::bootloader, s, padded, play);
    }
    sim::Options faults = plain;
    faults.boot.error_packet = 2;
    faults.boot.drop_packet = 3;
    download(0, 640, faults);
    sim::Options looping = plain;
    looping.boot.resume_loop = 2;
    download(0, 400, looping);
    sim::Options refusing = plain;
    refusing.boot.handshake_status = 31;
    download(3, 100, refusing);

    // A query ignores none of the layout: the image fields are still written, with their defaults,
    // since the setup has a fixed length.
    BootloaderSetup query;
    query.query = true;
    scenario_seed<BootloaderScenario>(Scenario::bootloader, query, plain);
    sim::Options confused = plain;
    confused.boot.version_as_handshake = true;
    scenario_seed<BootloaderScenario>(Scenario::bootloader, query, confused);
    // A continued download: armed twice with the same image.
    BootloaderSetup again;
    again.carry_on = true;
    again.packet_len_index = 0;
    again.image_size = 500;
    scenario_seed<BootloaderScenario>(Scenario::bootloader, again, plain, Play::cycles_of(30));
}

void modbus_seeds()
{
    sim::Options options;
    // Gives the device register 0x0102, the last of the three that the sweep from 0x100 covers.
    options.registers.push_back({0x0102, 7, true, false});
    ModbusSetup s;
    s.first = 0x100;
    s.registers = 3;
    // Only bit 7 is set: the rows are read-write and, with the lower bits clear, every address is
    // a valid number.
    s.layout = 0x80;
    // The action's body is a row, a column and the text typed. Rows are numbered in steps of two,
    // so row 4 is the third register, 0x102; column 2 and the value 123 follow.
    Play play;
    // A write to the third register from the dialog, then the sweep again.
    play.actions.push_back({4, 0, QByteArray("\x04\x02", 2) + "123"});
    scenario_seed<ModbusScenario>(Scenario::modbus, s, options, play);
    sim::Options two = options;
    two.modbus_two_registers = true;
    scenario_seed<ModbusScenario>(Scenario::modbus, s, two);
    ModbusSetup any = s;
    // The slave address in the setup and the device's reply address are changed together, so
    // requests and replies both carry 0xFF.
    any.slave = 0xFF;
    sim::Options other = options;
    other.reply_address = 0xFF;
    scenario_seed<ModbusScenario>(Scenario::modbus, any, other);
    // A sensor busy measuring: replies come a cycle late, then once one is lost.
    Play slow;
    // With cycles 1 and 2 both late, the reply of cycle 1 arrives in cycle 2 and that of cycle 2
    // in cycle 3, so the sweep runs one answer behind for a while.
    slow.cycles = 14;
    slow.late = {1, 2, 6};
    slow.lost = {9};
    scenario_seed<ModbusScenario>(Scenario::modbus, s, options, slow);
    ModbusSetup missing = s;
    missing.first = 0x1FE;  // two registers the sensor does not have: exceptions
    scenario_seed<ModbusScenario>(Scenario::modbus, missing, options);
}

void frequency_seeds()
{
    // All four operations, 1 to 4, which the setup stores as 0 to 3 in two bits.
    for (int selection = 1; selection <= 4; ++selection) {
        FrequencySetup s;
        s.selection = selection;
        // Odd selections use language 1 and even ones 0, so both languages occur without doubling
        // the seeds.
        s.language = selection & 1;
        sim::Options options;
        options.auto_steps = 3;
        scenario_seed<FrequencyScenario>(Scenario::frequency, s, options);
    }
}

void wave_seeds()
{
    for (int view = 0; view < 3; ++view) {
        WaveSetup s;
        s.view = view;
        sim::Options options;
        // Views 0, 1 and 2 get families 1, 3 and 5 and subtypes 1, 2 and 1, so each seed shows a
        // different device.
        options.echo_device.family = uint8_t(1 + view * 2);
        options.echo_device.subtype = uint8_t(1 + view % 2);
        Play play;
        play.cycles = 4;
        if (view == 2)
            play.actions.push_back({3, 4, QByteArray("\x01\x10", 2)});  // the next page
        scenario_seed<WaveScenario>(Scenario::wave, s, options, play);
    }
}

void measurement_seeds()
{
    // Mode 7 stands for no mode and is left out, as it makes no exchange worth recording.
    for (int mode = 0; mode <= 6; ++mode) {
        MeasurementSetup s;
        s.mode = mode;
        // Modes 2 and 3 are the ones whose replies end in a CRC, as MeasurementScenario::fixup()
        // has it; they are played with address 0xFF, the others with 1.
        s.address = mode == 2 || mode == 3 ? 0xFF : 1;
        sim::Options options;
        options.four_channel = mode == 4 || mode == 5;
        Play play;
        play.cycles = 3;
        play.streams = mode == 0 || mode == 4;
        scenario_seed<MeasurementScenario>(Scenario::measurement, s, options, play);
    }
    // Two settings, each with the default status and with status 1, make four seeds.
    for (const bool polarity : {false, true}) {
        SwitchSetup s;
        s.polarity = polarity;
        sim::Options options;
        scenario_seed<SwitchScenario>(Scenario::switch_output, s, options, Play::cycles_of(3));
        options.switch_status = 1;
        scenario_seed<SwitchScenario>(Scenario::switch_output, s, options, Play::cycles_of(3));
    }
}

// The target reads the kind from the first byte, then the head, and takes the rest as the file's
// content.
QByteArray file_seed(FileKind kind, const QByteArray &head, const QByteArray &content)
{
    return char(kind) + head + content;
}

void file_seeds()
{
    const QString folder = scratch_folder() + QStringLiteral("/models");
    // The file is made by the program's own writer and read back at once, before the next call
    // uses the same name again. Rows the writer refuses give no seed.
    const auto model = [&](const QVector<ModelEditorRow> &rows) {
        if (save_model_file(QStringLiteral("seed"), rows.size(), rows, folder) != ModelSaveResult::Saved)
            return;
        QFile file(model_file_path(QStringLiteral("seed"), folder));
        if (file.open(QIODevice::ReadOnly))
            write_seed("files", file_seed(FileKind::model, "\x01", file.readAll()));
    };
    const QString ro = QString::fromUtf8(u8"只读"), rw = QString::fromUtf8(u8"读写");
    model({{ro, QStringLiteral("100"), QString::fromUtf8(u8"处理值")},
           {ro, QStringLiteral("101"), QString::fromUtf8(u8"实时值")},
           {rw, QStringLiteral("200"), QString::fromUtf8(u8"从机地址")}});
    // Awkward rows on purpose: a missing type, a missing address, one that is no hex number,
    // quotes and separators in names, a control character, and a surrogate pair, two QChars that
    // form one character.
    model({{QStringLiteral("RW"), QStringLiteral("0x0300"), QStringLiteral(" a, \"b\" ")},
           {std::nullopt, QStringLiteral("zz"), QStringLiteral("@name\\;#")},
           {ro, std::nullopt, QString(QChar(0x1F)) + QChar(0xD83D) + QChar(0xDE00)}});
    // Written by hand because the writer would not produce it: a comment, a quoted value with a
    // space after it, escapes, and a name placed in another section.
    write_seed("files",
               file_seed(FileKind::model, "\x01",
                         "; made by hand\n[General]\ncol=3\nrow=2\nreg0rw=RW\nreg0value=\"10\" \n"
                         "reg0name=a\\x4e2d\\tb\nreg1value=11\n[Other]\nreg1name=x\n"));

    const QString config = scratch_folder() + QStringLiteral("/config.ini");
    SettingsValues values;
    // The value holds a comma, quotes, a backslash and a non-ASCII character, which an ini file
    // has to quote or escape to get back unchanged.
    for (const char *key : {"Baudrate", "modbus_adr", "modbus_period", "openfile_name", "tx_edit", "rev_cmd_cal"})
        values.append({QString::fromLatin1(key), QStringLiteral("1, 2 \"x\" \\ ") + QString::fromUtf8(u8"中")});
    values.append({QStringLiteral("language_set"), true});
    values.append({QStringLiteral("tab_num"), 3});
    if (!write_settings(config, values)) {
        QFile file(config);
        if (file.open(QIODevice::ReadOnly))
            write_seed("files", file_seed(FileKind::settings, "\x01", file.readAll()));
    }
    write_seed("files",
               file_seed(FileKind::settings, "\x01", "[General]\nproctol=modbus\n[%General]\nx=@Variant(\\0)\n"));

    for (uint8_t port = 0; port < 4; ++port) {
        FlashRecord record;
        record.port = record_port(port);
        record.device = QStringLiteral("/dev/ttyUSB0");
        record.sha256 = image_sha256("image");
        record.size = 65536;
        record.file = QStringLiteral("firmware.bin");
        record.packet_len = 128;
        record.address = 255;
        // A record that cannot be saved is skipped; the reason is not reported.
        QString why;
        if (!save_flash_record(record, &why))
            continue;
        QFile file(flash_record_path(record.port));
        if (file.open(QIODevice::ReadOnly))
            write_seed("files", file_seed(FileKind::flash_record, QByteArray(1, char(port | 0x80)), file.readAll()));
    }
    for (const uint8_t how : {0, 3, 0x81})
        write_seed("files", file_seed(FileKind::image, QByteArray(1, char(how)) + '\x01', QByteArray(300, '\x5a')));
}

void rule_seeds()
{
    QByteArray values;
    // 37 is odd, so the products modulo 256 do not repeat within 256 steps and the 200 bytes are
    // all different: 11, 48, 85 and so on.
    for (int i = 0; i < 200; ++i)
        values.append(char(i * 37 + 11));
    // Running up to the count gives a newly added rule its seed without a change here.
    for (uint8_t rule = 0; rule < uint8_t(Rule::count); ++rule)
        write_seed("rules", char(rule) + values);
    // The text stays in a literal of its own because a hex escape takes every hex digit after it:
    // joined up, \x07 and the F of FW would be read as one number. The next seed splits its
    // literals for the same reason.
    write_seed("rules", QByteArray("\x01\x03\x02\x01\x07", 5) + "FW, \"2\"" + QByteArray(40, '\x10'));
    write_seed("rules", QByteArray(1, char(Rule::assistant_send)) + "\x03" + "01 03 00 64 00 01");
    write_seed("rules", QByteArray(1, char(Rule::assistant_send)) + "\x08" + "hello \xd6\xd0");
}

void cli_seeds()
{
    // Arguments are separated by newlines, not spaces, so that one argument can hold a space, as
    // the version text of the flash line does.
    const char *const lines[] = {
        "ports",
        "read\n-p\nttyUSB0\n--count\n3",
        "read\n--port\nttyUSB0\n--mode\ntrigger\n--period-ms\n100\n--count\n100",
        "read\n-p\nttyUSB0\n--mode\nmodbus\n--address\n1\n--count\n10\n--stats",
        "modbus\nget\n0x0100..0x0101\n0x0200\n-p\nttyUSB0",
        "modbus\nget\n0x0100\n--count\n2\n-p\nttyUSB0\n--timeout-ms\n100\n--tries\n3",
        "modbus\nset\n0x0200\n-5\n-p\nttyUSB0\n--slave\n1",
        "freq\ncustom\n16\n-p\nttyUSB0",
        "freq\nauto\n-p\nttyUSB0",
        "freq\nquery\n-p\nttyUSB0\n-q",
        "freq\ndefault\n-p\nCOM3",
        "wave\n-p\nttyUSB0\n--view\ncompressed\n--csv\n-",
        "switch\n--threshold\n1500\n--polarity\nlow\n-p\nttyUSB0",
        "wave\n-p\nttyUSB0\n--csv\necho.csv\n--png\necho.png\n--view\nmax\n--page\n2",
        "version\n-p\nttyUSB0\n--json",
        "flash\nfirmware.bin\n-p\nttyUSB0\n-b\n115200\n--verify-version\nBOOT V1.04",
        "flash\nfirmware.bin\n--speed\nhigh\n-p\nttyUSB0\n-p\nttyUSB1\n--tries\n3\n--packet\n128",
        "flash\nfirmware.bin\n-p\nttyUSB3\n--continue\n-v",
        "--help",
        "wave\n--help",
    };
    for (const char *line : lines)
        write_seed("cli", line);
    QStringList dictionary;
    // libFuzzer's dictionary format: quoted, with \\, \" and \xNN escapes.
    const auto word = [&dictionary](const QString &w) {
        QString quoted;
        // Quotes and backslashes are written as hex too, for example \x22 for a quote. The cast to
        // an unsigned byte keeps bytes from 0x80 up at two digits where char is signed.
        for (const char c : w.toUtf8())
            quoted += c >= 0x20 && c < 0x7F && c != '"' && c != '\\'
                ? QString(QLatin1Char(c))
                : QStringLiteral("\\x%1").arg(uint8_t(c), 2, 16, QLatin1Char('0'));
        dictionary << QLatin1Char('"') + quoted + QLatin1Char('"');
    };
    // The names come from the parser's own tables, so the dictionary follows when a command or
    // option is added.
    for (const Subcommand *command : subcommands()) {
        word(QString::fromLatin1(command->name));
        for (const OptionSpec &option : command->options)
            word(QStringLiteral("--") + QLatin1String(option.name));
    }
    for (const OptionSpec &option : common_options()) {
        word(QStringLiteral("--") + QLatin1String(option.name));
        if (option.short_name)
            word(QStringLiteral("-") + QLatin1Char(option.short_name));
    }
    // Values and separators that appear in no table and so have to be listed by hand.
    for (const char *value : {"0x", "..", "-", "\n", "auto", "max", "high", "low", "trigger", "orvek", "four-auto"})
        word(QString::fromLatin1(value));
    write_file(g_root + QStringLiteral("/cli.dict"), dictionary.join(QLatin1Char('\n')).toUtf8() + '\n');
}

}  // namespace

int main(int argc, char *argv[])
{
    // Qt takes argc by reference and may remove arguments it handles itself, so the count is
    // tested afterwards.
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    silence_trace();
    // Set before any seed is made, so that whatever is stored under the user's data folder lands
    // in the scratch folder instead and goes away with it.
    qputenv("XDG_DATA_HOME", scratch_folder().toLocal8Bit());
    g_root = QString::fromLocal8Bit(argv[1]);
    bootloader_seeds();
    modbus_seeds();
    frequency_seeds();
    wave_seeds();
    measurement_seeds();
    file_seeds();
    rule_seeds();
    cli_seeds();
    return 0;
}
