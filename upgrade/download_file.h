#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The image loader: cuts a firmware file into the bootloader's data packets, each
// prepared without its CRC (the engine appends it at every send).
class DownloadFile {
public:
    QList<QByteArray> packet_data;    // packets of the image prepared last
    QList<QByteArray> save_filedata;  // packets of the previous start in this run
    QString image_path;               // the file `packet_data` was cut from

    // Prepares `packet_data` from the file and returns the number of packets. A file
    // that cannot be read, an empty file and one that needs more than 65535 packets
    // give 0 and an empty list: there is nothing the sensor could be sent.
    int openfile(const QString &path, int packet_len, int address);
};
