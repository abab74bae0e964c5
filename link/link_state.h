#pragma once
#include "protocols/frequency.h"
#include "protocols/modbus_rtu.h"
#include "protocols/switch_output.h"
#include "upgrade/download_file.h"
#include "upgrade/updata_pro.h"
#include "wave/wave_darw.h"

// Feature state that the window's handlers and the link worker both change, under the
// link state lock (ComRevData::with_state). A tab with state of its own adds it here.
struct LinkState {
    ModbusPolling modbus;             // tab 1: register sweep and write
    int modbus_opening = 0;           // tab 1: the port opening the sweep's last request went out on
    SwitchOutput switch_output;       // tab 2: threshold and polarity
    FrequencySelection frequency;     // tab 2: transducer frequency
    UpdataPro Download_Thread;        // tab 4: the bootloader engine
    DownloadFile dlfile_app;          // tab 4: the prepared packets of the image
    double start_program_time = 0.0;  // tab 4: the last click of the start/stop button
    double finsh_program_time = 0.0;  // tab 4: the end of the last programming run
    WaveDarw wave;                    // tab 5: request alternation and view mode
};
