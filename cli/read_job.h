#pragma once
#include "cli/port_job.h"
#include "protocols/reading_stats.h"

#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <cstdint>

struct ReadOptions {
    int measurement_mode = 0;  // the measurement mode number of the protocol dialog
    int count = 0;             // readings per port; 0: until interrupted
    double period_s = 0.5;     // trigger period of the requesting modes
    int module_address = 1;    // Modbus and Orvek modes
    bool stats = false;        // the statistics of the readings at the end
};

// read: the measurement tab's engine in one output mode; each reading becomes a CSV
// line "time_s,channel1[,channel2,channel3,channel4]".
class ReadJob : public PortJob {
    Q_OBJECT
public:
    explicit ReadJob(const ReadOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;
    const ReadOptions &options() const { return options_; }

    // The CSV line of a reading: one channel or four.
    static QString csv_line(double time_s, const std::array<uint16_t, 4> &values, int channels);
    // The statistics as lines "name,value" (a value per channel), printed after the readings.
    static QStringList stats_lines(const ReadingStats &stats);
    // The same as the JSON event "stats".
    static QJsonObject stats_event(const ReadingStats &stats);
    // The line above the first reading: "time_s,channel1", with the port column when
    // several ports share standard output.
    static QString csv_header(int channels, bool with_port);

private:
    void on_end() override;
    void reading(const std::array<uint16_t, 4> &values, int channels);

    ReadOptions options_;
    QElapsedTimer since_start_;
    QTimer silence_;  // no reading for this long: the sensor does not answer
    int readings_ = 0;
    ReadingStatsAccumulator stats_;
};
