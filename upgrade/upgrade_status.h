#pragma once

// The upgrade engine's states by name. The engine, the upgrade tab, the link and the
// command line write and read these; the fields and the signals that carry them stay
// plain integers, the codes of the status tables.

// Download status codes 0 ... 15 (`downloadTip_sta`), the rows of download_status_dict.
namespace download_status {
constexpr int idle = 0;
constexpr int downloading = 1;
constexpr int done = 2;
constexpr int failed = 3;
constexpr int stopped = 4;
constexpr int handshaking = 5;
constexpr int handshake_failed = 6;
constexpr int no_file = 7;
constexpr int file_failed = 8;
constexpr int port_closed = 9;
constexpr int changing_speed = 10;
constexpr int speed_changed = 11;
constexpr int restoring_speed = 12;
constexpr int speed_restored = 13;
constexpr int speed_change_failed = 14;
constexpr int restore_failed = 15;
constexpr int count = 16;

// A transfer is armed from the handshake until it completes, fails or is stopped: the
// start/stop button offers "stop" and coming back to the tab resumes it.
constexpr bool armed(int sta)
{
    return sta == downloading || sta == handshaking || sta == changing_speed || sta == speed_changed
        || sta == restoring_speed || sta == speed_restored;
}
}  // namespace download_status

// Version query status codes 0 ... 5 (`check_ver_sta`), the rows of check_sensor_info_dict.
namespace query_status {
constexpr int idle = 0;
constexpr int port_closed = 1;
constexpr int querying = 2;
constexpr int failed = 3;
constexpr int stopped = 4;
constexpr int received = 5;  // the version text is shown instead
constexpr int count = 6;
}  // namespace query_status

// Stages of the engine (`pack_type`): which request the next command cycle sends.
namespace upgrade_stage {
constexpr int version_query = 0;
constexpr int handshake = 1;
constexpr int data = 2;
constexpr int speed_change = 5;
}  // namespace upgrade_stage
