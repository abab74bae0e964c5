#pragma once
#include "upgrade/firmware_image.h"
#include "upgrade/upgrade_status.h"

#include <QString>

// The upgrade tab's status tables and the texts built from them, in the language given
// (0 Chinese, 1 English).

struct UpgradeStatusText {
    int code;
    const char *text[2];  // Chinese, English
};

extern const UpgradeStatusText download_status_dict[download_status::count];
// Version query status codes 0 ... 5 (5 shows the version text instead).
extern const UpgradeStatusText check_sensor_info_dict[query_status::count];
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
// Caption of the start/stop button: "stop" for as long as a transfer is armed.
QString program_button_caption(int sta, int language);
// Caption of the query button: "stop" while a query runs.
QString query_button_caption(int sta2, int language);
// The version label: the query status text, or the version once received. A query that
// failed while the sensor answered with other packets (`other_packets`) says so.
QString version_label_text(int sta2, const QString &sw_ver, int language, bool other_packets = false);
// The time label after a run: elapsed seconds with three decimals.
QString program_time_text(double seconds, int language);
// Why the chosen file gives no image, for the status label: an empty file says it is
// empty, a FIFO or device that it is no regular file, one too large the largest size.
QString image_problem_text(const FirmwareImage &image, int language);
