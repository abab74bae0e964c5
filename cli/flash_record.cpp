#include "cli/flash_record.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// One file per device: "/dev/ttyUSB0" -> "_dev_ttyUSB0.json".
QString record_path(const QString &device)
{
    QString name = device;
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return flash_record_folder() + QLatin1Char('/') + name + QStringLiteral(".json");
}

}  // namespace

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

std::optional<FlashRecord> load_flash_record(const QString &device)
{
    QFile file(record_path(device));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (o.value(QStringLiteral("device")).toString() != device)
        return std::nullopt;
    FlashRecord record;
    record.device = device;
    record.sha256 = o.value(QStringLiteral("sha256")).toString();
    record.size = qint64(o.value(QStringLiteral("size")).toDouble());
    record.file = o.value(QStringLiteral("file")).toString();
    record.packet_len = o.value(QStringLiteral("packet")).toInt();
    record.address = o.value(QStringLiteral("address")).toInt();
    return record;
}

bool save_flash_record(const FlashRecord &record, QString *why)
{
    if (!QDir().mkpath(flash_record_folder())) {
        *why = QStringLiteral("cannot create %1").arg(flash_record_folder());
        return false;
    }
    const QJsonObject o{{QStringLiteral("device"), record.device},     {QStringLiteral("sha256"), record.sha256},
                        {QStringLiteral("size"), double(record.size)}, {QStringLiteral("file"), record.file},
                        {QStringLiteral("packet"), record.packet_len}, {QStringLiteral("address"), record.address}};
    QSaveFile file(record_path(record.device));
    const QByteArray bytes = QJsonDocument(o).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

void remove_flash_record(const QString &device) { QFile::remove(record_path(device)); }

QString image_sha256(const QByteArray &image)
{
    return QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
}
