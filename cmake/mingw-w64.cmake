# Cross-compiling for Windows x86-64 with Debian's MinGW-w64, posix threads (the program
# uses std::thread and std::mutex). tools/windows_build.sh passes the cross Qt and Qwt in
# CMAKE_PREFIX_PATH; libraries and headers are looked for there and in the MinGW sysroot
# only, never in this machine's own /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(sa_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${sa_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${sa_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${sa_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${sa_mingw} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
