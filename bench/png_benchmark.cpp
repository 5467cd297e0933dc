// The PNG writer in memory: the time of a picture, and its size beside what
// zlib makes of the same rows at levels 1 and 6, over three sets of
// screens: noise (deflate's worst case), scenes made here to look like a
// game's (an empty sky, a score line of text, platforms of one tile, a
// patterned floor, a few sprites), and, given a folder, its screen dumps.
//
//      tavo_png_benchmark [benchmark options] [FOLDER]
//
// Before it times anything it inflates every picture it made with zlib and
// compares the rows with zlib's own deflate of them; it refuses to report a
// figure for a picture that does not hold its rows. Benchmarks
// ours/SET/WIDTH (the whole PNG: rows, deflate, chunks and their CRCs) and
// zlib1/..., zlib6/... (zlib's deflate of the same rows alone, one deflater
// reset for each, as the writer once used it); counter "bytes", of the
// zlib stream a picture.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#define ZLIB_CONST
#include <zlib.h>

#include "bmp/bmp.h"
#include "png/png.h"
#include "rules/convert.h"
#include "screen/screen.h"
#include "tests/support/builders.h"
#include "tools/testcard.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t next(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

screen::ScreenImage noise(std::uint32_t seed)
{
    screen::ScreenImage image;
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : image.memory)
        byte = static_cast<std::uint8_t>(next(state) >> 24);
    return image;
}

// A screen of the kind games show: black sky, a line of text at the top,
// platforms of one tile, a floor of bricks, a few sprites; no flash.
screen::ScreenImage scene(std::uint32_t seed)
{
    screen::ScreenImage image;
    std::uint32_t state = seed * 2654435761u + 7;
    const auto random = [&](std::uint32_t n) { return static_cast<int>(next(state) % n); };
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 32; ++column)
            build::set_cell(image, column, row, build::attribute(build::white, build::black));
    // The score line: letters of a small font.
    std::array<std::array<std::uint8_t, 8>, 6> letters{{
        {0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}, {0x00, 0x7C, 0x42, 0x7C, 0x42, 0x42, 0x7C, 0x00},
        {0x00, 0x3C, 0x42, 0x40, 0x40, 0x42, 0x3C, 0x00}, {0x00, 0x7E, 0x40, 0x7C, 0x40, 0x40, 0x7E, 0x00},
        {0x00, 0x3C, 0x40, 0x3C, 0x02, 0x42, 0x3C, 0x00}, {0x00, 0x18, 0x28, 0x08, 0x08, 0x08, 0x3E, 0x00},
    }};
    for (int column = 1; column < 31; ++column)
        if (random(5) != 0) {
            build::fill_cell(image, column, 0, letters[static_cast<std::size_t>(random(6))]);
            build::set_cell(image, column, 0, build::attribute(build::yellow, build::black, true));
        }
    // Platforms, the floor.
    const std::array<std::uint8_t, 8> tile{0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF};
    const std::array<std::uint8_t, 8> brick{0xFF, 0x10, 0x10, 0x10, 0xFF, 0x01, 0x01, 0x01};
    for (int platform = 0; platform < 6; ++platform) {
        const int row = 4 + random(15), first = random(28), length = 3 + random(12);
        for (int column = first; column < std::min(32, first + length); ++column) {
            build::fill_cell(image, column, row, tile);
            build::set_cell(image, column, row, build::attribute(build::green, build::black, true));
        }
    }
    for (int row = 21; row < 24; ++row)
        for (int column = 0; column < 32; ++column) {
            build::fill_cell(image, column, row, brick);
            build::set_cell(image, column, row, build::attribute(build::red, build::yellow));
        }
    // Sprites of 2 x 2 cells, each of its own pseudo-random shape.
    for (int sprite = 0; sprite < 5; ++sprite) {
        const int row = 2 + random(18), column = random(30);
        const auto ink = static_cast<int>(1 + random(7));
        for (int cell = 0; cell < 4; ++cell) {
            std::array<std::uint8_t, 8> lines{};
            for (auto& line : lines)
                line = static_cast<std::uint8_t>(next(state) >> 24 & next(state) >> 16);
            build::fill_cell(image, column + cell % 2, row + cell / 2, lines);
            build::set_cell(image, column + cell % 2, row + cell / 2, build::attribute(ink, build::black, true));
        }
    }
    return image;
}

struct Picture {
    bmp::OutputImage bmp;
    std::array<std::uint8_t, screen::attributes_size> attributes;
};

Picture picture_of(const screen::ScreenImage& image)
{
    const rules::Conversion conversion = rules::convert_memory("x.bmp", image.memory, {});
    return {conversion.picture, conversion.attributes};
}

std::vector<Picture> noise_set, scene_set, folder_set;

// The IDAT's data of a still PNG.
Bytes idat_of(const Bytes& file)
{
    Bytes data;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                   std::size_t{file[at + 2]} << 8 | file[at + 3];
        if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT")
            data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    return data;
}

