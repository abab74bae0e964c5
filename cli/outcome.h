#pragma once
#include "cli/exit_codes.h"

#include <QString>

// How the work on one port ended. The job that ends says which; the exit code, the name
// in the summary table and in --json come from the one table in outcome.cpp.
enum class Outcome {
    ok,
    usage,         // an argument or file does not fit; nothing was sent
    port_failed,   // the port could not be opened
    no_reply,      // the sensor stayed silent (or never gave the reply asked for)
    sensor_error,  // the sensor answered with an error status or another version
    interrupted,   // Ctrl-C, or the port was lost while working
    mismatch,      // the sensor's answer differs from what was sent
    write_failed,  // the result could not be written to its file
};

ExitCode outcome_exit_code(Outcome outcome);
// "ok", "port failed", "write failed" ...: the summary table's and --json's word.
QString outcome_name(Outcome outcome);
