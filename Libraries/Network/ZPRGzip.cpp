/*
 * Compresses a request body into gzip form using a zlib that is found at run time with dlopen, not
 * linked in. zlibLibrary loads the library once and caches its four entry points. ZPRGzipData
 * hands the whole body to deflate in one Z_FINISH pass and grows its output buffer in 16 KiB steps
 * until the stream ends. Every failure becomes an error with the same description prefix.
 */
#include "Libraries/Network/ZPRGzip.h"

#include <dlfcn.h>
#include <limits>
#include <string>
#include <vector>
#include <zlib.h>

namespace zephra {

namespace {

struct ZlibLibrary {
    decltype(&::deflateInit2_) initialize;
    decltype(&::deflate) compress;
    decltype(&::deflateEnd) end;
    decltype(&::zlibVersion) version;
};

const ZlibLibrary* zlibLibrary()
{
    // A function-local static is set up once, even with several threads calling. A failed load is
    // cached as nullptr too, so it is never tried again.
    static const ZlibLibrary* s_library = []() -> const ZlibLibrary* {
        // Never closed: used until the process ends.
        void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static ZlibLibrary s_functions;
        s_functions.initialize = reinterpret_cast<decltype(&::deflateInit2_)>(dlsym(library, "deflateInit2_"));
        s_functions.compress = reinterpret_cast<decltype(&::deflate)>(dlsym(library, "deflate"));
        s_functions.end = reinterpret_cast<decltype(&::deflateEnd)>(dlsym(library, "deflateEnd"));
        s_functions.version = reinterpret_cast<decltype(&::zlibVersion)>(dlsym(library, "zlibVersion"));
        // A library that lacks any of the four symbols counts as not loaded.
        bool complete = s_functions.initialize && s_functions.compress && s_functions.end && s_functions.version;
        return complete ? &s_functions : nullptr;
    }();
    return s_library;
}

Error gzipError(std::string what)
{
    return Error::withDescription("ZPRErrorDomain", 0, "Could not gzip the request body: " + what);
}

} // namespace

Result<Data> ZPRGzipData(const Data& body)
{
    if (body.isEmpty() || (body.size() >= 2 && body.bytes()[0] == 0x1F && body.bytes()[1] == 0x8B))
        return body;
    const ZlibLibrary* zlib = zlibLibrary();
    if (!zlib)
        return gzipError("zlib could not be loaded");
    z_stream stream {};
    stream.next_in = const_cast<Bytef*>(body.bytes());
    // zlib counts input in uInt, so a larger body is refused rather than silently cut short.
    if (body.size() > std::numeric_limits<uInt>::max())
        return gzipError("the body is too large");
    stream.avail_in = static_cast<uInt>(body.size());
    constexpr int kGzipWindowBits = 31;
    constexpr int kMemoryLevel = 8;
    // deflateInit2_ is the function behind zlib's deflateInit2 macro; the version and struct size
    // let zlib check the caller's z_stream layout. Window bits 31 is 15 plus 16, which selects the
    // gzip wrapper.
    if (zlib->initialize(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY, zlib->version(), sizeof(z_stream)) != Z_OK)
        return gzipError("the compressor could not be set up");
    constexpr size_t kChunk = 16384;
    std::vector<uint8_t> output;
    int status = Z_OK;
    // deflate returns Z_OK while it still needs output room. For example, a body that compresses
    // to 20000 bytes fills 16384 bytes, grows the buffer to 32768, then writes 3616 more and
    // returns Z_STREAM_END. Any other status also ends the loop.
    while (status == Z_OK) {
        if (stream.total_out >= output.size())
            output.resize(output.size() + kChunk);
        stream.next_out = output.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        status = zlib->compress(&stream, Z_FINISH);
    }
    // Drops the unused tail of the last chunk.
    output.resize(stream.total_out);
    // Frees zlib's state on both the success and the failure path.
    zlib->end(&stream);
    if (status != Z_STREAM_END)
        return gzipError("deflate failed with status " + std::to_string(status));
    return Data(std::move(output));
}

} // namespace zephra
