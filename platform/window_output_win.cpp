#include "platform/window_output.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace {

UINT console_code_page = 0;

// The console the program borrowed keeps its own code page once the program is gone.
void restore_code_page() { SetConsoleOutputCP(console_code_page); }

bool handle_usable(DWORD which)
{
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

namespace platform {

bool connect_window_output()
{
    // Redirected by the caller: the handles were inherited and the C streams use them.
    if (handle_usable(STD_OUTPUT_HANDLE))
        return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    std::freopen("CONOUT$", "w", stdout);
    if (!handle_usable(STD_ERROR_HANDLE))
        std::freopen("CONOUT$", "w", stderr);
    // The diagnostic lines are UTF-8 (Chinese among them); a console shows its code page.
    console_code_page = GetConsoleOutputCP();
    if (console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_code_page);
    return true;
}

}  // namespace platform
