// Feeds arbitrary bytes to the argument splitter with field limits taken from the first byte, and
// checks the promises callers rely on: no more fields than allowed, none for empty input, and no
// field longer than its input.

#include "model/argumentfields.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int maxFields = int(data[0] % 20) - 2; // -2 .. 17, so the no-field limits are tried too
    const char *text = reinterpret_cast<const char *>(data + 1);
    const size_t len = size - 1;
    const std::vector<std::string> fields = splitArgumentFields(text, len, maxFields);
    if (maxFields < 1 || len == 0) {
        if (!fields.empty())
            std::abort();
        return 0;
    }
    if (fields.size() > size_t(maxFields) || fields.empty())
        std::abort();
    size_t total = 0;
    for (const std::string &f : fields)
        total += f.size();
    if (total > len)
        std::abort();
    return 0;
}