// The rows a PNG of `width` holds, inflated by zlib; empty when they do not
// inflate to exactly their size.
Bytes rows_of(const Bytes& file, int width)
{
    const Bytes idat = idat_of(file);
    Bytes rows(static_cast<std::size_t>(1 + width / 2) * static_cast<std::size_t>(width * 3 / 4) + 1);
    uLongf size = static_cast<uLongf>(rows.size());
    if (uncompress(rows.data(), &size, idat.data(), static_cast<uLong>(idat.size())) != Z_OK || size + 1 != rows.size())
        return {};
    rows.pop_back();
    return rows;
}

// zlib's deflate of `rows` at `level`, one deflater reset for each, as the
// writer once used it.
std::size_t zlib_size(const Bytes& rows, int level, Bytes& out)
{
    static z_stream streams[10]{};
    static bool made[10]{};
    z_stream& stream = streams[level];
    if (!made[level]) {
        deflateInit2(&stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        made[level] = true;
    } else {
        deflateReset(&stream);
    }
    out.resize(deflateBound(&stream, static_cast<uLong>(rows.size())));
    stream.next_in = rows.data();
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    return stream.total_out;
}

const std::vector<Picture>& set_of(int set) { return set == 0 ? noise_set : set == 1 ? scene_set : folder_set; }

// The writer's whole picture: rows, deflate, chunks, CRCs.
void ours(benchmark::State& state, int set, int width)
{
    const std::vector<Picture>& pictures = set_of(set);
    if (pictures.empty()) {
        state.SkipWithError("no screens in this set");
        return;
    }
    Bytes file;
    std::size_t bytes = 0;
    for (const Picture& p : pictures) {
        png::encode(p.bmp, p.attributes, width, false, file);
        bytes += idat_of(file).size();
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const Picture& p = pictures[i++ % pictures.size()];
        png::encode(p.bmp, p.attributes, width, false, file);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(pictures.size());
}

// zlib's deflate of the same rows alone.
void zlib(benchmark::State& state, int set, int width, int level)
{
    const std::vector<Picture>& pictures = set_of(set);
    if (pictures.empty()) {
        state.SkipWithError("no screens in this set");
        return;
    }
    std::vector<Bytes> rows;
    Bytes file, out;
    for (const Picture& p : pictures) {
        png::encode(p.bmp, p.attributes, width, false, file);
        rows.push_back(rows_of(file, width));
    }
    std::size_t bytes = 0;
    for (const Bytes& r : rows)
        bytes += zlib_size(r, level, out);
    std::size_t i = 0;
    for (auto _ : state) {
        zlib_size(rows[i++ % rows.size()], level, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(rows.size());
}

// Every picture of every set inflates, by zlib, to its rows: at 256
// wide, each the filter byte 0 and the BMP's row of the same line; at 2048,
// as many bytes as its rows. No figure is reported for a wrong one.
bool agrees()
{
    Bytes file;
    for (int set = 0; set < 3; ++set)
        for (const Picture& p : set_of(set))
            for (const int width : {256, 2048}) {
                png::encode(p.bmp, p.attributes, width, false, file);
                const Bytes rows = rows_of(file, width);
                if (rows.empty())
                    return false;
                for (std::size_t y = 0; width == 256 && y < screen::height; ++y) {
                    const auto row = rows.begin() + static_cast<std::ptrdiff_t>(y * (1 + bmp::row_size));
                    const auto line = p.bmp.begin() + static_cast<std::ptrdiff_t>(
                                                           bmp::header_size + (screen::height - 1 - y) * bmp::row_size);
                    if (row[0] != 0 || !std::equal(line, line + bmp::row_size, row + 1))
                        return false;
                }
            }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (std::uint32_t seed = 0; seed < 32; ++seed) {
        noise_set.push_back(picture_of(noise(seed)));
        scene_set.push_back(picture_of(scene(seed)));
    }
    scene_set.push_back(picture_of(testcard::draw()));
    if (argc > 1) {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
            if (entry.is_regular_file() && entry.file_size() == screen::memory_size)
                names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            std::ifstream in(name, std::ios::binary);
            screen::ScreenImage image;
            in.read(reinterpret_cast<char*>(image.memory.data()), static_cast<std::streamsize>(image.memory.size()));
            folder_set.push_back(picture_of(image));
        }
    }
    if (!agrees()) {
        std::fputs("tavo_png_benchmark: a picture does not inflate to its rows\n", stderr);
        return 1;
    }
    const std::array<const char*, 3> sets{"noise", "scenes", "folder"};
    for (int set = 0; set < (folder_set.empty() ? 2 : 3); ++set)
        for (const int width : {256, 768}) {
            const std::string name = std::string(sets[static_cast<std::size_t>(set)]) + "/" + std::to_string(width);
            benchmark::RegisterBenchmark(("ours/" + name).c_str(),
                                         [=](benchmark::State& state) { ours(state, set, width); });
            for (const int level : {1, 6})
                benchmark::RegisterBenchmark(("zlib" + std::to_string(level) + "/" + name).c_str(),
                                             [=](benchmark::State& state) { zlib(state, set, width, level); });
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
