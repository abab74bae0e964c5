#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// What a flash was writing into the sensor on one port, kept on disk from the moment
// the first request goes out until the sensor has taken the whole image. A flash that
// was stopped (Ctrl-C, a pulled cable, a crash) leaves it behind, and --continue
// resumes only that: the same image, packet length and address on the same device.
struct FlashRecord {
    QString device;   // the port's device, links followed
    QString sha256;   // of the image, hexadecimal
    qint64 size = 0;  // of the image, bytes
    QString file;     // the image as named, for the message
    int packet_len = 1024;
    int address = 255;

    // Why --continue with `wanted` cannot resume what this record holds, or nothing.
    std::optional<QString> differs_from(const FlashRecord &wanted) const;
};

// The folder the records live in (the user's data folder); tests point it elsewhere
// through XDG_DATA_HOME.
QString flash_record_folder();
std::optional<FlashRecord> load_flash_record(const QString &device);
// False (with the reason) when the record cannot be written.
bool save_flash_record(const FlashRecord &record, QString *why);
void remove_flash_record(const QString &device);

// The image's SHA-256 as hexadecimal.
QString image_sha256(const QByteArray &image);
