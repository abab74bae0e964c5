// Feeds arbitrary frames to every reply check and text reader of the core, checksums as
// they come: this target tries the checks themselves (fuzz_replies gets past them). The
// first byte picks the parser and its state; the rest is the frame. Any crash, hang or
// sanitizer report is a fault: a frame from the line must never do more than be dropped.
#include "protocols/escaped_text.h"
#include "protocols/framed_packet.h"
#include "protocols/frequency.h"
#include "protocols/measurement.h"
#include "protocols/modbus_rtu.h"
#include "protocols/number_text.h"
#include "protocols/reply_framing.h"
#include "protocols/switch_output.h"
#include "terminal/gb18030.h"
#include "terminal/hex_pairs.h"
#include "terminal/log_format.h"
#include "terminal/trace.h"
#include "upgrade/download_file.h"
#include "upgrade/updata_pro.h"
#include "upgrade/upgrade_jobs.h"
#include "upgrade/upgrade_texts.h"
#include "wave/wave_darw.h"
#include "wave/wave_view.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silence_trace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray frame(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const uint8_t addr = size > 1 ? data[1] : 1;

    switch (selector % 10) {
    case 0:
        for (int mode = 0; mode <= 6; ++mode)
            (void)tab0_reply_check(mode, frame, addr);
        break;
    case 1: {
        ModbusPolling polling;
        polling.set_polling_list(
            {{0, QStringLiteral("100"), QStringLiteral("只读")}, {1, QStringLiteral("200"), QStringLiteral("读写")}});
        polling.modbus_index = (selector >> 3) % 4;
        polling.modbus_funtion_code = (selector & 0x40) ? 6 : 3;
        if (selector & 0x80)
            (void)polling.next_request(addr, 0.5);  // a read waits for the frame
        (void)polling.modbus_analysis(frame, addr);
        (void)polling.next_request(addr, 0.5);
        break;
    }
    case 2: {
        (void)find_packet(frame);
        (void)is_strict_packet(frame);
        // Where frames end, under each tab's completion rule, from any settled offset.
        const CompletionRule rule{ReplyForm((selector >> 4) % 8), addr};
        for (const FrameEnd end : {FrameEnd::Open, FrameEnd::Full, FrameEnd::Silent})
            (void)cut_frame(rule, frame, selector >> 7, end);
        break;
    }
    case 3: {
        FrequencySelection selection;
        selection.cmd_frequency(1 + (selector >> 3) % 4, 0);
        (void)selection.frequency_step(addr, 0);
        (void)selection.fre_cmd_rx(frame);
        (void)fre_display(selection.values(), selector & 1);
        break;
    }
    case 4: {
        SwitchOutput output;
        output.threshold_flag = selector & 0x10 ? 1 : 0;
        output.kg_polarity_flag = selector & 0x20 ? 1 : 0;
        (void)output.kg_threshold_rx(frame);
        break;
    }
    case 5: {
        const QString text = QString::fromUtf8(frame);
        (void)hex_pairs(text);
        (void)get_same_stop(frame, text, selector & 0x10, true);
        break;
    }
    case 6:
        (void)gb18030_decode(frame);
        (void)hex_text(frame);
        break;
    case 7: {
        // The bootloader engine in each stage, with a prepared three-packet image.
        UpdataPro engine;
        engine.pack_type = (selector >> 4) % 3 == 2 ? 5 : (selector >> 4) % 3;
        engine.all_pack_num = 3;
        engine.send_signal_cnt = (selector >> 6) % 3;
        // The stage's request goes out first, so that a reply can answer it.
        DownloadFile loader;
        loader.cut(QByteArray(3 * 128, '\x5a'), QStringLiteral("fw.bin"), 128, 1);
        (void)engine.callback(loader.packet_data, loader.image_path, 0);
        const DataProcessResult result = engine.data_process(frame, frame.size());
        (void)after_reply(engine, result);
        (void)after_transmission(engine, engine.time_out_process());
        (void)download_status_line(engine.downloadTip_sta, engine.error_sta, selector & 1);
        (void)version_label_text(5, engine.sw_ver, selector & 1);
        break;
    }
    case 8: {
        // Waveform and information replies, and every text made from their records.
        WaveDarw wave;
        wave.product_typeh = (selector >> 4) % 8;
        wave.product_typel = 1 + ((selector >> 7) & 1);
        const WaveVerifyResult result = wave.wave_verify(frame, frame.size());
        if (result.cal_val)
            (void)wave_echo_texts(*result.cal_val, wave.product_typeh, wave.product_typel, selector & 1);
        if (result.wave_info)
            (void)wave_identity_texts(*result.wave_info, selector & 1);
        (void)escaped_text(frame);
        break;
    }
    default: {
        const QString text = QString::fromLatin1(frame);
        (void)whole_number(text);
        (void)modbus_06_cmd(addr, 6, 0x200, text);
        (void)modbus_register_address(text);
        break;
    }
    }
    return 0;
}
