// libFuzzer harness for the .wmf player: any input either loads or fails with
// "MetaFichier incorrect"; what loads is drawn at its natural size (up to
// 4 million pixels).
#include "fuzz_metafile.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzing::startGui(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzing::loadAndDraw(data, size, platform::MetafileKind::Windows);
    return 0;
}
