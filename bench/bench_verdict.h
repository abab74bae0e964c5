#pragma once

// A figure against its target: "ok" or "OVER". Every miss is counted, and the bench's
// exit status is non-zero when any target was missed, so a regression cannot hide in a
// printed OVER.
namespace bench {

inline int &missed_targets()
{
    static int missed = 0;
    return missed;
}

inline const char *mark(bool met)
{
    if (!met)
        ++missed_targets();
    return met ? "ok" : "OVER";
}

inline int exit_status() { return missed_targets() == 0 ? 0 : 1; }

}  // namespace bench
