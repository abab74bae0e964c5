#pragma once

// The one monotonic clock of the program, in seconds since the process started.
double link_now();
