#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// What a flash was writing into the sensor on one port, kept on disk from the moment
// the first request goes out until the sensor has taken the whole image. A flash that
// was stopped (Ctrl-C, a pulled cable, a crash) leaves it behind, and --continue
// resumes only that: the same image, packet length and address on the same port.
//
// A record belongs to the port as the user names it (made absolute, links not followed):
// after a re-plug a by-id link names the same sensor although it now points at another
// device node.
struct FlashRecord {
    QString port;     // the port as named, made absolute
    QString device;   // the device it stood for then, links followed (for the messages)
    QString sha256;   // of the image, hexadecimal
    qint64 size = 0;  // of the image, bytes
    QString file;     // the image as named, for the message
    int packet_len = 1024;
    int address = 255;

    // Why --continue with `wanted` cannot resume what this record holds, or nothing.
    std::optional<QString> differs_from(const FlashRecord &wanted) const;
    // The same image cut the same way to the same address.
    bool same_flash(const FlashRecord &other) const { return !differs_from(other); }
};

// The folder the records live in (the user's data folder); tests point it elsewhere
// through XDG_DATA_HOME.
QString flash_record_folder();
// The file of the record of `port`: a name that is valid on every system.
QString flash_record_path(const QString &port);

// The record of `port`. None when there is none; when there is something that cannot be
// read as a record (a FIFO or a device in its place, damaged contents), `why` says so.
std::optional<FlashRecord> load_flash_record(const QString &port, QString *why);
// Something lies where the record of `port` would be.
bool flash_record_present(const QString &port);
// False (with the reason) when the record cannot be written; the file already there is
// then left as it was.
bool save_flash_record(const FlashRecord &record, QString *why);
void remove_flash_record(const QString &port);

// The image's SHA-256 as hexadecimal.
QString image_sha256(const QByteArray &image);
