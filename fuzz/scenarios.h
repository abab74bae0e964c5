#pragma once
#include "fuzz/fixups.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scenario_setups.h"
#include "fuzz/steps.h"
#include "protocols/frequency.h"
#include "protocols/modbus_rtu.h"
#include "protocols/switch_output.h"
#include "upgrade/download_file.h"
#include "upgrade/updata_pro.h"
#include "upgrade/upgrade_jobs.h"
#include "wave/wave_darw.h"

#include <QSet>
#include <cstdint>

// The decoders behind the checksums, each driven as the link drives it: a scenario arms a
// feature's state, then runs steps, each a record of the input: a command cycle (the
// builder's request goes out), a reply made valid (fixups.h), a frame as it stands, or
// an action of the user. Replies therefore meet the state they answer, and a fuzzed reply
// can move a download, a sweep or a selection on to where the next one matters. The first
// byte of an input picks the scenario; the seed generator drives the same scenarios against
// the virtual sensor.
enum class Scenario : uint8_t { bootloader, modbus, frequency, wave, measurement, switch_output, count };

// Steps a scenario takes at most: the rest of a longer input is not read.
constexpr int kMaxSteps = 200;

// Each scenario: cycle() gives the request that went out (empty: none), frame() takes a
// frame received, action() does what the user does, fixup() makes a reply valid.

// The upgrade tab: a download or a version query.
class BootloaderScenario {
public:
    explicit BootloaderScenario(const BootloaderSetup &setup);
    QByteArray cycle(double seconds_passed);
    void frame(const QByteArray &frame);
    void action(uint8_t which, FuzzInput &args);
    Fixup fixup() const { return packet_around; }

private:
    void arm(bool carry_on);
    void run_steps(const QList<LinkStep> &steps);
    void check() const;

    BootloaderSetup setup_;
    UpdataPro engine_;
    DownloadFile loader_;
    bool send_flag_ = false;
    double now_ = 1.0;
    int connection_baud_ = 9600;
    QSet<int> packets_sent_;  // data packets of this download that went out
};

// The Modbus tab: the sweep over a model's registers and the write dialog.
class ModbusScenario {
public:
    explicit ModbusScenario(const ModbusSetup &setup);
    QByteArray cycle(double seconds_passed);
    void frame(const QByteArray &frame);
    void action(uint8_t which, FuzzInput &args);
    Fixup fixup() const { return crc_appended; }

private:
    ModbusPolling polling_;
    std::optional<uint8_t> slave_;
    double timeout_ = 0.5;
    int dropped_ = 0;
};

// The frequency group of the parameters tab.
class FrequencyScenario {
public:
    explicit FrequencyScenario(const FrequencySetup &setup);
    QByteArray cycle(double seconds_passed);
    void frame(const QByteArray &frame);
    void action(uint8_t which, FuzzInput &args);
    Fixup fixup() const { return packet_around; }

private:
    FrequencySetup setup_;
    FrequencySelection selection_;
};

// The waveform tab.
class WaveScenario {
public:
    explicit WaveScenario(const WaveSetup &setup);
    QByteArray cycle(double seconds_passed);
    void frame(const QByteArray &frame);
    void action(uint8_t which, FuzzInput &args);
    Fixup fixup() const { return packet_around; }

private:
    WaveSetup setup_;
    WaveDarw wave_;
};

// Tab 0 in one of its output modes.
class MeasurementScenario {
public:
    explicit MeasurementScenario(const MeasurementSetup &setup) : setup_(setup) {}
    QByteArray cycle(double seconds_passed);
    void frame(const QByteArray &frame);
    void action(uint8_t which, FuzzInput &args);
    Fixup fixup() const { return setup_.mode == 2 || setup_.mode == 3 ? crc_appended : sum_appended; }

private:
    MeasurementSetup setup_;
};

// The switch-output group of the parameters tab.
class SwitchScenario {
public:
    explicit SwitchScenario(const SwitchSetup &setup);
    QByteArray cycle(double seconds_passed);
    void frame(const QByteArray &frame);
    void action(uint8_t which, FuzzInput &args);
    Fixup fixup() const { return sum_appended; }

private:
    SwitchSetup setup_;
    SwitchOutput output_;
};

// Runs the steps of `in` on a scenario set up from it.
template <class S, class Setup> void run_scenario(FuzzInput &in)
{
    S scenario(Setup::read(in));
    for (int steps = 0; steps < kMaxSteps && !in.empty(); ++steps) {
        const FuzzInput::Record record = in.record();
        switch (step::kind(record.code)) {
        case step::cycle: scenario.cycle(0.01 * (record.body.isEmpty() ? 1 : uint8_t(record.body[0]))); break;
        case step::reply: scenario.frame(delivered(record, scenario.fixup())); break;
        case step::raw: scenario.frame(record.body); break;
        case step::action: {
            FuzzInput args(record.body);
            scenario.action(step::argument(record.code), args);
            break;
        }
        }
    }
}
