#pragma once
// The marks one operation paints on a scan window's working image, kept for
// undo in the order painted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scan {

// A mark painted on the working image: the pixel, its colour before and after.
struct MarkChange {
    std::int32_t x = 0, y = 0;
    std::uint32_t before = 0, after = 0;
};

enum class Direction { Undo, Redo };

// The marks an operation painted, in the order painted, mostly 4 bytes
// each: "Tracer toutes les lignes" paints one on every row of every line, a
// million or more, and the user-interface thread notes them as it paints.
// Undone, the marks are painted back last first, each with the colour it
// replaced; redone, first first, each with the colour it put. A mark painted
// again at once over itself is kept as one, a mark that changes nothing not
// at all.
class MarkLog {
public:
    void note(std::int32_t x, std::int32_t y, std::uint32_t before, std::uint32_t after)
    {
        // The usual mark: a 24-bit colour on a picture, one of the colours
        // painted before, on the row below the last mark or the last one again.
        if ((std::uint32_t(x) | std::uint32_t(y)) <= kShortMax && before <= kColourMax && shorts_ > 0) {
            const std::uint32_t place = placeOf(x, y), code = codeOf(after);
            std::vector<std::uint32_t> &chunk = chunks_.back();
            if (code != kWide) {
                if (lastShort_ && place == lastPlace_) {
                    if (chunk.back() >> kColourShift != after) { // else painted back as it was
                        chunk.back() = (chunk.back() & ~kCodeMask) | code << kMoveBits;
                        return;
                    }
                } else if (const std::uint32_t move = place - lastPlace_ - kRowStep + kMoveCentre;
                           move < kJump && before != after && chunk.size() < chunk.capacity()) {
                    chunk.push_back(before << kColourShift | code << kMoveBits | move);
                    lastPlace_ = place;
                    lastShort_ = true;
                    ++shorts_;
                    ++count_;
                    return;
                }
            }
        }
        noteApart(x, y, before, after);
    }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // Calls paint(x, y, colour) for each mark as undoing or redoing paints it.
    template <class Paint>
    void replay(Direction direction, Paint &&paint) const;
    // Gives back the room kept for more marks.
    void compact();
    // The bytes it takes.
    std::size_t bytes() const;

private:
    // An entry: the colour before << 8 | the code of the colour after << 5 |
    // the move from the last short entry's place (y << 16 | x): one row
    // down and -15..15 columns (stored plus kMoveCentre), or kJump for a place kept
    // in jumps_. A mark no entry holds (a colour of more than 24 bits, a
    // place beyond 65535, an eighth colour after) is kept in wide_, its
    // entry coded kWide. Every chunk holds at least one entry.
    static constexpr int kShortBits = 16;
    static constexpr std::uint32_t kShortMax = (1u << kShortBits) - 1;
    static constexpr std::uint32_t kRowStep = 1u << kShortBits;
    static constexpr int kMoveBits = 5;
    static constexpr std::uint32_t kJump = (1u << kMoveBits) - 1;
    static constexpr std::uint32_t kMoveCentre = kJump / 2;
    static constexpr int kColourShift = 8;
    static constexpr std::uint32_t kColourMax = 0xFFFFFF;
    static constexpr std::uint32_t kCodeMask = ((1u << kColourShift) - 1) & ~kJump;
    static constexpr std::uint32_t kWide = kCodeMask >> kMoveBits; // also the palette's size
    static constexpr std::uint32_t kHashFactor = 0x9E3779B1;       // 2^32 / the golden ratio
    static constexpr int kHashBits = 6;
    static constexpr int kHashShift = 32 - kHashBits;
    struct Jump {
        std::uint32_t place, previous; // previous: the short place before it
    };

    static std::uint32_t placeOf(std::int32_t x, std::int32_t y)
    {
        return std::uint32_t(y) << kShortBits | std::uint32_t(x);
    }
    // The code of a colour after, by a look-up of its hash: kWide for one
    // not in the palette, or whose hash another colour took.
    static std::uint32_t hashOf(std::uint32_t colour) { return colour * kHashFactor >> kHashShift; }
    std::uint32_t codeOf(std::uint32_t after) const
    {
        const std::uint32_t code = codes_[hashOf(after)];
        return code < palette_.size() && palette_[code] == after ? code : kWide;
    }
    void noteApart(std::int32_t x, std::int32_t y, std::uint32_t before, std::uint32_t after);
    // The last mark; taken off the log.
    MarkChange pop();
    // The place of the short entry before the one at `place`, moved by `move`.
    std::uint32_t placeBefore(std::uint32_t place, std::uint32_t move, std::size_t jump) const
    {
        return move == kJump ? jumps_[jump].previous : place + kMoveCentre - kRowStep - move;
    }

    std::vector<std::vector<std::uint32_t>> chunks_;   // of growing room, filled in turn
    std::vector<std::uint32_t> palette_;               // the colours after, by code
    std::array<std::uint8_t, 1 << kHashBits> codes_{}; // the palette by hash
    std::vector<Jump> jumps_;                          // in order
    std::vector<MarkChange> wide_;                     // in order
    std::size_t count_ = 0, shorts_ = 0;               // entries; those not coded kWide
    std::uint32_t lastPlace_ = 0;                      // of the last short entry
    bool lastShort_ = false;                           // whether the last entry is short
};

template <class Paint>
void MarkLog::replay(Direction direction, Paint &&paint) const
{
    const auto one = [&](std::uint32_t e, std::uint32_t place, std::size_t &wide, bool undo) {
        const std::uint32_t code = (e & kCodeMask) >> kMoveBits;
        if (code == kWide) {
            const MarkChange &m = wide_[undo ? --wide : wide++];
            paint(m.x, m.y, undo ? m.before : m.after);
        } else {
            paint(std::int32_t(place & kShortMax), std::int32_t(place >> kShortBits),
                  undo ? e >> kColourShift : palette_[code]);
        }
    };
    if (direction == Direction::Undo) {
        std::uint32_t place = lastPlace_;
        std::size_t wide = wide_.size(), jump = jumps_.size();
        for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk)
            for (auto e = chunk->rbegin(); e != chunk->rend(); ++e) {
                one(*e, place, wide, true);
                if ((*e & kCodeMask) >> kMoveBits != kWide) {
                    const std::uint32_t move = *e & kJump;
                    jump -= move == kJump;
                    place = placeBefore(place, move, jump);
                }
            }
    } else {
        std::uint32_t place = 0;
        std::size_t wide = 0, jump = 0;
        for (const std::vector<std::uint32_t> &chunk : chunks_)
            for (const std::uint32_t e : chunk) {
                if ((e & kCodeMask) >> kMoveBits != kWide) {
                    const std::uint32_t move = e & kJump;
                    place = move == kJump ? jumps_[jump++].place : place + move - kMoveCentre + kRowStep;
                }
                one(e, place, wide, false);
            }
    }
}

} // namespace scan
