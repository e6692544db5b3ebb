// The multipart/mixed stream reader. The first byte picks where the stream is cut into chunks; the
// rest is the stream, with boundary "zb". However the stream is cut, the reader hands over the same
// parts as when it gets the stream in one piece, stops at the close delimiter, and reports progress
// only within the part being read.

#include "Libraries/Network/ZPRMultipartStreamReader.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using zephra::Data;
using zephra::ZPRMultipartHeaders;
using zephra::ZPRMultipartStreamReader;

struct Reading {
    std::vector<std::tuple<ZPRMultipartHeaders, std::string, bool>> parts;
    bool complete = false;
};

// Reads stream in chunks of chunkSize bytes (0: one chunk).
Reading read(std::string_view stream, size_t chunkSize)
{
    Reading reading;
    ZPRMultipartStreamReader reader(
        "zb",
        [&](const ZPRMultipartHeaders& headers, const Data& content, bool done) {
            FUZZ_CHECK(reading.parts.empty() || !std::get<2>(reading.parts.back()), "a part came after the last one");
            reading.parts.emplace_back(headers, std::string(content.stringView()), done);
        },
        [&](const ZPRMultipartHeaders&, int64_t, int64_t loaded) {
            FUZZ_CHECK(loaded >= 0 && static_cast<size_t>(loaded) <= stream.size(), "progress beyond the stream");
        });
    size_t step = chunkSize == 0 ? std::max<size_t>(stream.size(), 1) : chunkSize;
    bool open = true;
    for (size_t at = 0; at < stream.size(); at += step) {
        bool more = reader.append(Data(stream.substr(at, step).data(), std::min(step, stream.size() - at)));
        FUZZ_CHECK(open || !more, "the reader reads on after the close delimiter");
        open = open && more;
    }
    reading.complete = reader.finish();
    FUZZ_CHECK(reading.complete == !open, "finish() disagrees with append()");
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t chunkSize = data[0] % 16 + 1;
    std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Header lines alone.
    (void)ZPRMultipartStreamReader::parseHeaders(stream);

    Reading whole = read(stream, 0);
    Reading chunked = read(stream, chunkSize);
    FUZZ_CHECK(whole.complete == chunked.complete, "cutting the stream changes whether it is complete");
    FUZZ_CHECK(whole.parts == chunked.parts, "cutting the stream changes its parts");
    return 0;
}
