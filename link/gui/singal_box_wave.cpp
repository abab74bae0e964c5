// Display slots of the waveform tab: the sensor's evaluation of the echo and its identity.
#include "link/gui/singal_box.h"

#include "app/gui/main_ui.h"
#include "wave/gui/wave_plot.h"
#include "wave/wave_view.h"

void SingalBox::wave_data(const QVector<double> &record)
{
    const auto texts = wave_echo_texts(record, product_typeh, product_typel, main_.language_mode);
    if (!texts)
        return;  // shorter than stated
    main_.lineEdit_28->setText(texts->flight_time);
    main_.lineEdit_29->setText(texts->distance);
    main_.lineEdit_30->setText(texts->gain);
    main_.lineEdit_31->setText(texts->signal_quality);
    // A sensor that reports neither a blind zone nor a side lobe leaves the field empty,
    // not the value of the sensor before it.
    main_.lineEdit_32->setText(texts->blind_or_side_lobe.value_or(QString()));
    main_.lineEdit_33->setText(texts->noise_floor);
    main_.lineEdit_34->setText(texts->echo_count);
    main_.label_41->setText(texts->start_time);
    if (texts->div)
        main_.label_42->setText(*texts->div);
    if (texts->position)
        main_.horizontalSlider_2->setValue(*texts->position);
    main_.fig->keep_echo_record(record);
}

void SingalBox::wave_info(const QVariantList &record)
{
    const auto texts = wave_identity_texts(record, main_.language_mode);
    if (!texts)
        return;
    product_typeh = texts->family;
    product_typel = texts->subtype;
    if (texts->blind_caption)
        main_.label_34->setText(*texts->blind_caption);
    main_.label_38->setText(texts->model);
    main_.label_39->setText(texts->hardware);
    main_.label_40->setText(texts->firmware);
    main_.lineEdit_35->setText(texts->temperature);
    main_.fig->keep_identity(*wave_identity(record));
}
