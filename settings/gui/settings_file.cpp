/*
 * Carries the window's settings between its controls and the settings file. Saving collects the
 * controls into one list of keys and values and hands it to write_settings in a single call;
 * loading takes an already read StoredSettings and fills the controls from it. Both sides must
 * spell a key alike, odd spellings included, or the value is silently taken as missing. Loading
 * depends on its order: the language is set before apply_language runs, and the protocol entry is
 * restored last, in the list built for that language.
 */
#include "settings/gui/settings_file.h"

#include "app/gui/main_ui.h"
#include "protocols/gui/file_process.h"
#include "protocols/gui/tab0_set_mode.h"
#include "protocols/measurement.h"
#include "ui/gui/notice_line.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"

#include <QFileInfo>

namespace {

// Selecting by text never adds an entry: an unknown text keeps the selection.
void select_text(QComboBox *combo, const std::optional<QString> &text)
{
    if (!text)
        return;
    // findText matches the whole text and its case, and gives -1 when there is no such entry.
    const int index = combo->findText(*text);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// A missing key keeps the field's own starting value: on a first run (no config.ini) an
// empty slave address, time-out or period would leave its tab sending nothing.
void field(QLineEdit *edit, const std::optional<QString> &text)
{
    // Only a missing key is skipped; a key stored with an empty text does clear the field.
    if (text)
        edit->setText(*text);
}

// The notices are passed as functions of the language, not as finished text, since loading calls
// this before it has set language_mode from the file.
void say_reading(const StoredSettings &stored, NoticeLine &notices)
{
    switch (stored.reading()) {
    case StoredSettings::Reading::Whole: return;
    case StoredSettings::Reading::Damaged:
        notices.say(QStringLiteral("config.ini"), [](int language) { return own_text(u8"配置文件有损坏", language); });
        return;
    case StoredSettings::Reading::Unreadable:
        // Copied and captured by value, so the notice does not depend on `stored` staying alive.
        // The constructor sets a failure wherever it sets Unreadable.
        const FileFailure failure = stored.failure().value_or(FileFailure{});
        notices.say(QStringLiteral("config.ini"), [failure](int language) {
            return own_text(u8"配置文件无法读取", language).arg(file_failure_reason(failure, language));
        });
        return;
    }
}

}  // namespace

bool save_setting_inf(const MainUi &main, const Tab0setMode &protocol, const QString &path, FileFailure *failure)
{
    SettingsValues v;
    auto put = [&v](const char *key, const QVariant &value) { v.append({QString::fromLatin1(key), value}); };
    // Booleans reach the file as "true" or "false", the exact words that is_true and not_false
    // compare with.
    put("language_set", main.radioButton_6->isChecked());
    put("Baudrate", main.comboBox_2->currentText());
    put("singlewire", main.checkBox->isChecked());
    // This is the text as displayed, so it depends on the language; step 10 of loading translates
    // it when the language has changed since.
    put("proctol", protocol.comboBox->currentText());
    put("modbus_adr", main.lineEdit->text());
    put("modbus_period", main.lineEdit_2->text());
    // The add-model entry is no model: the one stored before stays.
    const QString model = main.comboBox_3->currentText();
    // Leaving a key out does not erase it: write_settings first copies the old keys and then sets
    // the ones listed here.
    if (model != ui_text(QStringLiteral("添加型号"), main.language_mode))
        put("openfile_name", model);
    put("tab_num", main.tabWidget->currentIndex());
    put("HEX_rxcheckBox", main.checkBox_3->isChecked());
    put("tab3_save_checkBox", main.checkBox_26->isChecked());
    put("HEX_txcheckBox", main.checkBox_4->isChecked());
    put("timming_tx", main.lineEdit_4->text());
    put("verity_checkBox", main.checkBox_25->isChecked());
    put("verity_comboBox", main.comboBox_5->currentText());
    put("tx_edit", main.textEdit_4->toPlainText());
    put("download_addr", main.lineEdit_26->text());
    put("download_pake_len", main.comboBox_6->currentText());
    put("ajust_download_speed", main.horizontalSlider->value());
    put("ajust_speed_sw", main.checkBox_28->isChecked());
    put("continue_download", main.radioButton->isChecked());
    // Loading does not refill this field, it only takes the folder of the stored path. An empty
    // field is therefore left out, or a session without an upgrade file would wipe the path.
    if (!main.lineEdit_24->text().isEmpty())
        put("fileware_path", main.lineEdit_24->text());
    put("rev_cmd_cal", main.lineEdit_27->text());
    const auto failed = write_settings(path, v);
    // `failure` may be null, and is left untouched when the write succeeds.
    if (failed && failure)
        *failure = *failed;
    return !failed;
}

void load_setting_inf(const StoredSettings &stored, MainUi &main, Tab0setMode &protocol, FileProcess &models,
                      const LoadSteps &steps)
{
    say_reading(stored, *main.notice_line);

    // 2. Build variant and the stored tab.
    steps.open_tab(stored.whole("tab_num"));

    // 3. Upgrade fields. The stored file only says where the file dialog starts.
    if (const auto path = stored.text("fileware_path"); path && !path->isEmpty())
        main.fileware_path = QFileInfo(*path).path();
    field(main.lineEdit_26, stored.text("download_addr"));
    field(main.lineEdit_27, stored.text("rev_cmd_cal"));
    select_text(main.comboBox_6, stored.text("download_pake_len"));
    // The slider itself limits a number outside its range to the nearest end; a missing or
    // non-decimal value leaves it where it is.
    if (const auto speed = stored.whole("ajust_download_speed"))
        main.horizontalSlider->setValue(*speed);

    // 4.
    main.checkBox->setChecked(stored.is_true("singlewire"));
    // Without the key this is false, so a first run starts in Chinese with language_mode 0.
    const bool english = stored.is_true("language_set");
    (english ? main.radioButton_6 : main.radioButton_5)->setChecked(true);
    main.language_mode = english ? 1 : 0;
    // A missing key leaves the speed change on. The slider is enabled by hand to match, because no
    // handler is connected yet that could do it.
    const bool speed_change = stored.not_false("ajust_speed_sw");
    main.checkBox_28->setChecked(speed_change);
    main.horizontalSlider->setEnabled(speed_change);
    // A lone radio button cannot be unchecked while it stays auto-exclusive.
    main.radioButton->setAutoExclusive(false);
    main.radioButton->setChecked(stored.not_false("continue_download"));
    main.radioButton->setAutoExclusive(true);

    // 5. The model is loaded in step 8.
    select_text(main.comboBox_2, stored.text("Baudrate"));
    const QString model = stored.text("openfile_name").value_or(QString());

    // 6.
    field(main.lineEdit, stored.text("modbus_adr"));
    field(main.lineEdit_2, stored.text("modbus_period"));

    // 7.
    main.checkBox_3->setChecked(stored.not_false("HEX_rxcheckBox"));
    main.checkBox_26->setChecked(stored.not_false("tab3_save_checkBox"));
    main.checkBox_4->setChecked(stored.not_false("HEX_txcheckBox"));
    main.checkBox_25->setChecked(stored.not_false("verity_checkBox"));
    field(main.lineEdit_4, stored.text("timming_tx"));
    select_text(main.comboBox_5, stored.text("verity_comboBox"));
    // Unlike the line fields, a missing key empties this box. A text of 65537 characters is cut to
    // 65536, or to 65535 if the cut would split a surrogate pair.
    const BoundedText send_text = bounded_send_text(stored.text("tx_edit").value_or(QString()));
    main.textEdit_4->setPlainText(send_text.text);
    if (send_text.cut)
        main.notice_line->say(QStringLiteral("send text"), [](int language) {
            return own_text(u8"发送区文字过长", language).arg(kMaxSendTextChars);
        });

    // 8.
    models.select_stored_model(model);

    // 9.
    steps.apply_language();

    // 10. In the list now built in the language in effect; an entry stored in the
    // other language is the same mode.
    QString entry = stored.text("proctol").value_or(QString());
    // Only an entry absent from the current list is looked up in the other language. Positions
    // count from 1, so position 3 takes text 2 of the list; at position 0, or for an unknown text,
    // the entry is passed on as stored.
    if (protocol.comboBox->findText(entry) < 0)
        if (const auto mode = measurement_mode_for_text(entry, main.language_mode == 0 ? 1 : 0))
            if (const int position = measurement_mode(*mode).position; position > 0)
                entry = measurement_list_texts(main.language_mode).value(position - 1);
    protocol.restore_entry(entry);
}
