# Checks that system calls stay in the platform files: a POSIX or Linux header (poll.h,
# unistd.h, termios.h, fcntl.h, pty.h, signal.h, malloc.h, sys/*, asm/*, linux/*) only in
# platform/*_posix.cpp, a Windows header (windows.h, io.h) only in platform/*_win.cpp.
# The folders that only build on Linux (sim/, tests/, bench/, fuzz/: pseudo-terminals,
# rusage) are outside the check; everything the two programs are built from is inside.
# Run as: cmake -DROOT=<source dir> -P system_headers.cmake
set(posix_headers "poll\\.h|unistd\\.h|termios\\.h|fcntl\\.h|pty\\.h|signal\\.h|csignal|malloc\\.h|sys/[^>]*|asm/[^>]*|linux/[^>]*")
set(windows_headers "windows\\.h|io\\.h|winbase\\.h|conio\\.h")
set(faults 0)
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|sim|tests|bench|fuzz)/")
foreach(source ${sources})
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" header "${line}")
    if(header MATCHES "^(${posix_headers})$" AND NOT source MATCHES "^platform/[^/]*_posix\\.cpp$")
      message(SEND_ERROR "${source} includes <${header}>: system calls belong in platform/*_posix.cpp")
      math(EXPR faults "${faults} + 1")
    elseif(header MATCHES "^(${windows_headers})$" AND NOT source MATCHES "^platform/[^/]*_win\\.cpp$")
      message(SEND_ERROR "${source} includes <${header}>: system calls belong in platform/*_win.cpp")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} system headers outside the platform files")
endif()
list(LENGTH sources count)
message(STATUS "system headers: ${count} sources, system headers only in platform/")
