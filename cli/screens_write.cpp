/*
 * Puts an output's bytes on the disk under run.output without ever writing into a file that is
 * already there. write_output opens the folder part through in_folder, has the platform layer
 * write the bytes to a file beside the target, and then names that file. When the name is taken,
 * may_replace asks the keep rule first. The open folder, the list of inputs and what was gathered
 * about them stay in the Run, so later outputs reuse them. Faults go through fault(), which marks
 * the run failed; write_output itself returns nothing. finish_writing closes the folder and
 * reports a failed flush.
 */
#include "cli/screens_write.h"

#include <cstdio>
#include <string>

#include "cli/screens_inputs.h"
#include "platform/platform.h"
#include "rules/keep.h"

namespace cli::screens {

namespace {

// What the names of the files this program writes beside begin with: the
// manual names them.
constexpr std::string_view beside_stem = ".tavo-screens.";

// Why the keep rule keeps `name`, in words.
std::string why_kept(const Run& run, const std::string& name, const rules::keep::Judgement& judged)
{
    using rules::keep::Verdict;
    // An index past the end of run.inputs gives an empty name instead of a read outside the list.
    const char* const input = judged.input < run.inputs.size() ? run.inputs[judged.input] : "";
    const std::string stream = judged.stream == 2 ? "standard error" : "standard output";
    switch (judged.verdict) {
    // Leaves the switch for the empty string at the end; may_replace handles this verdict itself
    // and does not ask for words.
    case Verdict::may_replace: break;
    case Verdict::cannot_look: return name + " exists, but cannot be looked at: it is left as it is";
    case Verdict::not_plain: return name + " is not a plain file (a folder, a device, a FIFO): it is left as it is";
    case Verdict::is_input:
        return name + " is the input " + input + " of this run, by another name or a link: it is not written over";
    case Verdict::is_standard: return name + " is the file " + stream + " goes to: it is not written over";
    case Verdict::cannot_read:
        return name + " exists, but cannot be read to be compared with the inputs: it is left as it is";
    case Verdict::may_be_standard:
        return name + " may be the file " + stream + " goes to, seen another way (it holds what that file holds, " +
               "or grows with it): it is not written over";
    case Verdict::same_bytes:
        return name + " holds the same bytes as the input " + input +
               ", and may be that file seen another way (a second view of its folder): it is left as it is";
    case Verdict::cannot_compare:
        return name + " may hold the bytes of the input " + input +
               ", which cannot be opened or read now to be compared (the open-files limit, no right): it is left as it is";
    }
    return {};
}

// The folder of run.output open, as `run.folder`: the one open already when
// it is the same. False when it cannot be opened.
bool in_folder(Run& run, std::string_view folder)
{
    // The names are compared as text, so outputs in a row for one folder share one opening, while
    // another spelling of the same folder is opened anew.
    if (platform::is_open(run.folder) && run.folder.name == folder)
        return true;
    // The previous folder must be closed before run.folder is filled again, and a flush that fails
    // there is still reported.
    finish_writing(run);
    const std::string name(folder);
    return platform::open_folder(name.c_str(), beside_stem, run.folder);
}

// Why the existing file `name`, open as `existing` (not open: it could not
// be), is kept; empty when it may be replaced.
std::string may_replace(Run& run, const std::string& name, const platform::File& existing)
{
    if (!platform::is_open(existing))
        return name + " exists, but cannot be looked at: it is left as it is";
    // Gathered once a run, at the first name found taken; a run that meets no existing file never
    // pays for it. The judgement's input number indexes run.inputs, so that list must stay as it
    // was when gathered.
    if (!run.kept) {
        run.inputs = inputs(run);   // the FILEs read: those passed over are none
        run.kept_names = {run.inputs, {}};
        run.kept = rules::keep::gather(platform::keep_primitives(run.kept_names), run.inputs.size(), true);
    }
    const rules::keep::Judgement judged =
        rules::keep::judge(platform::keep_primitives(run.kept_names), *run.kept, existing.handle, {});
    return judged.verdict == rules::keep::Verdict::may_replace ? std::string() : why_kept(run, name, judged);
}

// What is left under the name after a write that failed.
std::string what_is_left(bool replacing, const platform::Written& written, const platform::Folder& folder)
{
    // Holds only for outcomes that left the name untouched; not_named and renamed_unsure have
    // words of their own.
    std::string words = replacing ? "the file that was there is as it was" : "nothing is left under that name";
    if (!written.temporary.empty())
        words += "; the unfinished file " + folder.name + written.temporary + " is left beside it, to be removed";
    return words;
}

}  // namespace

void write_output(Run& run, const char* file, std::size_t number, std::size_t screens, std::string_view origin,
                  std::span<const std::uint8_t> bytes)
{
    const std::string& name = run.output;
    const std::size_t folder_end = platform::folder_length(name);
    // The folder part keeps its separator: for out/x.tap.bmp it is the 4 characters "out/", and
    // the leaf is x.tap.bmp. Messages can therefore join the folder's name and a temporary's
    // directly.
    if (!in_folder(run, std::string_view(name).substr(0, folder_end))) {
        fault(run, file, name + " could not be created: its folder is missing or cannot be opened; nothing was written");
        return;
    }
    const char* const leaf = name.c_str() + folder_end;

    // Written beside; then named, when the name is free, or put in the
    // place of the existing file, when the keep rule lets it be replaced.
    platform::Beside beside;
    platform::Written written = platform::write_beside(run.folder, bytes, beside);
    bool replacing = false;
    // A failed write beside never reaches the naming step; the name is then looked up only to
    // choose the words of the fault.
    if (written.outcome == platform::Outcome::done)
        written = platform::take_name(run.folder, leaf, bytes, beside);
    else
        replacing = platform::exists(run.folder, leaf);   // what is under the name is as it was
    if (written.outcome == platform::Outcome::exists) {
        replacing = true;
        platform::File existing;
        // The result can be dropped because may_replace checks whether the file is open, and keeps
        // one that is not.
        static_cast<void>(platform::open_existing(run.folder, leaf, existing));   // not open: kept
        const std::string why = may_replace(run, name, existing);
        if (!why.empty()) {
            platform::close(existing);
            // What comes back is the name of an unfinished file that could not be removed, empty
            // when none is left.
            const std::string left = platform::discard(run.folder, beside);
            fault(run, file, left.empty() ? why : why + "; the unfinished file " + run.folder.name + left +
                                                      " is left beside it, to be removed");
            return;
        }
        // The handle that was judged stays open until the replacement is over, so replace is given
        // the same file the keep rule looked at.
        written = platform::replace(run.folder, leaf, existing, beside);
        platform::close(existing);
    }

    switch (written.outcome) {
    case platform::Outcome::done: {
        std::string& line = run.line;
        line = file;
        line += ", screen ";
        line += std::to_string(number);
        line += " of ";
        line += std::to_string(screens);
        line += " -> ";
        line += name;
        line += ": ";
        line += origin;
        line += '\n';
        say(stdout, line);
        // The output is in place, yet the leftover name still makes the run fail.
        if (!written.temporary.empty())
            fault(run, file, "a second name of " + name + ", " + run.folder.name + written.temporary +
                                 ", could not be removed: it is left beside it, to be removed");
        return;
    }
    // Only replace can bring exists this far, since an earlier one was dealt with above.
    case platform::Outcome::exists:
    case platform::Outcome::not_created:
        fault(run, file, name + " could not be created: its folder is not writable, or the system refuses the name; " +
                             what_is_left(replacing, written, run.folder));
        return;
    case platform::Outcome::not_written:
        fault(run, file, name + " could not be written (a full disk, or a file the system would not replace): " +
                             what_is_left(replacing, written, run.folder));
        return;
    case platform::Outcome::not_named:
        fault(run, file, name + " could not take the place of the file that was there (the system said so): the " +
                             "name should hold that file as it was, and the new file " + run.folder.name +
                             written.temporary + " is left beside it");
        return;
    case platform::Outcome::renamed_unsure:
        fault(run, file, name + " holds the new file, but the system said that writing or naming it failed: it " +
                             "may not all be on the disk");
        return;
    }
}

// Does nothing when no folder is open, so a second call is harmless. The folder of the last output
// stays open until this is called.
void finish_writing(Run& run)
{
    if (!platform::is_open(run.folder))
        return;
    // Copied before the close, so the message does not depend on what closing leaves in
    // run.folder; an empty name is the current folder, said as a dot.
    const std::string folder = run.folder.name.empty() ? "." : run.folder.name;
    if (!platform::close_folder(run.folder) ) {
        run.failed = true;
        // Pushes out the buffered output lines first, so that they come before the error where
        // both streams go to one place.
        std::fflush(stdout);
        say(stderr, "tavo-screens: " + folder + ": the folder could not be flushed: the files replaced in it may not all be on the disk\n");
    }
}

}  // namespace cli::screens
