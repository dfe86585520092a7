// libFuzzer target for the saved record's reader: any text either is refused or reads as a record whose written
// form reads back as the same record and is written again byte for byte (parse(write(parse(x))) == parse(x)).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/log.h"
#include "shell/data_save_module.h"

namespace {

bool sameRecord(const DataSaveModule& a, const DataSaveModule& b) {
    return a.score == b.score && a.bestScore == b.bestScore && a.winCount == b.winCount && a.levelMax == b.levelMax &&
           a.totalCoins == b.totalCoins && a.bombCount == b.bombCount && a.TimeCount == b.TimeCount &&
           a.ScessorsCount == b.ScessorsCount && a.StarCount == b.StarCount && a.noAds == b.noAds &&
           a.soundVolume == b.soundVolume && a.musicVolume == b.musicVolume;
}

[[noreturn]] void fail(const char* what, const std::string& written) {
    std::fprintf(stderr, "saved record round trip: %s\nwritten: %s\n", what, written.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto first = DataSaveModule::fromJson(text);
    tu::drainLog();  // the reader's warnings; kept from piling up over millions of inputs
    if (!first) return 0;
    const std::string written = first->toJson();
    std::string why;
    auto second = DataSaveModule::fromJson(written, &why);
    tu::drainLog();
    if (!second) fail(("the written record does not read back: " + why).c_str(), written);
    if (!sameRecord(*first, *second)) fail("the record read back differs", written);
    if (second->toJson() != written) fail("writing the read-back record gives other text", written);
    return 0;
}
