#pragma once
#include <QObject>
#include <QString>

class ComRevData;
class MainUi;
class SingalBoxSignals;
class UartCom;

// Handlers of the upgrade tab: choosing the image, starting and stopping a download or a
// version query, the speed-change box, and the displays of the engine's statuses and the
// programming time. The engine's rules live in upgrade/upgrade_jobs; these read the tab,
// arm the engine under the link state lock and show what came of it.
class UpgradeControls : public QObject {
    Q_OBJECT
public:
    UpgradeControls(MainUi &main, UartCom &uart, ComRevData &rev, SingalBoxSignals &bridge);

    void getfile();              // pushButton_29
    void program_update();       // pushButton_28: download / stop
    void ver_check_button();     // pushButton_30: query / stop
    void set_baud_rate_onoff();  // checkBox_28

    // Slot of the bridge's status signal: status label, button captions, version label.
    void process_status(int sta, int sta2);
    // Slot of the bridge's programming time signal.
    void program_time(double seconds);

    // Tab 4 selected: a download still shown as running goes on.
    void tab_selected();
    // After the top bar acted or the port list was refreshed: a port that closed on this
    // tab since the last look stops a transfer or query.
    void port_state_changed();

private:
    void paogram_start_time();
    void button_clicked_process();
    void stop_button();
    bool download_running() const;
    int speed_slider() const;
    void refuse(const QString &why);

    MainUi &main_;
    UartCom &uart_;
    ComRevData &rev_;
    SingalBoxSignals &bridge_;
    bool port_seen_open_ = false;  // the port's state at the last look
};
