#include "rules/keep.h"

#include <algorithm>
#include <cstring>

namespace rules::keep {

namespace {

bool number_order(const std::pair<Identity, std::size_t>& a, const std::pair<Identity, std::size_t>& b)
{
    return std::pair(a.first.device, a.first.number) < std::pair(b.first.device, b.first.number);
}

// A cheap hash that only picks which inputs to compare, within one run:
// FNV-1a's step over 8-byte words in the system's own byte order, in four
// lanes of its own that do not wait for each other, the lanes then folded
// together with the bytes left over. A byte at a time, FNV-1a took twice
// build_bmp's time per output replaced over one-screen tapes.
std::uint64_t hash_of(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint64_t prime = 0x100000001b3u;
    const auto word = [&](std::size_t at) {
        std::uint64_t value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    std::array<std::uint64_t, 4> lanes = {0xcbf29ce484222325u, 0x84222325cbf29ce4u, 0xcbf29ce4u, 0x84222325u};
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32)
        for (std::size_t lane = 0; lane < lanes.size(); ++lane)
            lanes[lane] = (lanes[lane] ^ word(at + 8 * lane)) * prime;
    std::uint64_t hash = bytes.size();
    for (const std::uint64_t lane : lanes)
        hash = (hash ^ lane) * prime;
    for (; at < bytes.size(); ++at)
        hash = (hash ^ bytes[at]) * prime;
    return hash;
}

// Whether two open files hold the same bytes over their first `length`
// (both ending at the same place, if before); nothing when either cannot
// be read.
std::optional<bool> same_bytes(const Primitives& p, Handle one, Handle other, std::uint64_t length)
{
    static std::array<std::uint8_t, 16384> piece, other_piece;
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, piece.size()));
        const auto count = p.read_at(p.context, one, done, std::span(piece).first(wanted));
        const auto other_count = count ? p.read_at(p.context, other, done, std::span(other_piece).first(wanted)) : std::nullopt;
        if (!count || !other_count)
            return std::nullopt;
        if (*count != *other_count ||
            !std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*count), other_piece.begin()))
            return false;
        if (*count < wanted)
            break;
        done += wanted;
    }
    return true;
}

}  // namespace

Inputs gather(const Primitives& p, std::size_t count, bool by_head)
{
    Inputs inputs;
    std::array<std::uint8_t, head_size> head;
    for (std::size_t index = 0; index < count; ++index) {
        const Opened opened = p.open_input(p.context, index);
        if (opened.how == Open::missing)
            continue;   // no such file: nothing of it can be lost
        if (opened.how != Open::open) {
            inputs.always.push_back(index);
            continue;
        }
        const std::optional<Identity> identity = p.identity(p.context, opened.handle);
        if (!identity) {
            inputs.always.push_back(index);
        } else {
            inputs.by_number.emplace_back(*identity, index);
            if (identity->kind == Kind::plain && !by_head) {
                inputs.always.push_back(index);
            } else if (identity->kind == Kind::plain) {
                // Read, not sized: a view may say 0 for a file just filled.
                const auto read = p.read_at(p.context, opened.handle, 0, head);
                if (read && *read > 0)
                    inputs.by_head.emplace_back(hash_of(std::span(head).first(*read)), index);
                else
                    inputs.always.push_back(index);
            }
        }
        p.close(p.context, opened.handle);
    }
    std::sort(inputs.by_number.begin(), inputs.by_number.end(), number_order);
    std::sort(inputs.by_head.begin(), inputs.by_head.end());
    for (int stream = 1; stream <= 2; ++stream)
        inputs.streams[static_cast<std::size_t>(stream - 1)] = p.standard_identity(p.context, stream);
    return inputs;
}

Judgement judge(const Primitives& p, const Inputs& inputs, Handle existing, const Rules& rules)
{
    // What file it is, by its numbers.
    const std::optional<Identity> identity = p.identity(p.context, existing);
    if (!identity)
        return {Verdict::cannot_look};
    const auto known = std::lower_bound(inputs.by_number.begin(), inputs.by_number.end(),
                                        std::pair<Identity, std::size_t>{*identity, 0}, number_order);
    if (known != inputs.by_number.end() && same_file(known->first, *identity))
        return {Verdict::is_input, known->second};
    for (int stream = 1; stream <= 2; ++stream) {
        const auto& file = inputs.streams[static_cast<std::size_t>(stream - 1)];
        if (file && file->kind != Kind::device && same_file(*file, *identity))
            return {Verdict::is_standard, 0, stream};
    }
    if (identity->kind != Kind::plain)
        return {rules.in_place ? Verdict::may_replace : Verdict::not_plain};

    // Its first bytes, read: whether it is empty, and which inputs it may be.
    std::array<std::uint8_t, head_size> head;
    const auto read = p.read_at(p.context, existing, 0, head);
    if (!read)
        return {Verdict::cannot_read};

    // A standard stream's file seen another way holds what that file holds,
    // read through the stream's own file; where that cannot be opened, and
    // for an empty file (which any stream's file is before anything went
    // out to it), standard output's file grows as what was printed goes out.
    for (int stream = 1; stream <= 2; ++stream) {
        const auto& file = inputs.streams[static_cast<std::size_t>(stream - 1)];
        if (!file || file->kind != Kind::plain)
            continue;
        const Handle own = *read > 0 ? p.open_standard(p.context, stream) : none;
        std::optional<bool> same;
        if (own != none) {
            // Its head first: most files differ there, and are read no further.
            std::array<std::uint8_t, head_size> own_head;
            const auto own_read = p.read_at(p.context, own, 0, std::span(own_head).first(*read));
            if (!own_read)
                same = std::nullopt;
            else if (*own_read != *read || !std::equal(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(*read), own_head.begin()))
                same = false;
            else
                same = same_bytes(p, existing, own, UINT64_MAX);
            p.close(p.context, own);
        } else {
            same = stream == 1 ? p.grows_with_standard_output(p.context, existing) : false;
        }
        if (same != false)
            return {Verdict::may_be_standard, 0, stream};
    }
    if (*read == 0)
        return {Verdict::may_replace};   // empty: nothing of it is lost

    // An input seen another way holds the input's bytes now: the inputs of
    // the same head when they were found, and those that could not be read
    // then.
    const auto compared_with = [&](std::size_t index) -> std::optional<Judgement> {
        const Opened opened = p.open_input(p.context, index);
        if (opened.how != Open::open)
            return Judgement{Verdict::cannot_compare, index};   // gone since, or cannot be opened now: not known
        static_cast<void>(p.identity(p.context, opened.handle));   // its size afresh; the bytes are compared anyway
        const std::optional<bool> same = same_bytes(p, existing, opened.handle, rules.compared);
        p.close(p.context, opened.handle);
        if (!same)
            return Judgement{Verdict::cannot_compare, index};
        if (*same)
            return Judgement{Verdict::same_bytes, index};
        return std::nullopt;
    };
    for (const std::size_t index : inputs.always)
        if (const auto judged = compared_with(index))
            return *judged;
    if (inputs.by_head.empty())
        return {Verdict::may_replace};
    const std::uint64_t hash = hash_of(std::span(head).first(*read));
    const auto [first, last] = std::equal_range(inputs.by_head.begin(), inputs.by_head.end(),
                                                std::pair<std::uint64_t, std::size_t>{hash, 0},
                                                [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto candidate = first; candidate != last; ++candidate)
        if (const auto judged = compared_with(candidate->second))
            return *judged;
    return {Verdict::may_replace};
}

}  // namespace rules::keep
