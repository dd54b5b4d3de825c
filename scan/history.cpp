#include "scan/history.h"

#include <algorithm>
#include <utility>

namespace scan {

namespace {

constexpr int kDigitBits = 16;
constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
// Below this many changes a comparison sort is quicker than two counting
// passes over 65536 digits.
constexpr std::size_t kCountingSortFrom = 4096;

std::uint32_t keyOf(const TableChange &c)
{
    return std::uint32_t(c.ligne) << 16 | c.rangee;
}
std::uint32_t keyOf(const BufferChange &c)
{
    return c.rangee;
}
std::uint64_t keyOf(const MarkChange &c)
{
    return std::uint64_t(std::uint32_t(c.y)) << 32 | std::uint32_t(c.x);
}

// The place of a mark as 32 bits, when its coordinates fit in 16 bits each
// (the pictures this program opens have at most 65535 rows and columns).
bool fitsShortPlace(const MarkChange &c)
{
    return std::uint32_t(c.x) <= kDigitMask && std::uint32_t(c.y) <= kDigitMask;
}

// A stable sort by place in two counting passes of 16 bits each: the low
// half of the place, then the high half. "Tracer toutes les lignes" paints
// a mark on every row of every line, a million or more, and a comparison
// sort of them takes the user-interface thread for tens of milliseconds.
template <class Change, class ShortKey>
void sortByShortPlace(std::vector<Change> &changes, ShortKey key)
{
    std::vector<Change> sorted(changes.size());
    std::vector<std::size_t> starts(kDigitMask + 2);
    for (const int shift : {0, kDigitBits}) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const Change &c : changes)
            ++starts[(key(c) >> shift & kDigitMask) + 1];
        for (std::size_t d = 1; d < starts.size(); ++d)
            starts[d] += starts[d - 1];
        for (const Change &c : changes)
            sorted[starts[key(c) >> shift & kDigitMask]++] = c;
        changes.swap(sorted);
    }
}

template <class Change>
void sortByPlace(std::vector<Change> &changes)
{
    // The table's and the buffer's places are 32 bits already.
    if (changes.size() >= kCountingSortFrom)
        sortByShortPlace(changes, [](const Change &c) { return std::uint32_t(keyOf(c)); });
    else
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change &a, const Change &b) { return keyOf(a) < keyOf(b); });
}
void sortByPlace(std::vector<MarkChange> &changes)
{
    if (changes.size() >= kCountingSortFrom && std::all_of(changes.begin(), changes.end(), fitsShortPlace)) {
        sortByShortPlace(changes, [](const MarkChange &c) {
            return std::uint32_t(c.y) << kDigitBits | std::uint32_t(c.x);
        });
        return;
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const MarkChange &a, const MarkChange &b) { return keyOf(a) < keyOf(b); });
}

// One change per place, in the order of the places: the first change's
// value before, the last one's value after; places unchanged in the end go.
// A handler writes mostly in order (a trace goes down the rows), so the
// sort is skipped when it has nothing to do.
template <class Change>
void settle(std::vector<Change> &changes)
{
    const auto byPlace = [](const Change &a, const Change &b) { return keyOf(a) < keyOf(b); };
    if (!std::is_sorted(changes.begin(), changes.end(), byPlace))
        sortByPlace(changes);
    std::size_t out = 0;
    for (std::size_t i = 0; i < changes.size();) {
        std::size_t j = i + 1;
        while (j < changes.size() && keyOf(changes[j]) == keyOf(changes[i]))
            ++j;
        Change merged = changes[i];
        merged.after = changes[j - 1].after;
        if (!(merged.before == merged.after))
            changes[out++] = merged;
        i = j;
    }
    changes.resize(out);
}

template <class Change>
auto valueOf(const Change &c, Direction d)
{
    return d == Direction::Undo ? c.before : c.after;
}

// A sorted list of points with changes applied in one merge: a place whose
// new value has column 0 loses its point.
template <class Point, class Change, class PointKey, class MakePoint>
void mergeChanges(std::vector<Point> &points, const std::vector<Change> &changes, Direction d,
                  PointKey pointKey, MakePoint makePoint)
{
    if (changes.empty())
        return;
    std::vector<Point> merged;
    merged.reserve(points.size() + changes.size());
    std::size_t p = 0;
    for (const Change &c : changes) {
        const auto key = keyOf(c);
        while (p < points.size() && pointKey(points[p]) < key)
            merged.push_back(points[p++]);
        if (p < points.size() && pointKey(points[p]) == key)
            ++p;
        const auto slot = valueOf(c, d);
        if (slot.colonne != 0)
            merged.push_back(makePoint(c, slot));
    }
    merged.insert(merged.end(), points.begin() + std::ptrdiff_t(p), points.end());
    points = std::move(merged);
}

} // namespace

