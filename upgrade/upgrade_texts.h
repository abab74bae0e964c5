#pragma once
#include <QString>

// The upgrade tab's status tables and the texts built from them, in the language given
// (0 Chinese, 1 English).

struct UpgradeStatusText {
    int code;
    const char *text[2];  // Chinese, English
};

// Download status codes 0 ... 15, the rows of download_status_dict.
namespace download_status {
constexpr int downloading = 1;
constexpr int done = 2;
constexpr int failed = 3;
constexpr int stopped = 4;
constexpr int handshaking = 5;
constexpr int handshake_failed = 6;
constexpr int restoring_speed = 12;
constexpr int speed_change_failed = 14;
constexpr int restore_failed = 15;
}  // namespace download_status

// Version query status codes, the rows of check_sensor_info_dict.
namespace query_status {
constexpr int port_closed = 1;
constexpr int querying = 2;
constexpr int failed = 3;
constexpr int received = 5;  // the version text is shown instead
}  // namespace query_status

extern const UpgradeStatusText download_status_dict[16];
// Version query status codes 0 ... 5 (5 shows the version text instead).
extern const UpgradeStatusText check_sensor_info_dict[6];
// Sensor statuses of handshake and data replies.
extern const UpgradeStatusText handshake_error_sta_dict[9];

// Table lookups; a code not in the table gives an empty text.
QString download_status_text(int sta, int language);
QString check_sensor_info_text(int sta2, int language);
// A sensor status not in the table reads as "other error" (the text of 255).
QString handshake_error_text(int error_sta, int language);

// The status label: the download status text, and for a failed handshake or download
// the sensor status behind it. A failed speed change may have moved the sensor to the
// requested speed (`requested_baud`, bit/s; 0: unknown) without the program hearing it:
// the line says so and how to reach the sensor.
QString download_status_line(int sta, int error_sta, int language, int requested_baud = 0);
// Caption of the start/stop button: "stop" while a download is handshaking or running.
QString program_button_caption(int sta, int language);
// Caption of the query button: "stop" while a query runs.
QString query_button_caption(int sta2, int language);
// The version label: the query status text, or the version once received.
QString version_label_text(int sta2, const QString &sw_ver, int language);
// The time label after a run: elapsed seconds with three decimals.
QString program_time_text(double seconds, int language);
