/* Tells whether this Wine delivers a serial port's events the way Qt SerialPort waits for
 * them: WaitCommEvent (IOCTL_SERIAL_WAIT_ON_MASK) issued through NtDeviceIoControlFile
 * with a completion routine and no event, then an alertable sleep. Windows runs the
 * routine once a byte has come; a Wine that completes the wait without queuing the
 * routine leaves Qt SerialPort waiting for ever, and no program built on it reads a byte.
 * Usage (under Wine): wine_serial_probe.exe COM5   with bytes arriving on the port.
 * Exit 0: the routine ran; 1: it did not within 3 s; 2: the port did not open. */
#include <windows.h>
#include <winternl.h>
#include <stdio.h>

#ifndef IOCTL_SERIAL_WAIT_ON_MASK
#define IOCTL_SERIAL_WAIT_ON_MASK CTL_CODE(FILE_DEVICE_SERIAL_PORT, 18, METHOD_BUFFERED, FILE_ANY_ACCESS)
#endif

typedef NTSTATUS(NTAPI *DeviceIoControlFile)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, ULONG, PVOID,
                                             ULONG, PVOID, ULONG);

static volatile LONG completed = 0;

static void NTAPI on_event(PVOID context, PIO_STATUS_BLOCK status, ULONG reserved)
{
    (void)context;
    (void)status;
    (void)reserved;
    completed = 1;
}

int main(int argc, char **argv)
{
    char name[64];
    snprintf(name, sizeof name, "\\\\.\\%s", argc > 1 ? argv[1] : "COM5");
    HANDLE port = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, NULL);
    if (port == INVALID_HANDLE_VALUE) {
        printf("cannot open %s (error %lu)\n", name, GetLastError());
        return 2;
    }
    DeviceIoControlFile control =
        (DeviceIoControlFile)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeviceIoControlFile");
    SetCommMask(port, EV_RXCHAR);
    DWORD events = 0;
    IO_STATUS_BLOCK io;
    io.Status = STATUS_PENDING;
    NTSTATUS status =
        control(port, NULL, on_event, NULL, &io, IOCTL_SERIAL_WAIT_ON_MASK, NULL, 0, &events, sizeof events);
    for (int i = 0; i < 30 && !completed; ++i)
        SleepEx(100, TRUE);
    printf("WaitCommEvent: status 0x%08lx, events 0x%lx, completion routine %s\n", (unsigned long)status,
           (unsigned long)events, completed ? "ran" : "never ran");
    return completed ? 0 : 1;
}
