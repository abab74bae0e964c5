#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <optional>

// What one sensor-cli call asks for, parsed from its arguments. Defaults are the
// window's.
enum class CliCommand { ports, read, modbus_get, modbus_set, flash, version, wave, freq, switch_output };

struct CliOptions {
    CliCommand command = CliCommand::ports;
    QStringList ports;  // --port, repeatable: one link per port, side by side
    int baud = 9600;
    bool json = false;  // one JSON object per event on standard output

    // read
    int measurement_mode = 0;  // the measurement mode number of the protocol dialog
    int count = 0;             // readings per port; 0: until interrupted
    double period_s = 0.5;     // trigger period of the triggered modes
    int module_address = 1;    // Modbus and Orvek modes

    // modbus
    QVector<uint16_t> registers;
    QString value_text;  // modbus set: the value as typed (checked)
    int slave = 1;
    int timeout_ms = 500;

    // flash, version
    QString file;
    int flash_address = 1;
    int packet_len = 1024;
    int speed_slider = 0;  // 0 default, 1 middle, 2 high
    bool carry_on = false;

    // wave
    QString csv_path;
    QString png_path;
    int wave_mode = 0;  // 0 auto, 1 compressed, 1000 + page * 320 maximised

    // freq
    int fre_mode = 0;  // FreAuto, FreCustom, FreDefault, FreQuery
    int divisor = 16;

    // switch
    std::optional<int> threshold_mm;
    std::optional<int> polarity_index;  // 0 high (positive output), 1 low
};

// The result of parsing: options to run, or a text to print and an exit code (0 for
// --help on standard output, 2 for bad usage on standard error).
struct ParsedCli {
    std::optional<CliOptions> options;
    QString text;
    int exit_code = 0;
};

// `args` without the program name.
ParsedCli parse_cli(const QStringList &args);

// A whole number as an engineer types it: decimal, or hexadecimal with 0x. Leading zeros
// stay decimal ("0100" is 100), unlike strtol's octal.
std::optional<long long> parse_whole(const QString &text);
