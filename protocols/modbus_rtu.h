#pragma once
#include "protocols/completion.h"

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

// Write request: addr, function, register, value, CRC. The value is the low 16 bits
// of the whole number in `value_text`; a text holding no whole number gives nothing.
std::optional<QByteArray> modbus_06_cmd(uint8_t addr, uint8_t function_code, uint16_t reg, const QString &value_text);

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
    // A read request is on the line and its reply not yet taken. A reply has no
    // register in it, so one that comes after its time-out would look like the reply
    // to the next request: a missed reply costs one quiet cycle instead.
    bool awaiting_reply = false;

    // A newly loaded model; the index is kept, a position beyond the list starts a new sweep.
    void set_polling_list(const ModbusPollList &list) { polling_list = list; }

    // Tab-1 builder. State 3: the next register with a readable address, or, at the
    // end of the sweep, one idle cycle that sends nothing. When the last read got no
    // reply, this cycle sends nothing either (a late reply is dropped in it). State 6: the write request.
    // No slave address (the field holds no number 0..255) or a write value holding no
    // whole number sends nothing in this cycle and changes nothing.
    ModbusCycle next_request(std::optional<uint8_t> slave_addr);

    // Tab-1 reply check; nothing when the frame is dropped or ignored. A read reply
    // counts only while its request is awaiting it. A confirmed
    // write also returns to state 3 at once, so no second write goes out before the
    // window has closed the dialog.
    // Without a slave address only replies from 0xFF are taken.
    std::optional<ModbusReply> modbus_analysis(const QByteArray &frame, std::optional<uint8_t> slave_addr);

    // Double-click on a cell: true when the write dialog shall open (value column of
    // a writable register); reading then holds (state 0) and the caller switches the
    // send flag off, clears the dialog's status and fills its value field.
    bool modbus_dialog_show(int row, int column);

    // "发送": writing starts with this value text; the caller switches the send flag on.
    void modbus_06_code(const QString &value_text);

    // The write dialog closed (close box, Escape or confirmed write): reading resumes
    // at the current index; the caller switches the send flag on.
    void close_dialog() { modbus_funtion_code = 3; }
};
