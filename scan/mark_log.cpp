/*
 * Packs the marks that the quick path of note() passes on, and takes the last one off again. A
 * short entry stores its place as a step from the previous short one, so lastPlace_ has to follow
 * each push and pop. Jumps and wide marks lie in side stacks, in the same order as their entries
 * in the chunks, which is how replay() pairs them again.
 */
#include "scan/mark_log.h"

#include <algorithm>

namespace scan {

MarkChange MarkLog::pop()
{
    std::vector<std::uint32_t> &chunk = chunks_.back();
    const std::uint32_t e = chunk.back();
    MarkChange m;
    if ((e & kCodeMask) >> kMoveBits == kWide) {
        m = wide_.back();
        wide_.pop_back();
    } else {
        const std::uint32_t move = e & kJump;
        m = {std::int32_t(lastPlace_ & kShortMax), std::int32_t(lastPlace_ >> kShortBits), e >> kColourShift,
             palette_[(e & kCodeMask) >> kMoveBits]};
        // Steps back to the previous short place: from row 11, column 102, a move of 17 gives row
        // 10, column 100. A jump is dropped only after its previous place is read.
        lastPlace_ = placeBefore(lastPlace_, move, jumps_.size() - 1);
        if (move == kJump)
            jumps_.pop_back();
        --shorts_;
    }
    chunk.pop_back();
    if (chunk.empty())
        chunks_.pop_back();
    --count_;
    lastShort_ = !chunks_.empty() && (chunks_.back().back() & kCodeMask) >> kMoveBits != kWide;
    return m;
}

void MarkLog::noteApart(std::int32_t x, std::int32_t y, std::uint32_t before, std::uint32_t after)
{
    if (!empty()) {
        const bool wideLast = (chunks_.back().back() & kCodeMask) >> kMoveBits == kWide;
        // The range checks matter because packed places can coincide: x 65536 on row 0 packs like
        // x 0 on row 1.
        const bool same = wideLast
            ? wide_.back().x == x && wide_.back().y == y
            : lastPlace_ == placeOf(x, y) && std::uint32_t(x) <= kShortMax && std::uint32_t(y) <= kShortMax;
        if (same) // painted again at once: one mark, from the first colour to the last
            before = pop().before;
    }
    // Tested after the merge, so that painting A to B and then back to A leaves no mark.
    if (before == after)
        return;
    const bool short_ = (std::uint32_t(x) | std::uint32_t(y)) <= kShortMax && before <= kColourMax;
    std::uint32_t code = kWide;
    if (short_) {
        // Searches the whole palette, as codeOf() also misses a colour whose hash slot another one
        // took.
        code = std::uint32_t(std::find(palette_.begin(), palette_.end(), after) - palette_.begin());
        if (code == palette_.size() && palette_.size() < kWide)
            palette_.push_back(after);
        if (code < palette_.size())
            codes_[hashOf(after)] = std::uint8_t(code); // the colour most recently painted
        else
            code = kWide;
    }
    if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
        // Room in chunks that grow with the log, never moved once filled.
        constexpr std::size_t kFirstChunk = 1024, kLargestChunk = std::size_t(1) << 18;
        chunks_.emplace_back().reserve(std::clamp(count_, kFirstChunk, kLargestChunk));
    }
    if (code == kWide) {
        chunks_.back().push_back(kCodeMask);
        wide_.push_back({x, y, before, after});
        lastShort_ = false;
        return;
    }
    // One row down and two columns right gives 17. A step too far left wraps to a huge unsigned
    // value, so one comparison rejects both sides.
    const std::uint32_t place = placeOf(x, y), move = place - lastPlace_ - kRowStep + kMoveCentre;
    if (shorts_ > 0 && move < kJump) {
        chunks_.back().push_back(before << kColourShift | code << kMoveBits | move);
    } else {
        chunks_.back().push_back(before << kColourShift | code << kMoveBits | kJump);
        jumps_.push_back({place, lastPlace_});
    }
    lastPlace_ = place;
    lastShort_ = true;
    ++shorts_;
    ++count_;
}

void MarkLog::compact()
{
    // Only the last chunk can have spare room, since a new one is opened when it is full.
    if (!chunks_.empty())
        chunks_.back().shrink_to_fit();
    chunks_.shrink_to_fit();
    jumps_.shrink_to_fit();
    wide_.shrink_to_fit();
}

std::size_t MarkLog::bytes() const
{
    std::size_t total = chunks_.capacity() * sizeof(chunks_[0]) + palette_.capacity() * sizeof(palette_[0])
        + jumps_.capacity() * sizeof(Jump) + wide_.capacity() * sizeof(MarkChange);
    for (const std::vector<std::uint32_t> &chunk : chunks_)
        total += chunk.capacity() * sizeof(std::uint32_t);
    return total;
}

} // namespace scan
