#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// Settings of the virtual sensor. Plain data: the command line fills it, tests fill it
// directly, and VirtualSensor::update() changes it while the sensor runs.
namespace sim {

// One write of a timed script: `bytes` go out `at_ms` after the script starts.
struct ScriptChunk {
    int at_ms = 0;
    QByteArray bytes;
};

// A Modbus holding register. A register that follows the distance reads as the
// current one-channel distance, whatever its stored value.
struct HoldingRegister {
    uint16_t address = 0;
    uint16_t value = 0;
    bool writable = false;
    bool follows_distance = false;
};

// The registers a sensor offers out of the box: processed value, real-time value
// (both the distance, read-only) and the slave address register (read-write).
std::vector<HoldingRegister> default_registers();

// Single-wire adapter: every byte the program sends comes back before any reply.
struct EchoOptions {
    bool enabled = false;
    int split_first = 0;  // > 0: echo that many bytes first, the rest after split_gap_ms
    int split_gap_ms = 3;
    bool corrupt_first = false;  // the first echo byte of each received chunk is inverted
    int reply_gap_ms = 5;        // silence between the end of the echo and the reply
};

// A USB serial adapter's batching between the sensor and the program.
struct UsbBatchOptions {
    int period_ms = 0;     // > 0: bytes are handed over every period_ms (0: no adapter)
    int packet_bytes = 0;  // > 0: and whenever this many are waiting
};

struct BootloaderOptions {
    uint8_t handshake_status = 0;  // 0 accepts the handshake
    // Speed replies carry their two bytes and no more: 11 bytes, the size of the request.
    // True pads them with a reserved byte to 12.
    bool padded_speed_reply = false;
    // A fault: the sensor answers a speed change already at the new speed, which the
    // program, still at the old one, cannot read.
    bool speed_reply_at_new_rate = false;
    QByteArray version = "BOOT V1.04";
    // The image is written here as it arrives; the resume point lives beside it
    // (path + ".resume") so that a continued download survives a restart. Empty: memory only.
    QString image_path;
    // Faults, each by 1-based packet number, 0 off.
    int drop_packet = 0;   // that packet goes unanswered, once
    int error_packet = 0;  // that packet is answered with status 9 (write error), once
    int silent_after = 0;  // after answering that packet the sensor answers nothing more
    int vanish_after = 0;  // after answering that packet the sensor is unplugged
    int resume_loop = 0;   // that packet is answered with status 5 naming itself, every time
    // A fault: version queries are answered with an accepted handshake's reply.
    bool version_as_handshake = false;
    // A slow bootloader (one that erases its flash before it replies): every bootloader
    // request is answered this long after the sensor began on it, a time drawn evenly
    // from [min, max] ms for each. It works on one request at a time, in the order they
    // came; those that come while it is busy wait in its input. 0: at once.
    int reply_delay_min_ms = 0;
    int reply_delay_max_ms = 0;
    // The packet just taken, sent again, is acknowledged again at once (status 0 naming
    // it), without a slow bootloader's delay: it holds that packet already. Off: it is
    // answered with status 5 naming the one wanted.
    bool reack_repeated = false;
};

// Identity and echo of the sensor as the waveform view reads them.
struct EchoDeviceOptions {
    uint8_t family = 2;   // sets the time unit: 1 four microseconds, 2..4 a quarter, else one
    uint8_t subtype = 1;  // 1 reports a blind zone, 2 a side lobe
    QByteArray model = "KS-US40";
    QByteArray firmware = "FW V2.3.1";
    QByteArray hardware = "HW V1.0";
    int temperature = 235;  // tenths of a degree Celsius
    uint16_t gain = 32;
    // A maximised page past the end of the record is answered with the last page, as
    // some sensors do; else with no samples.
    bool last_page_past_end = false;
};

struct Options {
    QString link_path;  // symlink to the device path; empty: none

    // Measurement output.
    uint16_t distance = 1000;
    std::array<uint16_t, 4> four_distances{{1000, 2000, 3000, 4000}};
    bool four_channel = false;   // frames carry four readings (10 bytes) instead of one (4 bytes)
    bool answer_trigger = true;  // the trigger byte 0xFF is answered with a frame
    int stream_period_ms = 0;    // > 0: frames go out by themselves at this period
    int stream_merge = 1;        // frames per write while streaming (> 1 merges frames)
    // A sensor being addressed in another protocol stops streaming until this long after
    // the last such request (0: streams on regardless).
    int stream_pause_ms = 0;
    // A moving target: the one-channel reading walks between the two distances by
    // motion_step per streamed frame, turning at either end.
    bool motion = false;
    uint16_t motion_low = 500;
    uint16_t motion_high = 1500;
    int motion_step = 5;

    EchoOptions echo;

    // A request begun but not finished is given up this long after its last byte.
    int incomplete_hold_ms = 50;

    // Addressing, shared by Modbus and the Orvek protocol.
    uint8_t address = 1;
    int reply_address = -1;  // 0..255: replies carry this address instead

    // Seeds the register map at start; later changes go through VirtualSensor::set_register.
    std::vector<HoldingRegister> registers = default_registers();
    bool modbus_two_registers = false;  // a one-register read is answered with two
    // A sensor busy measuring: Modbus replies leave this late (ms), each one between the
    // two figures (a lateness of its own, drawn from a fixed sequence), every request
    // answered and in the order asked.
    int modbus_reply_delay_ms = 0;
    int modbus_reply_delay_max_ms = 0;  // below the first: the first alone

    uint8_t switch_status = 0;  // status byte of switch-output acknowledgements

    // Frequency unit, in hundredths of MHz.
    uint16_t default_frequency = 300;
    uint16_t auto_frequency = 300;  // chosen by an automatic selection
    int auto_steps = 3;             // progress replies before the selection ends
    uint8_t frequency_status = 1;   // status of custom and default replies (1: success)
    uint8_t progress_status = 2;    // status of the progress replies of an automatic selection

    // Line. 0: the sensor listens at whatever rate the program sets until a speed change
    // fixes it; > 0: it listens at this rate only.
    int line_rate = 0;
    bool line_time = false;  // every byte takes 10 bit times both ways at the rate in force
    // Everything the sensor writes goes through a USB adapter that batches it; its bytes
    // come off the line at the rate in force first (line time on the way out).
    UsbBatchOptions usb_batch;

    BootloaderOptions boot;
    EchoDeviceOptions echo_device;

    // Faults.
    bool silent = false;            // nothing is answered (streaming and scripts go on)
    bool corrupt_checksum = false;  // every sum and CRC that goes out is wrong
    bool crc_high_first = false;    // CRCs go out high byte first
    int reply_delay_ms = 0;         // replies leave this late
    QByteArray reply_prefix;        // stray bytes written in front of every reply
    int reply_split_at = 0;         // > 0: a reply is written in two parts, split here,
    int reply_split_gap_ms = 0;     //      with this gap between them

    // Played once the program opens the port (and again every script_repeat_ms if > 0).
    std::vector<ScriptChunk> script;
    int script_repeat_ms = 0;
};

}  // namespace sim
