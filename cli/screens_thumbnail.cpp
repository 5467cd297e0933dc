#include "cli/screens_thumbnail.h"

#include <algorithm>

#include "cli/screens_inputs.h"
#include "cli/screens_outputs.h"
#include "cli/screens_write.h"

namespace cli::screens {

int thumbnail_width(int size)
{
    int width = screen::width;
    if (size >= width)
        return width * std::min(size / width, 8);
    while (width > size)
        width /= 2;
    return width;
}

int thumbnail(Run& run)
{
    const char* const file = run.options.files.front();

    // The first screen the file holds; what stopped one, when none.
    read_screens(run, file);
    const auto first = std::find_if(run.screens.begin(), run.screens.end(),
                                    [](const Screen& screen) { return screen.fault.empty(); });
    std::optional<std::span<const std::uint8_t>> bytes;
    if (first != run.screens.end()) {
        run.output = run.options.thumbnail;
        bytes = picture(run, *first, thumbnail_width(run.options.thumbnail_size), false);
    }
    if (!bytes) {
        for (const Screen& screen : run.screens)
            if (!screen.fault.empty())
                fault(run, file, screen.fault);
        fault(run, file, "No thumbnail: the file holds no screen.");
        return 1;
    }

    // The PNG, under the name given. Its line on standard output is said
    // as for any output, but a file manager reads none: a failure there
    // does not fail the thumbnail.
    write_output(run, file, 1, 1, first->origin, *bytes);
    return run.failed ? 1 : 0;
}

}  // namespace cli::screens
