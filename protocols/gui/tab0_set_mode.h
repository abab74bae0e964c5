#pragma once
#include "ui_xieyixz.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class ComRevData;
class MainUi;

// The protocol dialog of tab 0: picks the measurement mode, the trigger period and
// the module address. Picking an entry takes effect at once for the fields, the
// view and the send flag; the mode, period and address in effect change on OK or
// when the dialog closes.
class Tab0setMode : public QDialog, public Ui_xieyiyset {
    Q_OBJECT
public:
    Tab0setMode(MainUi &main, ComRevData &rev);

    int select_mode = 0;         // mode of the picked entry
    double sendcmd_cycle = 0.5;  // trigger period in effect, seconds
    int slave_addr = 1;          // module address in effect
    QString use_mode;            // text of the last confirmed entry
    int key_val = 0;             // 1 only while the dialog closes through OK

    void tab0_dialog_show();
    void line_edit_ctr();
    void set_para();
    void ok_button();
    void cancel_button();

    // Start-up: select the entry with `stored_text` (else the first) and apply it.
    void restore_entry(const QString &stored_text);

    // Shows why OK was refused (set by the application: the port warning dialog).
    std::function<void(const QString &)> on_refused;

protected:
    // Every way of closing (OK, Cancel, close box, Escape) ends here.
    void done(int result) override;

private:
    // Why the fields in use cannot be taken, in the current language; nothing when they can.
    std::optional<QString> refusal() const;

    MainUi &main_;
    ComRevData &rev_;
};
