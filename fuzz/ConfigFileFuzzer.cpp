// "config.json" from bytes, through the store that reads it. Whatever it reads it must be able
// to save, and the saved file must read back the same.

#include "SettingsFileFuzzers.h"

#include "Orvella/Model/ConfigStore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepareSettingsFolder("orvella-config-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::roundTrip<orvella::JsonConfigStore>(data, size);
    return 0;
}
