#pragma once

// The exit codes of sensor-cli, the same for every subcommand, so that a script can
// branch on them. Which ending gives which code is the outcome table (outcome.h).
enum class ExitCode : int {
    ok = 0,
    usage = 2,         // bad usage: unknown subcommand, option or value, an unfit file
    port_failed = 3,   // the port cannot be opened (or vanished before the work began)
    no_reply = 4,      // the sensor did not answer
    sensor_error = 5,  // the sensor answered with an error status
    interrupted = 6,   // data mismatch, a result not written, or the work was interrupted
};

constexpr int exit_value(ExitCode code) { return int(code); }
