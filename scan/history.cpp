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
std::uint32_t keyOf(const LineChange &c)
{
    return c.ligne;
}

// A stable sort by place in two counting passes of 16 bits each: the low
// half of the place, then the high half. A handler that notes a million
// places in no order would take the user-interface thread for tens of
// milliseconds with a comparison sort.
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
    if (changes.size() >= kCountingSortFrom)
        sortByShortPlace(changes, [](const Change &c) { return keyOf(c); });
    else
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change &a, const Change &b) { return keyOf(a) < keyOf(b); });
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

// The points of the lines changed whole replaced by their entries before or
// after, in one pass over the sorted list: the rows whose column is 0 hold
// no point.
void replaceLines(std::vector<TablePoint> &points, const std::vector<LineChange> &changes, Direction d)
{
    if (changes.empty())
        return;
    std::size_t room = points.size();
    for (const LineChange &c : changes)
        if (const LineBlock *l = valueOf(c, d).get())
            room += l->points.size();
    std::vector<TablePoint> merged;
    merged.reserve(room);
    std::size_t p = 0;
    for (const LineChange &c : changes) {
        while (p < points.size() && points[p].ligne < c.ligne)
            merged.push_back(points[p++]);
        while (p < points.size() && points[p].ligne == c.ligne)
            ++p;
        if (const LineBlock *l = valueOf(c, d).get())
            for (std::size_t k = 0; k < l->points.size(); ++k)
                if (const point_ligne &q = l->points[k]; q.x != 0)
                    merged.push_back({c.ligne, std::uint16_t(l->first + int(k)), q.x, q.centre});
    }
    merged.insert(merged.end(), points.begin() + std::ptrdiff_t(p), points.end());
    points = std::move(merged);
}

} // namespace

bool Operation::empty() const
{
    return lignesEntieres.empty() && lignes.empty() && tampon.empty() && marques.empty() && before == after;
}

std::size_t Operation::bytes() const
{
    std::size_t total = lignesEntieres.capacity() * sizeof(LineChange)
        + lignes.capacity() * sizeof(TableChange) + tampon.capacity() * sizeof(BufferChange)
        + marques.bytes();
    for (const LineChange &c : lignesEntieres)
        if (c.before)
            total += sizeof(LineBlock) + c.before->points.capacity() * sizeof(point_ligne);
    return total;
}

void applyOperation(const Operation &op, Direction direction, OperationTarget &target)
{
    for (const LineChange &c : op.lignesEntieres)
        target.setLigne(c.ligne, valueOf(c, direction));
    for (const TableChange &c : op.lignes)
        target.setPoint(c.ligne, c.rangee, valueOf(c, direction));
    for (const BufferChange &c : op.tampon)
        target.setTampon(c.rangee, valueOf(c, direction));
    op.marques.replay(direction, [&](int x, int y, std::uint32_t colour) { target.setMarque(x, y, colour); });
    target.setScalars(direction == Direction::Undo ? op.before : op.after);
}

OperationRecorder::OperationRecorder(int window, QString name, const TraceScalars &before)
{
    op_.window = window;
    op_.name = std::move(name);
    op_.before = before;
}

void OperationRecorder::ligne(int ligne, SharedLine before, SharedLine after)
{
    op_.lignesEntieres.push_back({std::uint16_t(ligne), std::move(before), std::move(after)});
}

void OperationRecorder::point(int ligne, int rangee, const TableSlot &before, const TableSlot &after)
{
    op_.lignes.push_back({std::uint16_t(ligne), std::uint16_t(rangee), before, after});
}

void OperationRecorder::tampon(int rangee, const BufferSlot &before, const BufferSlot &after)
{
    op_.tampon.push_back({std::uint16_t(rangee), before, after});
}

Operation OperationRecorder::finish(const TraceScalars &after)
{
    settle(op_.lignesEntieres);
    settle(op_.lignes);
    settle(op_.tampon);
    op_.marques.compact();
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
    replaceLines(trace.lignes, op.lignesEntieres, direction);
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
