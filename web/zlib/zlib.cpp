#include "zlib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "container/zip.h"

// The page's deflater: `length` bytes at `input`, deflated as zlib
// deflates them with these settings, into at most `room` bytes at
// `output`; how many it wrote, or -1 when they did not fit or it failed.
extern "C" __attribute__((import_module("page"), import_name("deflate"))) int page_deflate(
    int level, int window_bits, int memory_level, int strategy, const Bytef* input, std::size_t length, Bytef* output, std::size_t room);

namespace {

struct Taken {
    int level, window_bits, memory_level, strategy;
    Bytef* bytes;
    std::size_t length, room;
};

}  // namespace

int deflateInit2(z_stream* stream, int level, int method, int window_bits, int memory_level, int strategy)
{
    if (method != Z_DEFLATED)
        return Z_STREAM_ERROR;
    auto* taken = static_cast<Taken*>(std::malloc(sizeof(Taken)));
    if (taken == nullptr)
        return Z_MEM_ERROR;
    *taken = {level, window_bits, memory_level, strategy, nullptr, 0, 0};
    stream->state = taken;
    stream->total_in = stream->total_out = 0;
    return Z_OK;
}

int deflateReset(z_stream* stream)
{
    auto* taken = static_cast<Taken*>(stream->state);
    if (taken == nullptr)
        return Z_STREAM_ERROR;
    taken->length = 0;
    stream->total_in = stream->total_out = 0;
    return Z_OK;
}

int deflate(z_stream* stream, int flush)
{
    auto* taken = static_cast<Taken*>(stream->state);
    if (taken == nullptr)
        return Z_STREAM_ERROR;
    // The input, kept until the end.
    if (taken->length + stream->avail_in > taken->room) {
        const std::size_t room = 2 * (taken->length + stream->avail_in);
        auto* bytes = static_cast<Bytef*>(std::realloc(taken->bytes, room));
        if (bytes == nullptr)
            return Z_MEM_ERROR;
        taken->bytes = bytes;
        taken->room = room;
    }
    if (stream->avail_in > 0)
        std::memcpy(taken->bytes + taken->length, stream->next_in, stream->avail_in);
    taken->length += stream->avail_in;
    stream->total_in += stream->avail_in;
    stream->next_in += stream->avail_in;
    stream->avail_in = 0;
    if (flush != Z_FINISH)
        return Z_OK;
    // All of it deflated at once, into the room given.
    const int made = page_deflate(taken->level, taken->window_bits, taken->memory_level, taken->strategy, taken->bytes,
                                  taken->length, stream->next_out, stream->avail_out);
    if (made < 0)
        return Z_BUF_ERROR;
    stream->next_out += made;
    stream->avail_out -= static_cast<uInt>(made);
    stream->total_out += static_cast<uLong>(made);
    return Z_STREAM_END;
}

int deflateEnd(z_stream* stream)
{
    auto* taken = static_cast<Taken*>(stream->state);
    if (taken != nullptr) {
        std::free(taken->bytes);
        std::free(taken);
    }
    stream->state = nullptr;
    return Z_OK;
}

uLong deflateBound(z_stream*, uLong length)
{
    return length + ((length + 7) >> 3) + ((length + 63) >> 6) + 5 + 6;   // the stored blocks' worst, and the zlib wrapper
}

uLong compressBound(uLong length)
{
    return length + (length >> 12) + (length >> 14) + (length >> 25) + 13;
}

uLong crc32(uLong crc, const Bytef* bytes, uInt length)
{
    if (bytes == nullptr)
        return 0;
    if (crc != 0)
        __builtin_trap();   // a CRC carried on: png.cpp asks none
    return container::zip::crc32({bytes, length});
}
