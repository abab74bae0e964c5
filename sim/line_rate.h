#pragma once

namespace sim {

// The bit rate set on a terminal, as the program configured it (also rates without a
// B constant). On a pseudo-terminal's master this reads the slave's settings. 0 when
// the descriptor has none.
int line_rate_of(int fd);

}  // namespace sim
