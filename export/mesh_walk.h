#pragma once
// The walk over the line table that both "Evaluer" and the export run, so
// that the counts shown are always those of the file written with the same
// settings: the numbering pass (vertices) and the face visit (quadrilaterals).
//
// Sampled rows are j = k*r for k = 1..n with n = H / r rounded half to even.
// Lines 1..L-1 are visited (line L is still in the trace buffer). A slot holds
// a point when its x is positive; rows past a line's last row and lines past
// the table's last line hold none, and a row step of 0 or less samples no row.
//
// Every pass walks a scan::LineTable or a const one. Through a table that is
// not const each line visited is the table's own (a line the history shares
// is copied first), as the passes that store numbers in numero need; a
// reader that leaves the table as it is walks a const one and keeps the
// numbers elsewhere, so the lines stay shared.

#include "scan/line_table.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>

namespace exporting {

// A line table, written through or only read.
template <class Table>
concept WalkedTable = std::same_as<std::remove_const_t<Table>, scan::LineTable>;

// A slot as a walk over Table gives it: const when the table is.
template <WalkedTable Table>
using SlotOf = std::conditional_t<std::is_const_v<Table>, const scan::point_ligne, scan::point_ligne>;

// r and H as read at the moment a line is visited.
struct SamplingParams {
    std::int32_t r = 0; // row step (SpinResol)
    std::int32_t H = 0; // height of the scan window's Image1
};

// n = H / r, rounded to the nearest integer with halves going to the even
// one; 0 when r <= 0. The quotient of two 32-bit integers is never rounded
// onto a false half in extended precision, so ties are decided exactly.
inline std::int64_t sampledRowCount(std::int32_t H, std::int32_t r)
{
    if (r <= 0)
        return 0;
    const long double q = static_cast<long double>(H) / static_cast<long double>(r);
    return static_cast<std::int64_t>(std::nearbyintl(q));
}

// One line's slots as a walk reads them, found once for the line rather
// than at every row: the slot at a row when it holds a point, otherwise
// nullptr.
template <WalkedTable Table>
class WalkedLine {
public:
    WalkedLine(Table &lignes, std::int64_t line)
    {
        if (line < 1 || line > lignes.lineCount())
            return;
        slots_ = lignes.entries(static_cast<int>(line));
        if (!slots_.empty())
            first_ = lignes.firstRow(static_cast<int>(line));
    }
    SlotOf<Table> *pointAt(std::int64_t row) const
    {
        const std::int64_t k = row - first_;
        if (k < 0 || k >= static_cast<std::int64_t>(slots_.size()))
            return nullptr;
        SlotOf<Table> *slot = &slots_[static_cast<std::size_t>(k)];
        return slot->x > 0 ? slot : nullptr;
    }
    // The last row with an entry; less than the first for none.
    std::int64_t lastRow() const { return first_ + static_cast<std::int64_t>(slots_.size()) - 1; }

private:
    std::span<SlotOf<Table>> slots_;
    std::int64_t first_ = 0;
};

// The sampled rows j = k*r of line i that hold a point, top first:
// onPoint(j, slot). Rows past the line's last row end it.
template <WalkedTable Table, class OnPoint>
void forEachSampledPoint(Table &lignes, std::int64_t i, const SamplingParams &p, OnPoint &&onPoint)
{
    const std::int64_t n = sampledRowCount(p.H, p.r);
    const WalkedLine<Table> line(lignes, i);
    const std::int64_t last = line.lastRow();
    for (std::int64_t k = 1; k <= n; ++k) {
        const std::int64_t j = k * p.r;
        if (j > last)
            break; // every later row lies past the line too
        if (SlotOf<Table> *slot = line.pointAt(j))
            onPoint(j, slot);
    }
}

// The faces between lines i and i + 1 at the sampled rows j = k*r, k =
// 1..n-1: onFace(j, c1, c2, c3, c4) for the corners (i, j), (i, j+r),
// (i+1, j+r), (i+1, j) when all four hold a point.
template <WalkedTable Table, class OnFace>
void forEachSampledFace(Table &lignes, std::int64_t i, const SamplingParams &p, OnFace &&onFace)
{
    const std::int64_t n = sampledRowCount(p.H, p.r);
    const WalkedLine<Table> left(lignes, i), right(lignes, i + 1);
    const std::int64_t last = left.lastRow();
    for (std::int64_t k = 1; k <= n - 1; ++k) {
        const std::int64_t j = k * p.r;
        if (j > last)
            break; // no corner (i, j) on this row or any later one
        SlotOf<Table> *c1 = left.pointAt(j);
        SlotOf<Table> *c2 = left.pointAt(j + p.r);
        SlotOf<Table> *c3 = right.pointAt(j + p.r);
        SlotOf<Table> *c4 = right.pointAt(j);
        if (c1 && c2 && c3 && c4)
            onFace(j, *c1, *c2, *c3, *c4);
    }
}

// Where the vertex numbers are kept: numbers(line, row, slot) gives the
// place of the number of the point in that slot. "Evaluer" and the writers
// keep them in the table's numero (a table that is not const); a reader that
// must leave the table as it is (the 3D view) walks a const one and supplies
// storage of its own.
struct TableNumbers {
    std::int32_t &operator()(std::int64_t, std::int64_t, scan::point_ligne &slot) const
    {
        return slot.numero;
    }
};

// Numbering pass: gives every sampled point the next vertex number (from 0),
// line by line and top row first, stores it into numbers (numero unless
// told), then calls onPoint(line i, row j, column x, H, number), or with the
// point's slot last where onPoint takes it (its centre without a second
// look-up). Returns the number of points. readSampling() is called once per
// line.
template <WalkedTable Table, class ReadSampling, class OnPoint, class Numbers = TableNumbers>
std::int32_t numberPoints(Table &lignes, std::int32_t L, ReadSampling &&readSampling, OnPoint &&onPoint,
                          Numbers &&numbers = {})
{
    std::int32_t counter = 0;
    const std::int64_t lastLine = std::min<std::int64_t>(std::int64_t(L) - 1, scan::kLignesMax);
    for (std::int64_t i = 1; i <= lastLine; ++i) {
        const SamplingParams p = readSampling();
        forEachSampledPoint(lignes, i, p, [&](std::int64_t j, SlotOf<Table> *slot) {
            const std::int32_t number = counter++;
            numbers(i, j, *slot) = number;
            if constexpr (std::is_invocable_v<OnPoint &, int, std::int32_t, std::int32_t, std::int32_t,
                                              std::int32_t, const scan::point_ligne &>)
                onPoint(static_cast<int>(i), static_cast<std::int32_t>(j), slot->x, p.H, number, *slot);
            else
                onPoint(static_cast<int>(i), static_cast<std::int32_t>(j), slot->x, p.H, number);
        });
    }
    return counter;
}

struct MeshCounts {
    std::int32_t points = 0;
    std::int64_t faces = 0;
};

// Counting pass: the points numberPoints numbers and the faces visitFaces
// visits, counted in one walk that reads the sampling once per line (a face
// between lines i and i + 1 is sampled as line i) and makes no vertex. With
// storeNumbers, the points are numbered as numberPoints numbers them.
template <bool storeNumbers, WalkedTable Table, class ReadSampling>
MeshCounts countMesh(Table &lignes, std::int32_t L, ReadSampling &&readSampling)
{
    MeshCounts counts;
    const std::int64_t lastLine = std::min<std::int64_t>(std::int64_t(L) - 1, scan::kLignesMax);
    for (std::int64_t i = 1; i <= lastLine; ++i) {
        const SamplingParams p = readSampling();
        forEachSampledPoint(lignes, i, p, [&](std::int64_t, SlotOf<Table> *slot) {
            if constexpr (storeNumbers)
                slot->numero = counts.points;
            ++counts.points;
        });
        // visitFaces stops one line earlier, whatever bound ends lastLine.
        if (i == lastLine)
            break;
        forEachSampledFace(lignes, i, p, [&](std::int64_t, auto &&...) { ++counts.faces; });
    }
    return counts;
}

// A corner of a face: where its point lies and the number it was given.
struct Corner {
    std::int32_t line, row, x, numero;
};

// Face visit: for lines i = 1..L-2, calls onFace with the numbers of the
// corners of every face forEachSampledFace finds. Returns the number of
// faces. The numbers are those the numbering pass just stored in numbers. A
// writer that needs the corners' places rather than their numbers takes
// onFace(const Corner (&)[4], H).
template <WalkedTable Table, class ReadSampling, class OnFace, class Numbers = TableNumbers>
std::int64_t visitFaces(Table &lignes, std::int32_t L, ReadSampling &&readSampling, OnFace &&onFace,
                        Numbers &&numbers = {})
{
    std::int64_t faces = 0;
    // Line i + 1 must exist in the table too.
    const std::int64_t lastLine = std::min<std::int64_t>(std::int64_t(L) - 2, scan::kLignesMax - 1);
    for (std::int64_t i = 1; i <= lastLine; ++i) {
        const SamplingParams p = readSampling();
        forEachSampledFace(
            lignes, i, p,
            [&](std::int64_t j, SlotOf<Table> &c1, SlotOf<Table> &c2, SlotOf<Table> &c3, SlotOf<Table> &c4) {
                ++faces;
                if constexpr (std::is_invocable_v<OnFace &, std::int32_t, std::int32_t, std::int32_t,
                                                  std::int32_t>) {
                    onFace(numbers(i, j, c1), numbers(i, j + p.r, c2), numbers(i + 1, j + p.r, c3),
                           numbers(i + 1, j, c4));
                } else {
                    const auto line = static_cast<std::int32_t>(i);
                    const auto row = static_cast<std::int32_t>(j);
                    const Corner corners[4] = {{line, row, c1.x, numbers(i, j, c1)},
                                               {line, row + p.r, c2.x, numbers(i, j + p.r, c2)},
                                               {line + 1, row + p.r, c3.x, numbers(i + 1, j + p.r, c3)},
                                               {line + 1, row, c4.x, numbers(i + 1, j, c4)}};
                    onFace(corners, p.H);
                }
            });
    }
    return faces;
}

} // namespace exporting
