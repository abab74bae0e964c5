#pragma once
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch.h"

#include <QString>

// The readers of the files the programs take from the user's disk: model files, the
// settings file, sensor-cli's flash records and firmware images. Each writes the fuzzer's
// bytes as the file and reads it as the program does; where the program writes such files
// too and the input asks for it (a flag byte after the kind), it writes what it read and
// reads it again: what is saved is what comes back.
enum class FileKind : uint8_t { model, settings, flash_record, image, count };

void read_model_file(FuzzInput &in);
void read_settings_file(FuzzInput &in);
void read_flash_record(FuzzInput &in);
void read_image_file(FuzzInput &in);

// The ports a flash record may be kept for.
QString record_port(uint8_t which);
