/*
 * Gives each kind of write a fixed lower-case name, and "?" for values outside the enumeration.
 */
#include "sim/output_schedule.h"

namespace sim {

const char *output_kind_name(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Echo: return "echo";
    case OutputKind::Reply: return "reply";
    case OutputKind::Stream: return "stream";
    case OutputKind::Script: return "script";
    }
    return "?";
}

}  // namespace sim
