#pragma once
#include <QByteArray>
#include <QString>

namespace sim {

// The device side of a pseudo-terminal. The program opens the slave path (or a
// symlink to it) as its serial port; we keep the master. Both sides are raw, so bytes
// pass unchanged. Closing the master removes the slave path from the system.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool open(QString *error);
    void close();
    bool is_open() const { return master_ >= 0; }
    int fd() const { return master_; }
    QString slave_path() const { return slave_path_; }
    // The bit rate the program set on its end; 0 when closed.
    int line_rate() const;

    // Whether some process holds the slave open. Without one, the master reports a
    // hang-up, and bytes written would wait in the line for the next opener.
    bool peer_present() const;

    // Drops bytes queued in either direction, so a later opener starts clean.
    void discard_queued();

    // All bytes waiting now (never blocks); empty when none.
    QByteArray read_available();

    // Writes every byte, waiting for room in the line. False when nothing more could be
    // written for `timeout_ms` (nobody reads) or the line failed; the rest is dropped.
    bool write_all(const QByteArray &bytes, int timeout_ms);

private:
    int master_ = -1;
    QString slave_path_;
};

// A symlink that exists as long as this object wants it to.
class SymlinkGuard {
public:
    SymlinkGuard() = default;
    ~SymlinkGuard() { remove(); }
    SymlinkGuard(const SymlinkGuard &) = delete;
    SymlinkGuard &operator=(const SymlinkGuard &) = delete;

    // Replaces an existing symlink at `link`, but never a regular file or directory.
    bool make(const QString &link, const QString &target, QString *error);
    void remove();
    QString path() const { return link_; }

private:
    QString link_;
};

}  // namespace sim
