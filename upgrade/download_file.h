#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The image loader: cuts a firmware image into the bootloader's data packets, each
// prepared without its CRC (the engine appends it at every send).
class DownloadFile {
public:
    QList<QByteArray> packet_data;    // packets of the image prepared last
    QList<QByteArray> save_filedata;  // packets of the previous start in this run
    QString image_path;               // the file the image was read from (its name goes into the handshake)

    // Prepares `packet_data` from the image read from `path` and returns the number of
    // packets. An empty image, a packet length the length field cannot carry and an image
    // that needs more than 65535 packets give 0 and an empty list: there is nothing the
    // sensor could be sent.
    int cut(const QByteArray &image, const QString &path, int packet_len, int address);
};
