/*
 * Finds what an operation changed by comparing the state kept at its start with the state handed
 * to finish(). The table is kept by sharing its blocks, so an unwritten line is known by its
 * pointer and only the others are compared row by row. Marks skip the comparison: they go straight
 * into the recorder's log through marques().
 */
#include "scan/operation_capture.h"

#include <algorithm>
#include <utility>

namespace scan {

namespace {

// Whether two lines' entries hold the same points at the same centres (rows
// one of them has no entry for hold no point).
bool samePoints(const LineBlock *a, const LineBlock *b)
{
    static const LineBlock kNone;
    const LineBlock &l = a ? *a : kNone, &m = b ? *b : kNone;
    const auto at = [](const LineBlock &block, int row) {
        const std::int64_t k = std::int64_t(row) - block.first;
        return k >= 0 && k < std::int64_t(block.points.size()) ? block.points[std::size_t(k)] : point_ligne{};
    };
    const auto rows = [](const LineBlock &block) {
        return std::pair(block.first, block.first + int(block.points.size()) - 1);
    };
    const auto [lFirst, lLast] = rows(l);
    const auto [mFirst, mLast] = rows(m);
    // An empty block's first row means nothing, so the other block's is taken.
    const int first = l.points.empty() ? mFirst : m.points.empty() ? lFirst : std::min(lFirst, mFirst);
    const int last = std::max(lLast, mLast);
    for (int row = first; row <= last; ++row) {
        const point_ligne p = at(l, row), q = at(m, row);
        // The vertex number is left out, so numbering by the export alone does not count as a
        // change.
        if (p.x != q.x || p.centre != q.centre)
            return false;
    }
    return true;
}

} // namespace

OperationCapture::OperationCapture(int window, QString name, const LineTable &lignes,
                                   const TraceBuffer &tampon, const TraceScalars &before)
    : rec_(window, std::move(name), before), window_(window), lignesAvant_(lignes), tamponAvant_(tampon),
      finAvant_(tampon.fin)
{ }

Operation OperationCapture::finish(const LineTable &lignes, const TraceBuffer &tampon, TraceScalars after)
{
    // A line the handler did not write is still the block kept before it.
    for (int ligne = 1; ligne <= std::max(lignesAvant_.lineCount(), lignes.lineCount()); ++ligne) {
        SharedLine avant = lignesAvant_.line(ligne), apres = lignes.line(ligne);
        // A line rewritten with equal points is dropped here, although its block is a new one.
        if (avant != apres && !samePoints(avant.get(), apres.get()))
            rec_.ligne(ligne, std::move(avant), std::move(apres));
    }
    // The value of fin can change while all slots stay equal, so it is tested separately.
    bool tamponChange = tampon.fin != finAvant_;
    const std::int64_t rangeesTampon = std::max(tamponAvant_.derniere(), tampon.derniere());
    const auto slot = [](const TraceBuffer &t, std::int64_t r) {
        // Rows past the end read as zeros, so a buffer that merely grew by zero slots shows no
        // difference.
        if (r > t.derniere())
            return BufferSlot{0, 0};
        return BufferSlot{t.pts_ligne[std::size_t(r)], t.canaux[std::size_t(r)]};
    };
    for (std::int64_t rangee = 1; rangee <= rangeesTampon; ++rangee) {
        const BufferSlot avant = slot(tamponAvant_, rangee), apres = slot(tampon, rangee);
        if (!(avant == apres)) {
            rec_.tampon(int(rangee), avant, apres);
            tamponChange = true;
        }
    }
    if (tamponChange)
        after.fenetre_tampon = window_;
    return rec_.finish(after);
}

} // namespace scan
