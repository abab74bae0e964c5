/*
 * Looks up an outcome's exit code and name in a single table, so that the two cannot drift apart.
 */
#include "cli/outcome.h"

#include <iterator>

namespace {

struct OutcomeRow {
    Outcome outcome;
    const char *name;
    // Not unique: mismatch and write_failed share the code of interrupted, so only the name tells
    // them apart.
    ExitCode exit_code;
};

// clang-format off
const OutcomeRow kOutcomes[] = {
    {Outcome::ok,           "ok",           ExitCode::ok},
    {Outcome::usage,        "bad usage",    ExitCode::usage},
    {Outcome::port_failed,  "port failed",  ExitCode::port_failed},
    {Outcome::no_reply,     "no reply",     ExitCode::no_reply},
    {Outcome::sensor_error, "sensor error", ExitCode::sensor_error},
    {Outcome::interrupted,  "interrupted",  ExitCode::interrupted},
    {Outcome::mismatch,     "mismatch",     ExitCode::interrupted},
    {Outcome::write_failed, "write failed", ExitCode::interrupted},
};
// clang-format on

const OutcomeRow &row(Outcome outcome)
{
    for (const OutcomeRow &r : kOutcomes)
        if (r.outcome == outcome)
            return r;
    // Reached only by an outcome without a row, which would then be shown as "write failed"; a new
    // outcome needs its own row.
    return kOutcomes[std::size(kOutcomes) - 1];
}

}  // namespace

ExitCode outcome_exit_code(Outcome outcome) { return row(outcome).exit_code; }

QString outcome_name(Outcome outcome) { return QString::fromLatin1(row(outcome).name); }
