#pragma once
// The mesh of the 3D view on plain data: the vertices and faces "Enregistrer"
// would write with the same settings, taken from the writers' own walk, as
// arrays a graphics card draws. The view walks the table read-only, numbering
// the vertices in storage of its own: the lines the history shares with the
// table stay shared (a walk that may write would copy each one).

#include "export/vrml_writer.h"
#include "scan/line_table.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace exporting {

// The view's vertex numbers, one place per slot of the line table the walk
// visits, made as it visits them (the table grows with the lines and rows
// used: so does this).
class PreviewNumbers {
public:
    std::int32_t &operator()(std::int64_t line, std::int64_t row, const scan::point_ligne &)
    {
        if (std::size_t(line) > lines_.size())
            lines_.resize(std::size_t(line));
        Line &l = lines_[std::size_t(line - 1)];
        if (l.numbers.empty()) {
            l.first = row;
        } else if (row < l.first) {
            l.numbers.insert(l.numbers.begin(), std::size_t(l.first - row), 0);
            l.first = row;
        }
        if (std::size_t(row - l.first) >= l.numbers.size())
            l.numbers.resize(std::size_t(row - l.first) + 1);
        return l.numbers[std::size_t(row - l.first)];
    }

private:
    struct Line {
        std::int64_t first = 0; // row of numbers[0]
        std::vector<std::int32_t> numbers;
    };
    std::vector<Line> lines_; // line n at n - 1
};

// The box around a set of points; empty until one is added.
struct Box {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    bool empty = true;
    void add(const float *p); // x, y, z
};

struct PreviewMesh {
    std::vector<float> positions;         // x, y, z of each vertex, by vertex number
    std::vector<float> normals;           // unit x, y, z of each vertex (the mean of its faces')
    std::vector<std::uint32_t> triangles; // each face (a, b, c, d) as (a, b, c) and (a, c, d)
    std::int64_t faces = 0;
    Box bounds; // of the vertices of the faces: what is drawn
};

// The mesh the writers walk: a vertex per sampled point (vertexOf, rounded
// once to float) and the quadrilaterals whose four corners hold points.
PreviewMesh buildPreviewMesh(const scan::LineTable &lignes, std::int32_t L,
                             const std::function<SamplingParams()> &readSampling, const Camera &camera,
                             PreviewNumbers &numbers);

} // namespace exporting
