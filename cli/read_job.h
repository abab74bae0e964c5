#pragma once
#include "cli/cli_options.h"
#include "cli/port_job.h"

#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <cstdint>

// read: the measurement tab's engine in one output mode; each reading becomes a CSV
// line "time_s,channel1[,channel2,channel3,channel4]".
class ReadJob : public PortJob {
    Q_OBJECT
public:
    explicit ReadJob(const CliOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;

    // The CSV line of a reading: one channel or four.
    static QString csv_line(double time_s, const std::array<uint16_t, 4> &values, int channels);

private:
    void on_end() override;
    void reading(const std::array<uint16_t, 4> &values, int channels);

    CliOptions options_;
    QElapsedTimer since_start_;
    QTimer silence_;  // no reading for this long: the sensor does not answer
    int readings_ = 0;
};
