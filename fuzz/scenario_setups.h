#pragma once
#include "fuzz/fuzz_input.h"

#include <QString>
#include <array>
#include <cstdint>

// How each scenario arms its feature, read from the input after the scenario byte; the
// seed generator writes the same layout.

// The window's line speeds.
constexpr std::array<int, 11> kWindowBauds{
    {2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 76800, 115200, 128000}};
constexpr std::array<int, 4> kPacketLengths{{128, 256, 512, 1024}};

// A download or a version query, armed as the upgrade tab arms it.
struct BootloaderSetup {
    bool query = false;  // a version query instead of a download
    int packet_len_index = 3;
    bool speed_change = false;
    int speed_slider = -1;  // -1 disabled, 0 ... 2
    bool carry_on = false;  // armed a second time with the same image, continuing
    bool earlier_run_may_answer = false;
    int baud_index = 2;
    int image_size = 4096;  // 1 ... 4096
    uint8_t address = 1;

    static BootloaderSetup read(FuzzInput &in)
    {
        BootloaderSetup s;
        const uint8_t flags = in.byte();
        s.query = flags & 1;
        s.packet_len_index = (flags >> 1) & 3;
        s.speed_change = flags & 8;
        s.speed_slider = ((flags >> 4) & 3) == 3 ? -1 : (flags >> 4) & 3;
        s.carry_on = flags & 0x40;
        s.earlier_run_may_answer = flags & 0x80;
        s.baud_index = in.byte() % int(kWindowBauds.size());
        s.image_size = 1 + in.u16() % 4096;
        s.address = in.byte();
        return s;
    }
    void write(SeedWriter &out) const
    {
        const int slider = speed_slider < 0 ? 3 : speed_slider;
        out.byte(uint8_t((query ? 1 : 0) | packet_len_index << 1 | (speed_change ? 8 : 0) | slider << 4
                         | (carry_on ? 0x40 : 0) | (earlier_run_may_answer ? 0x80 : 0)));
        out.byte(uint8_t(baud_index)).u16(uint16_t(image_size - 1)).byte(address);
    }
};

// The Modbus tab with a model of `registers` rows, registers from `first` on.
struct ModbusSetup {
    uint8_t slave = 1;
    bool no_slave = false;  // the slave address field holds no number
    int timeout_ms = 500;
    int registers = 3;  // 0 ... 15
    uint16_t first = 0x100;
    uint8_t layout = 0;  // bit i: row i's address is no register (i < 8); bit 7: rows read-write

    static ModbusSetup read(FuzzInput &in)
    {
        ModbusSetup s;
        s.slave = in.byte();
        const uint8_t flags = in.byte();
        s.no_slave = flags & 0x80;
        s.registers = flags & 0x0F;
        s.timeout_ms = 1 + in.u16() % 10000;
        s.first = in.u16();
        s.layout = in.byte();
        return s;
    }
    void write(SeedWriter &out) const
    {
        out.byte(slave).byte(uint8_t((no_slave ? 0x80 : 0) | (registers & 0x0F))).u16(uint16_t(timeout_ms - 1));
        out.u16(first).byte(layout);
    }
};

// The frequency group: the operation started first and the divisor field.
struct FrequencySetup {
    int selection = 1;  // 1 auto, 2 custom, 3 default, 4 query
    uint8_t divisor = 16;
    int language = 0;

    static FrequencySetup read(FuzzInput &in)
    {
        FrequencySetup s;
        const uint8_t flags = in.byte();
        s.selection = 1 + (flags & 3);
        s.language = (flags >> 2) & 1;
        s.divisor = in.byte();
        return s;
    }
    void write(SeedWriter &out) const { out.byte(uint8_t(((selection - 1) & 3) | language << 2)).byte(divisor); }
};

// The waveform tab in a view, and the language of its texts.
struct WaveSetup {
    int view = 0;  // 0 auto, 1 compressed, 2 maximised
    int language = 0;

    static WaveSetup read(FuzzInput &in)
    {
        WaveSetup s;
        const uint8_t flags = in.byte();
        s.view = (flags & 3) % 3;
        s.language = (flags >> 2) & 1;
        return s;
    }
    void write(SeedWriter &out) const { out.byte(uint8_t(view | language << 2)); }
};

// Tab 0 in an output mode (7 is no mode), with the module address.
struct MeasurementSetup {
    int mode = 1;
    uint8_t address = 1;

    static MeasurementSetup read(FuzzInput &in)
    {
        MeasurementSetup s;
        s.mode = in.byte() % 8;
        s.address = in.byte();
        return s;
    }
    void write(SeedWriter &out) const { out.byte(uint8_t(mode)).byte(address); }
};

// The switch-output group: which setting is started, its fields and the language.
struct SwitchSetup {
    bool polarity = false;  // the polarity setting instead of the threshold
    int language = 0;
    int polarity_index = 0;
    uint16_t threshold = 1000;

    static SwitchSetup read(FuzzInput &in)
    {
        SwitchSetup s;
        const uint8_t flags = in.byte();
        s.polarity = flags & 1;
        s.language = (flags >> 1) & 1;
        s.polarity_index = (flags >> 2) & 1;
        s.threshold = in.u16();
        return s;
    }
    void write(SeedWriter &out) const
    {
        out.byte(uint8_t((polarity ? 1 : 0) | language << 1 | polarity_index << 2)).u16(threshold);
    }
};
