// One libFuzzer harness: the entry point named by VELTARO_FUZZ_ENTRY_POINT, built once per entry point.
#include "fuzz_entry_points.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const FuzzEntryPoints::EntryPoint *const entryPoint = [] {
        const auto *found = FuzzEntryPoints::find(QStringLiteral(VELTARO_FUZZ_ENTRY_POINT));
        if (!found) {
            std::fprintf(stderr, "no fuzz entry point named %s\n", VELTARO_FUZZ_ENTRY_POINT);
            std::abort();
        }
        return found;
    }();
    entryPoint->run(QByteArrayView(data, qsizetype(size)));
    return 0;
}
