// Apart from everything else: <asm/termbits.h> redefines what <termios.h> declares.
#include "sim/line_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

int line_rate_of(int fd)
{
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0)
        return 0;
    return int(settings.c_ospeed);
}

}  // namespace sim