bool Operation::empty() const
{
    return lignes.empty() && tampon.empty() && marques.empty() && before == after;
}

void applyOperation(const Operation &op, Direction direction, OperationTarget &target)
{
    for (const TableChange &c : op.lignes)
        target.setPoint(c.ligne, c.rangee, valueOf(c, direction));
    for (const BufferChange &c : op.tampon)
        target.setTampon(c.rangee, valueOf(c, direction));
    for (const MarkChange &c : op.marques)
        target.setMarque(c.x, c.y, valueOf(c, direction));
    target.setScalars(direction == Direction::Undo ? op.before : op.after);
}

OperationRecorder::OperationRecorder(int window, QString name, const TraceScalars &before)
{
    op_.window = window;
    op_.name = std::move(name);
    op_.before = before;
}

void OperationRecorder::point(int ligne, int rangee, const TableSlot &before, const TableSlot &after)
{
    op_.lignes.push_back({std::uint16_t(ligne), std::uint16_t(rangee), before, after});
}

void OperationRecorder::tampon(int rangee, const BufferSlot &before, const BufferSlot &after)
{
    op_.tampon.push_back({std::uint16_t(rangee), before, after});
}

void OperationRecorder::marque(int x, int y, std::uint32_t before, std::uint32_t after)
{
    op_.marques.push_back({x, y, before, after});
}

void OperationRecorder::marques(std::vector<MarkChange> &&painted)
{
    if (op_.marques.empty())
        op_.marques = std::move(painted);
    else
        op_.marques.insert(op_.marques.end(), painted.begin(), painted.end());
}

void OperationRecorder::reservePoints(std::size_t count)
{
    op_.lignes.reserve(op_.lignes.size() + count);
}

Operation OperationRecorder::finish(const TraceScalars &after)
{
    settle(op_.lignes);
    settle(op_.tampon);
    settle(op_.marques);
    // The history keeps the operation: room reserved for places that did
    // not change goes.
    if (op_.lignes.capacity() > 2 * op_.lignes.size())
        op_.lignes.shrink_to_fit();
    op_.after = after;
    return std::move(op_);
}

void History::push(std::shared_ptr<const Operation> op)
{
    ops_.resize(done_);
    ops_.push_back(std::move(op));
    done_ = ops_.size();
}

const Operation *History::nextUndo() const
{
    return done_ > 0 ? ops_[done_ - 1].get() : nullptr;
}

const Operation *History::nextRedo() const
{
    return done_ < ops_.size() ? ops_[done_].get() : nullptr;
}

std::shared_ptr<const Operation> History::takeUndo()
{
    return ops_[--done_];
}

std::shared_ptr<const Operation> History::takeRedo()
{
    return ops_[done_++];
}

void History::forgetWindow(int window)
{
    const auto made = [window](const std::shared_ptr<const Operation> &op) { return op->window == window; };
    ops_.erase(std::find_if(ops_.begin() + std::ptrdiff_t(done_), ops_.end(), made), ops_.end());
    const auto firstUndone = ops_.begin() + std::ptrdiff_t(done_);
    const auto lastDone = std::find_if(std::make_reverse_iterator(firstUndone), ops_.rend(), made);
    const auto kept = lastDone.base(); // just after the window's last done operation
    done_ -= std::size_t(kept - ops_.begin());
    ops_.erase(ops_.begin(), kept);
}

void applyOperation(const Operation &op, Direction direction, PlainTrace &trace, PlainShared &shared)
{
    mergeChanges(
        trace.lignes, op.lignes, direction,
        [](const TablePoint &p) { return std::uint32_t(p.ligne) << 16 | p.rangee; },
        [](const TableChange &c, const TableSlot &s) {
            return TablePoint{c.ligne, c.rangee, s.colonne, s.centre};
        });
    mergeChanges(
        shared.tampon.points, op.tampon, direction,
        [](const BufferPoint &p) { return std::uint32_t(p.rangee); },
        [](const BufferChange &c, const BufferSlot &s) {
            return BufferPoint{c.rangee, s.colonne, s.canal};
        });
    const TraceScalars &s = direction == Direction::Undo ? op.before : op.after;
    trace.ligne_courante = s.ligne_courante;
    shared.tampon.fin = s.fin;
    shared.spinLigne = s.spinLigne;
    shared.coupe = s.coupe;
    shared.fenetre_tampon = s.fenetre_tampon;
}

} // namespace scan
