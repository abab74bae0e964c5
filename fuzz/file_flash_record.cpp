// sensor-cli's flash records: whatever lies where a record is kept is a record of the port
// or said not to be one, and a record saved reads back as it was.
#include "cli/flash_record.h"
#include "fuzz/file_readers.h"
#include "link/port_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString record_port(uint8_t which)
{
    switch (which % 4) {
    case 0: return QStringLiteral("/dev/ttyUSB0");
    case 1: return QStringLiteral("ttyS1");
    case 2: return QStringLiteral("COM3");
    default: return QStringLiteral("/dev/serial/by-id/usb-Kestrum_Sensor-if00-port0");
    }
}

void read_flash_record(FuzzInput &in)
{
    const uint8_t how = in.byte();
    const bool save_again = how & 0x80;  // saving is slow (see read_model_file)
    const QString port = record_port(how);
    const QString path = flash_record_path(port);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!write_file(path, in.rest()))
        return;
    QString why;
    const auto record = load_flash_record(port, &why);
    QFile::remove(path);
    FUZZ_CHECK(record.has_value() == why.isEmpty());
    if (!record)
        return;
    FUZZ_CHECK(record->port == port_system_location(port));
    FUZZ_CHECK(record->same_flash(*record));
    if (!save_again)
        return;

    FUZZ_CHECK(save_flash_record(*record, &why));
    const auto again = load_flash_record(port, &why);
    remove_flash_record(port);
    FUZZ_CHECK(again && why.isEmpty());
    FUZZ_CHECK(again->port == record->port && again->device == record->device && again->file == record->file);
    FUZZ_CHECK(again->sha256 == record->sha256 && again->size == record->size);
    FUZZ_CHECK(again->packet_len == record->packet_len && again->address == record->address);
}
