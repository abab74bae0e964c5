// The file readers (file_readers.h): the first byte picks the file, the rest is its
// content. Any crash, sanitizer report or broken property is a fault.
#include "fuzz/file_readers.h"
#include "terminal/trace.h"

#include <QtGlobal>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silence_trace();
    // sensor-cli keeps its records in the user's data folder: here, in the scratch folder.
    qputenv("XDG_DATA_HOME", scratch_folder().toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    switch (FileKind(in.byte() % uint8_t(FileKind::count))) {
    case FileKind::model: read_model_file(in); break;
    case FileKind::settings: read_settings_file(in); break;
    case FileKind::flash_record: read_flash_record(in); break;
    case FileKind::image: read_image_file(in); break;
    case FileKind::count: break;
    }
    return 0;
}
