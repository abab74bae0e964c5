#pragma once
#include <QByteArray>
#include <QVariantList>
#include <QVector>
#include <optional>

// The protocol half of the waveform view: which request goes out next, and what the
// two replies carry. Requests and replies are 0xAD 0xDA packets to any device (0xFF):
//   information request 0x30 -> reply 0xB0 (product type, model, versions, temperature)
//   waveform request 0x31    -> reply 0xB1 (the echo's evaluation and its samples)
// The owner guards the fields with the link state lock: the view controls write
// wave_mode and wave_ctrl_cnt on the GUI thread, the link worker reads them.

// Samples of one waveform reply: x = 0, 1, ..., n - 1 and y = the sample bytes.
struct WaveSamples {
    QVector<double> x;
    QVector<double> y;
};

// Decoded waveform reply: the samples and the echo record `cal_val`.
struct WaveData {
    WaveSamples samples;
    QVector<double> cal_val;
};

// What one received frame gave. `sta` is 1 when the frame held a usable packet.
struct WaveVerifyResult {
    int sta = 0;
    std::optional<WaveSamples> samples;
    std::optional<QVector<double>> cal_val;  // echo record, 17 entries
    std::optional<QVariantList> wave_info;   // information record, 11 entries
};

// Echo record entries the display reads.
namespace wave_entry {
constexpr int distance = 1;
constexpr int flight_time = 2;
constexpr int gain = 3;
constexpr int signal_quality = 4;
constexpr int blind_or_side_lobe = 5;
constexpr int noise_floor = 6;
constexpr int echo_count = 7;
constexpr int record_span = 9;
constexpr int window_start = 10;
constexpr int window_end = 11;
constexpr int sample_count = 16;
constexpr int record_size = 17;
}  // namespace wave_entry

// Information record entries: 0, 3, 4, 5 raw texts (QByteArray), 1, 2 type bytes, the rest numbers.
namespace wave_info_entry {
constexpr int family = 1;
constexpr int subtype = 2;
constexpr int model = 3;
constexpr int firmware = 4;
constexpr int hardware = 5;
constexpr int temperature = 8;  // tenths of a degree Celsius
constexpr int record_size = 11;
}  // namespace wave_info_entry

constexpr int kWaveReplyMinSize = 40;  // a waveform reply without samples
constexpr int kInfoReplyMinSize = 83;  // every field of the information reply inside the packet
constexpr int kWaveHeight = 150;       // the plot's height in sample units, sent with every request

class WaveDarw {
public:
    int cmd_type = 0;       // 0: the next request asks for information, 1: for a waveform
    int product_typeh = 1;  // family: picks the time scaling of waveform replies
    int product_typel = 1;  // subtype: 1 entry 5 is a blind zone (time), 2 a side lobe (mV)
    int wave_num = 320;
    int wave_mode = 0;  // 0 auto, 1 compressed, 1000 + page * 320 maximised
    int wave_ctrl_cnt = 0;

    static QByteArray getinfo_cmd();
    static QByteArray getwave_cmd(int mode, int points);
    // The request of this cycle; it stays the same until a reply switches cmd_type.
    QByteArray wave_cmd_send() const;

    // Finds and checks a packet in the first `length` bytes of the frame and decodes it.
    WaveVerifyResult wave_verify(const QByteArray &frame, int length);

    // Both take a verified packet and act only on their own reply code and a long enough packet.
    std::optional<WaveData> wave_data_process(const QByteArray &packet, int length);
    std::optional<QVariantList> wave_info_process(const QByteArray &packet, int length);
};

// Families 2, 3 and 4 count time in quarter microseconds: their time entries come out as quarters.
bool wave_family_quartered(int family);
