// The part of zlib's interface that png/png.cpp deflates with, for the
// page's module, which has no zlib: the deflating is done by the page
// (page.js gives the module its `page.deflate`, pako, a port of zlib's own
// deflate whose streams are zlib's byte for byte), and a CRC-32 is the
// core's (container::zip::crc32). Only what png.cpp asks is here: a stream
// begun, its input taken in pieces, deflated whole at Z_FINISH into the
// room given for it.
#pragma once

#include <cstddef>

using Bytef = unsigned char;
using uInt = unsigned int;
using uLong = unsigned long;

struct z_stream {
    const Bytef* next_in;
    uInt avail_in;
    uLong total_in;
    Bytef* next_out;
    uInt avail_out;
    uLong total_out;
    void* state;   // the input taken so far, and the settings
};

inline constexpr int Z_OK = 0, Z_STREAM_END = 1, Z_STREAM_ERROR = -2, Z_MEM_ERROR = -4, Z_BUF_ERROR = -5;
inline constexpr int Z_NO_FLUSH = 0, Z_FINISH = 4;
inline constexpr int Z_DEFLATED = 8, Z_DEFAULT_STRATEGY = 0;
#define Z_NULL nullptr

int deflateInit2(z_stream* stream, int level, int method, int window_bits, int memory_level, int strategy);
int deflateReset(z_stream* stream);   // for the next stream, the settings kept
int deflate(z_stream* stream, int flush);
int deflateEnd(z_stream* stream);
// zlib's own bounds, for any settings: what deflating `length` bytes gives
// at most.
uLong deflateBound(z_stream* stream, uLong length);
uLong compressBound(uLong length);
// The CRC-32 of `length` bytes from the start (`crc` 0, the value of
// crc32(0, Z_NULL, 0)): the only way png.cpp asks it.
uLong crc32(uLong crc, const Bytef* bytes, uInt length);
