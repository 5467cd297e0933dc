#include "cli/screens_outputs.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "png/png.h"
#include "rules/convert.h"

namespace cli::screens {

// The name of a file's output: beside it, or in the folder of -d, the file's
// whole name, the screen's number when there are several, the ending.
const std::string& output_name(Run& run, std::string_view file, std::size_t number, std::size_t screens, std::string_view ending)
{
    std::string& name = run.output;
    name.clear();
    if (run.options.folder != nullptr) {
#ifdef _WIN32
        constexpr std::string_view separators = "\\/";
        std::size_t folder_end = file.find_last_of(separators);
        if (folder_end == std::string_view::npos && file.size() >= 2 && file[1] == ':')
            folder_end = 1;
        constexpr char separator = '\\';
#else
        constexpr std::string_view separators = "/";
        const std::size_t folder_end = file.rfind('/');
        constexpr char separator = '/';
#endif
        if (folder_end != std::string_view::npos)
            file.remove_prefix(folder_end + 1);
        name = run.options.folder;
        if (separators.find(name.back()) == std::string_view::npos)
            name += separator;
    }
    name += file;
    if (screens > 1) {
        name += '.';
        name += std::to_string(number);
    }
    name += ending;
    return name;
}

std::string_view untwinned(Run& run, std::string_view file)
{
#ifdef _WIN32
    constexpr std::string_view separators = "\\/:";
#else
    constexpr std::string_view separators = "/";
#endif
    const auto key = [](std::string name) {
#if defined(_WIN32) || defined(__APPLE__)
        for (char& c : name)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
#endif
        return name;
    };
    const auto [taken, fresh] = run.taken.try_emplace(key(run.output), file);
    if (fresh)
        return {};
    const std::string_view earlier = taken->second;
    // The name beside the file, or in the -d folder: the folder's part, the
    // file's own name, what follows it (the number, the ending).
    const std::size_t base = file.find_last_of(separators) + 1;   // 0 when none
    const std::size_t folder_part = run.output.find_last_of(separators) + 1;
    if (run.options.folder == nullptr || base == 0)
        return earlier;   // the same path: a FILE named twice
    std::string whole(file);
    for (char& c : whole)
        c = separators.find(c) != std::string_view::npos ? '_' : c;
    run.output.replace(folder_part, file.size() - base, whole);
    const auto [again, free] = run.taken.try_emplace(key(run.output), file);
    return free ? std::string_view() : again->second;
}

std::string_view output_ending(const Run& run, const Screen& screen)
{
    if (run.options.scr && !screen.dump)
        return ".scr";
    return run.options.png ? ".png" : ".bmp";
}

std::optional<std::span<const std::uint8_t>> encode(Run& run, const Screen& screen)
{
    if (!screen.dump && run.options.scr)
        return screen.bytes;
    return picture(run, screen, png_width(run.options), true);
}

std::optional<std::span<const std::uint8_t>> picture(Run& run, const Screen& screen, int width, bool animate)
{
    // The screen converted, as tavo converts it: the BMP. Made where it is
    // kept for the write, each time anew: assigned, its 25 KiB were copied
    // there once an output, a third of a run's instructions beside
    // build_bmp's half (callgrind over one-screen tapes).
    static_assert(std::is_trivially_destructible_v<rules::Conversion>);
    alignas(rules::Conversion) static std::byte kept[sizeof(rules::Conversion)];
    const rules::Conversion& conversion =
        screen.dump ? *::new (kept) rules::Conversion(rules::convert(run.output, screen.bytes, run.options.flags))
                    : *::new (kept) rules::Conversion(rules::convert_memory(
                          run.output, screen.bytes.first<screen::memory_size>(), run.options.flags));
    if (!conversion.converted)
        return std::nullopt;
    if (width == 0)
        return std::span<const std::uint8_t>(conversion.picture);

    // The same screen as a PNG. The deflater fails only when memory runs
    // out, which ends the program, as it does anywhere else.
    if (!png::encode(conversion.picture, conversion.attributes, width, animate, run.png)) {
        say(stderr, "tavo-screens: out of memory\n");
        std::exit(1);
    }
    return std::span<const std::uint8_t>(run.png);
}

int png_width(const Options& options) { return options.png ? screen::width * options.scale : 0; }

}  // namespace cli::screens
