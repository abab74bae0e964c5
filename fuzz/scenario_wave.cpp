// The waveform tab as the link drives it: information and waveform requests, every frame
// decoded, and what the window and the CSV export make of the records.
#include "fuzz/scenarios.h"
#include "protocols/framed_packet.h"
#include "wave/wave_csv.h"
#include "wave/wave_evaluation.h"
#include "wave/wave_view.h"

namespace {

// Anything but 0 and 1 selects the third view, so callers keep the value within 0 to 2.
void view(WaveDarw &wave, int which)
{
    switch (which) {
    case 0: wave_mode_0(wave); break;
    case 1: wave_mode_1(wave); break;
    default: wave_mode_2(wave); break;
    }
}

}  // namespace

WaveScenario::WaveScenario(const WaveSetup &setup) : setup_(setup) { view(wave_, setup.view); }

QByteArray WaveScenario::cycle(double)
{
    // There is no empty case here: a request must come out in every cycle, in whatever view or
    // page the earlier actions left the tab.
    const QByteArray request = wave_.wave_cmd_send();
    FUZZ_CHECK(is_strict_packet(request));
    return request;
}

void WaveScenario::frame(const QByteArray &frame)
{
    const WaveVerifyResult result = wave_.wave_verify(frame, frame.size());
    // A frame that was not accepted must leave no partial result behind; samples, record and
    // information all have to be absent.
    FUZZ_CHECK(result.sta == 1 || (!result.samples && !result.cal_val && !result.wave_info));
    WaveCapture capture;
    if (result.wave_info) {
        FUZZ_CHECK(result.wave_info->size() == wave_info_entry::record_size);
        // The texts are made along both routes, from the decoded identity and straight from the
        // record. Once the record has decoded, the direct route has to succeed as well.
        capture.identity = wave_identity(*result.wave_info);
        FUZZ_CHECK(capture.identity.has_value());
        (void)wave_identity_texts(*capture.identity, setup_.language);
        FUZZ_CHECK(wave_identity_texts(*result.wave_info, setup_.language).has_value());
    }
    if (result.cal_val) {
        const QVector<double> &record = *result.cal_val;
        FUZZ_CHECK(record.size() == wave_entry::record_size && result.samples);
        // Each sample needs an x and a y, and their number must agree with the count in the
        // record, which is stored as a double and therefore cast before comparing.
        FUZZ_CHECK(result.samples->x.size() == result.samples->y.size());
        FUZZ_CHECK(result.samples->y.size() == int(record[wave_entry::sample_count]));
        for (const double y : result.samples->y)
            FUZZ_CHECK(y >= 0 && y <= 255);
        // The product type comes from the state of wave_, not from this record, so the evaluation
        // depends on what the tab holds when the frame arrives.
        capture.evaluation = wave_evaluation(record, wave_.product_typeh, wave_.product_typel);
        FUZZ_CHECK(capture.evaluation.has_value());
        if (capture.evaluation->position_percent)
            FUZZ_CHECK(*capture.evaluation->position_percent >= 0
                       && *capture.evaluation->position_percent <= kWavePositionMax);
        (void)wave_echo_texts(*capture.evaluation, setup_.language);
        FUZZ_CHECK(wave_echo_texts(record, wave_.product_typeh, wave_.product_typel, setup_.language).has_value());
        capture.samples = result.samples->y;
    }
    // A frame that gave neither an identity nor an evaluation has nothing to export. The view name
    // is fixed text here and does not follow the view in use.
    if (capture.identity || capture.evaluation) {
        capture.view = QStringLiteral("auto");
        FUZZ_CHECK(wave_csv(capture).endsWith(QLatin1Char('\n')));
    }
}

void WaveScenario::action(uint8_t which, FuzzInput &args)
{
    // Remainders 0 to 2 choose a view directly, while 3 and 4 turn pages.
    switch (which % 5) {
    case 3: wave_backward(wave_, args.byte() & 1); break;
    case 4: wave_forward(wave_, args.byte() & 1, args.byte() % 100); break;
    default: view(wave_, which % 5); break;
    }
    // Paging back repeatedly must stop at zero instead of running into negative modes.
    FUZZ_CHECK(wave_.wave_mode >= 0);
}
