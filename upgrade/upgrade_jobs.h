#pragma once
#include "upgrade/firmware_image.h"

#include <QList>
#include <QString>
#include <optional>

class UpdataPro;
class DownloadFile;
struct DataProcessResult;

// The upgrade tab's jobs without the window: arming and stopping the engine, and what
// the link must do after each reply and transmission. The window and the command line
// both drive the engine through these, under the link state lock; each caller sets
// the send flag only after the function returned.

// Command cycles in seconds for a packet length, the connection speed and the time the
// bootloader may take to answer (`reply_wait`, seconds). Each cycle is how long a request
// waits for its reply: its line time, the sensor's time, the reply's line time. A reply
// that comes sooner sends the next request at once, so the cycles pace nothing.
struct UpgradeTimeouts {
    double download_timeout = 0.5;
    double handshake_timeout = 0.2;
    double check_ver_timeout = 0.2;
    double ajust_baud_timeout = 0.2;
};
UpgradeTimeouts upgrade_timeouts(int packet_len, int connection_baud, double reply_wait);
void apply_timeouts(UpdataPro &engine, const UpgradeTimeouts &timeouts);

// Handshakes or version queries that may go unanswered in a row before the job gives up,
// for a cycle of `cycle` seconds: as many as fit in the window's 20 s, at most 100.
int unanswered_start_limit(double cycle);

// The sensor address typed on the tab: a decimal integer 0 ... 255, digits only
// (leading zeros allowed).
std::optional<int> parse_download_address(const QString &text);

// What the tab holds at the click of "download".
struct DownloadRequest {
    QString file_path;      // empty: no file chosen
    FirmwareImage image;    // the file's bytes, read once by the caller
    QString address_text;   // as typed
    int packet_len = 1024;  // payload bytes per data packet
    int connection_baud = 9600;
    bool port_open = false;
    bool speed_change = false;  // the speed-change box is ticked
    int speed_slider = -1;      // 0 ... 2 while the slider is enabled, -1 while disabled
    bool carry_on = false;      // the continue option
    double reply_wait = 0;      // seconds the bootloader may take to answer; 0: the engine's
    double now = 0;             // link time of the click
    // A run that may still be answered holds the line (an interrupted flash of another
    // process): the line stays quiet for as long as its reply may take.
    bool earlier_run_may_answer = false;
};

enum class ArmResult {
    armed,          // set the send flag, the progress to 0, and show the statuses
    bad_address,    // nothing changed; the window says why
    no_file,        // download status 7
    port_closed,    // download status 9
    file_unusable,  // download status 8: no image in the file (request.image says why)
    busy,           // a query while a download runs: nothing happens
};

// Once the address is accepted the tab's values (address, packet length, time-outs,
// speed decision) reach the engine even when no file is chosen or the port is closed.
ArmResult arm_download(UpdataPro &engine, DownloadFile &loader, const DownloadRequest &request);
// Stop button: download status 4. The caller clears the send flag.
void stop_download(UpdataPro &engine);

struct QueryRequest {
    QString address_text;
    int packet_len = 1024;
    int connection_baud = 9600;
    bool port_open = false;
    int speed_slider = -1;          // read like a download's, for the next download
    bool download_running = false;  // the start/stop button reads "stop"
    int tries = 0;                  // queries before giving up; 0: the window's limit
    double reply_wait = 0;          // seconds the bootloader may take to answer; 0: the engine's
};
ArmResult arm_version_query(UpdataPro &engine, const QueryRequest &request);
// Query button while a query runs: query status 4. The caller clears the send flag.
void stop_version_query(UpdataPro &engine);

// The port closed while the upgrade tab is current: a running transfer or query is
// stopped. True when one was; the caller then clears the send flag and shows the statuses.
bool port_closed_on_upgrade_tab(UpdataPro &engine);

// One thing the link must do, in list order.
struct LinkStep {
    enum Kind {
        reset_write_time,  // the next request goes out in the next pass
        restart_wait,      // the wait for the request just sent starts again now
        reopen_port,       // close and open again at `baud`
        post_baud,         // show `baud` as the connection speed
        post_statuses,     // show download status `value` and query status `value2`
        clear_send_flag,
        post_finish_time,  // the programming run ends now
        post_progress,     // progress bar to `value` percent
    };
    Kind kind;
    QString baud;
    int value = 0;
    int value2 = 0;
};

// After `data_process` returned `result`. Clears the speed-change request and the
// changed-speed flag of the engine when a download completes.
QList<LinkStep> after_reply(UpdataPro &engine, const DataProcessResult &result);
// After a transmission, given what `time_out_process` reported.
QList<LinkStep> after_transmission(const UpdataPro &engine, int expired);

// Before the first handshake of a download: whether the request may go out now, whether
// the input waiting is to be dropped first, and else when to ask again. The line counts as
// quiet when no packet came for the engine's quiet time (a sensor that streams readings
// meanwhile does not hold the handshake back); packets that never stop hold it back at
// most three times that long.
struct QuietStep {
    bool send = true;
    bool clear_input = false;
    double due = 0;  // link time at which the line will have been quiet long enough
};
QuietStep quiet_before_request(UpdataPro &engine, double now);

// The command cycle of the upgrade tab for the engine's stage; other stages keep `in_force`.
double upgrade_command_cycle(const UpdataPro &engine, double in_force);
// The silence that closes a frame: a version reply may come in slower pieces.
double upgrade_silence_gap(const UpdataPro &engine);
