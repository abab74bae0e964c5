#pragma once
#include "sim/sim_options.h"

#include <QString>
#include <optional>
#include <vector>

namespace sim {

// Parses "0:FF03;5:E8EA;30:FF03E8EA": at each time in milliseconds after the start
// the hex bytes go out in one write. Spaces inside the hex are allowed. Chunks are
// returned in time order (equal times keep their order). Nothing on a syntax error,
// with the reason in *error.
std::optional<std::vector<ScriptChunk>> parse_script(const QString &text, QString *error = nullptr);

// Hex text ("FF 03 e8") to bytes; nothing when it is not whole hex byte pairs.
std::optional<QByteArray> parse_hex_bytes(const QString &text);

}  // namespace sim
