#pragma once
#include "protocols/completion.h"
#include "protocols/modbus_read_match.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

// Modbus RTU on tab 1: function 3 reads one register at a time in a sweep over the
// model's registers, function 6 writes one register from the write dialog.
// Every frame ends with CRC-16/MODBUS, low byte first.

constexpr uint8_t kModbusRead = 0x03;
constexpr uint8_t kModbusWrite = 0x06;
constexpr uint8_t kModbusAnyAddress = 0xFF;  // replies from it are taken from any slave

// Read request: addr, function, register (big-endian), count 1, CRC.
QByteArray modbus_send_cmd(uint8_t addr, uint8_t function_code, uint16_t reg);

// Read request (function 3) for a block of registers: addr, 03, first, count, CRC.
QByteArray modbus_read_cmd(uint8_t addr, const ModbusBlock &block);

// Write request: addr, function, register, value, CRC. The value is the low 16 bits
// of the whole number in `value_text`; a text holding no whole number gives nothing.
std::optional<QByteArray> modbus_06_cmd(uint8_t addr, uint8_t function_code, uint16_t reg, const QString &value_text);

// Whether a reply from `received` is taken: from the slave address, or from 0xFF
// whatever the slave address (without a slave address only from 0xFF).
bool modbus_address_accepted(uint8_t received, std::optional<uint8_t> slave_addr);

// Completion rule of a tab-1 reply from `slave_addr` (or 0xFF; without a slave address
// only 0xFF): a read reply ends after its byte count, a write echo after 8 bytes, an
// exception after 5, each once its CRC matches.
Completion modbus_reply_completion(const char *data, int size, std::optional<uint8_t> slave_addr);

// A model's register address text read as hexadecimal ("100" is 0x0100; a leading
// "0x" is accepted). Nothing for an empty text, a non-hexadecimal character or a
// value beyond 16 bits: such a register is not polled.
std::optional<uint16_t> modbus_register_address(const QString &text);

// Only these exact type texts mark a register that may be written ("rw" does not).
bool modbus_type_writable(const QString &type);

// One polled register: its row in the register table, address text and type text.
struct ModbusEntry {
    int row = 0;
    QString address;
    QString type;
};
using ModbusPollList = QVector<ModbusEntry>;

// What the tab-1 builder does in one command cycle.
struct ModbusCycle {
    std::optional<QByteArray> bytes;  // nothing: no transmission in this cycle
    bool post_sending = false;        // show "发送中..." in the write dialog
};

struct ModbusCell {
    int row = 0;
    int column = 0;
    QString text;
};

// What an accepted tab-1 reply changes.
struct ModbusReply {
    std::optional<ModbusCell> cell;  // register table cell to set
    bool close_dialog = false;       // the write was echoed: close the write dialog
    bool reset_write_time = false;   // last command time to 0: next request at once
};

// Polling and write state of tab 1. Shared by the window and the link worker, so
// the caller holds the link state lock around every call and every field access.
class ModbusPolling {
public:
    static constexpr int kValueColumn = 2;

    ModbusPollList polling_list;  // replaced as a whole by set_polling_list
    int modbus_index = 0;         // next register of the sweep; the written one in state 6
    int modbus_funtion_code = 3;  // 3 reading, 0 write dialog waiting, 6 writing
    uint16_t send_reg = 0;        // register of the pending write
    QString modbus_data;          // value text taken when "发送" was pressed
    // The reads on the line and which of them a reply answers (a reply names no register:
    // one that comes after its time-out must not show in the next row).
    ModbusReadMatch reads;

    // A newly loaded model; the index is kept, a position beyond the list starts a new
    // sweep. A read on the line was asked for a row of the old list: its reply is dropped.
    void set_polling_list(const ModbusPollList &list)
    {
        polling_list = list;
        reads.missed();
    }

    // Tab-1 builder. State 3: the next register with a readable address, or, at the end
    // of the sweep, one idle cycle that sends nothing. A cycle that fires while a read
    // waits is that read's time-out; the next read is then widened or held until it
    // cannot be taken for the missed one (ModbusReadMatch), for at most the cycles that
    // `timeout_seconds` gives. State 6: the write request. No slave address (the field
    // holds no number 0..255) or a write value holding no whole number sends nothing in
    // this cycle and changes nothing.
    ModbusCycle next_request(std::optional<uint8_t> slave_addr, double timeout_seconds);

    // Tab-1 reply check; nothing when the frame is dropped or ignored. A read reply is
    // taken only as the answer to the read waiting for it; one that answers no read
    // waiting is dropped and counted. A confirmed write also returns to state 3 at once,
    // so no second write goes out before the window has closed the dialog.
    // Without a slave address only replies from 0xFF are taken.
    std::optional<ModbusReply> modbus_analysis(const QByteArray &frame, std::optional<uint8_t> slave_addr);

    // Read replies dropped because they answer no read waiting (late, or unasked).
    int dropped_replies() const { return reads.late_replies() + reads.unmatched_replies(); }

    // Double-click on a cell: true when the write dialog shall open (value column of
    // a writable register); reading then holds (state 0) and the caller switches the
    // send flag off, clears the dialog's status and fills its value field.
    bool modbus_dialog_show(int row, int column);

    // "发送": writing starts with this value text; the caller switches the send flag on.
    void modbus_06_code(const QString &value_text);

    // The write dialog closed (close box, Escape or confirmed write): reading resumes
    // at the current index; the caller switches the send flag on.
    void close_dialog() { modbus_funtion_code = 3; }

private:
    // The registers of the list, over which a read after a miss may be widened.
    QSet<uint16_t> listed_registers() const;

    int held_ = 0;  // cycles the next read has waited for the unanswered ones
};
