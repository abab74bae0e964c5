/*
 * Keeps one JSON file per port in the user's data folder, describing the flash being written
 * there. The file name is derived from the port's key, so saving, loading, testing and removing
 * reach the same file when given the same port name. The key is also stored inside the file and
 * compared on loading before any other field is used. Nothing is cached between calls, so each one
 * works from what is on disk at that moment.
 */
#include "cli/flash_record.h"

#include "link/port_location.h"
#include "platform/file_system.h"
#include "settings/whole_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

constexpr qint64 kMaxRecordBytes = 64 * 1024;  // a record is a few hundred bytes
constexpr int kReadablePart = 64;

QString port_key(const QString &port) { return port_system_location(port); }

// "/dev/ttyUSB0" -> "_dev_ttyUSB0-3f1c0a2b.json": letters, digits, "_" and "-" only, so
// that no system reads it as a device (COM1, NUL, ...) or a path, and a short hash of the
// whole name keeps two ports apart whose names differ only in the characters replaced.
QString record_name(const QString &key)
{
    QString readable;
    // Only the first 64 characters stay readable, so the name never exceeds 64 + 1 + 8 + 5 = 78
    // characters however long the port path is. The hash below still covers the part cut off here.
    for (const QChar c : key.left(kReadablePart)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('-');
        readable += plain ? c : QLatin1Char('_');
    }
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
    return readable + QLatin1Char('-') + QString::fromLatin1(hash) + QStringLiteral(".json");
}

}  // namespace

// Compares image, then packet length, then address, and reports only the first mismatch. Port,
// device and file name are not compared, so the same bytes under another file name still match.
std::optional<QString> FlashRecord::differs_from(const FlashRecord &wanted) const
{
    const QString was = QStringLiteral("the interrupted flash was ");
    if (sha256 != wanted.sha256 || size != wanted.size)
        return was
            + QStringLiteral("of another image (%1, %2 bytes, sha256 %3), not %4 (%5 bytes, sha256 %6)")
                  .arg(file)
                  .arg(size)
                  .arg(sha256.left(16), wanted.file)
                  .arg(wanted.size)
                  .arg(wanted.sha256.left(16));
    // One arg() fills both places of %1: a record of 1024 against a wanted 512 reads "in 1024-byte
    // packets, not 512: give --packet 1024".
    if (packet_len != wanted.packet_len)
        return was
            + QStringLiteral("in %1-byte packets, not %2: give --packet %1").arg(packet_len).arg(wanted.packet_len);
    if (address != wanted.address)
        return was + QStringLiteral("to address %1, not %2: give --address %1").arg(address).arg(wanted.address);
    return std::nullopt;
}

QString flash_record_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/sensor-cli/flashes");
}

QString flash_record_path(const QString &port)
{
    return flash_record_folder() + QLatin1Char('/') + record_name(port_key(port));
}

std::optional<FlashRecord> load_flash_record(const QString &port, QString *why)
{
    const QString path = flash_record_path(port);
    // Never opened unless it is a regular file: a FIFO there would wait for ever.
    const WholeFileRead read = read_whole_file(path, kMaxRecordBytes);
    if (read.failure) {
        // A missing file leaves `why` untouched, so a caller that passes in an empty string can
        // tell "no record" from "unusable record".
        if (read.failure->kind != FileFailure::Kind::missing)
            *why = file_failure_text(*read.failure);
        return std::nullopt;
    }
    const QJsonObject o = QJsonDocument::fromJson(read.bytes).object();
    // Contents that are not valid JSON parse to an empty object without a port, so this comparison
    // refuses them along with records of another port.
    if (o.value(QStringLiteral("port")).toString() != port_key(port)) {
        *why = QStringLiteral("%1: not a flash record of %2").arg(path, port);
        return std::nullopt;
    }
    FlashRecord record;
    record.port = port_key(port);
    record.device = o.value(QStringLiteral("device")).toString();
    record.sha256 = o.value(QStringLiteral("sha256")).toString();
    // JSON numbers are doubles, which hold whole byte counts exactly up to 2^53.
    record.size = qint64(o.value(QStringLiteral("size")).toDouble());
    record.file = o.value(QStringLiteral("file")).toString();
    record.packet_len = o.value(QStringLiteral("packet")).toInt();
    record.address = o.value(QStringLiteral("address")).toInt();
    return record;
}

bool flash_record_present(const QString &port)
{
    const QString path = flash_record_path(port);
    // A link counts whatever it points to, as does a folder or a FIFO, so true does not promise
    // that load_flash_record will succeed.
    return platform::is_link(path) || platform::path_kind(path) != platform::PathKind::missing;
}

bool save_flash_record(const FlashRecord &record, QString *why)
{
    // mkpath also succeeds when the folder already exists, so every save can call it.
    if (!QDir().mkpath(flash_record_folder())) {
        *why = QStringLiteral("cannot create %1").arg(flash_record_folder());
        return false;
    }
    const QJsonObject o{{QStringLiteral("port"), port_key(record.port)}, {QStringLiteral("device"), record.device},
                        {QStringLiteral("sha256"), record.sha256},       {QStringLiteral("size"), double(record.size)},
                        {QStringLiteral("file"), record.file},           {QStringLiteral("packet"), record.packet_len},
                        {QStringLiteral("address"), record.address}};
    // A new file renamed into place, never written through a link: a failed write (a
    // full disk) leaves the record that was there whole.
    const auto failure =
        write_whole_file(flash_record_path(record.port), QJsonDocument(o).toJson(), LinkPolicy::replace_link);
    if (failure) {
        *why = QStringLiteral("cannot write the flash record %1").arg(file_failure_text(*failure));
        return false;
    }
    return true;
}

// A failed removal is not reported; flash_record_present shows whether something still lies there.
void remove_flash_record(const QString &port) { QFile::remove(flash_record_path(port)); }

QString image_sha256(const QByteArray &image)
{
    return QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
}
