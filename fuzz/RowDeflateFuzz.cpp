// Feeds arbitrary bytes to RowDeflate as rows of a length the input chooses, and inflates the
// stream with zlib: it must be a valid stream, checked to its Adler-32, and give back the rows
// exactly. Any bytes at all are rows RowDeflate must take, not only a plot's.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "picture/RowDeflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes choose the row length, up to beyond deflate's reach of 32 KiB.
    const std::size_t rowLength = 1 + ((std::size_t{data[0]} << 8 | data[1]) % 40000);
    const std::uint8_t* const rows = data + 2;
    const std::size_t rowCount = (size - 2) / rowLength;
    const std::size_t length = rowCount * rowLength;
    const std::vector<unsigned char> stream =
        varneska::RowDeflate::Stream(rows, rowLength, rowCount);
    std::vector<unsigned char> inflated(length + 1);
    uLongf inflatedSize = inflated.size();
    const int result = uncompress(inflated.data(), &inflatedSize, stream.data(), stream.size());
    if (result != Z_OK || inflatedSize != length ||
        !std::equal(rows, rows + length, inflated.begin())) {
        std::fprintf(stderr, "rows of %zu bytes, %zu of them: inflated to %lu bytes (%d)\n",
                     rowLength, rowCount, inflatedSize, result);
        std::abort();
    }
    return 0;
}
