#pragma once
// The mesh of the 3D view on plain data: the vertices and faces "Enregistrer"
// would write with the same settings, taken from the writers' own walk, as
// arrays a graphics card draws. The view numbers the vertices in storage of
// its own and never writes the table.

#include "export/vrml_writer.h"
#include "scan/line_table.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace exporting {

// The view's vertex numbers, one place per slot of the line table.
class PreviewNumbers {
public:
    PreviewNumbers() : numbers_(std::size_t(scan::kLineCount) * scan::kTableRows) { }
    // The walk visits slots of the table only.
    std::int32_t &operator()(std::int64_t line, std::int64_t row, scan::point_ligne &)
    {
        return numbers_[std::size_t(line - 1) * scan::kTableRows + std::size_t(row - 1)];
    }

private:
    std::vector<std::int32_t> numbers_;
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
PreviewMesh buildPreviewMesh(scan::LineTable &lignes, std::int32_t L,
                             const std::function<SamplingParams()> &readSampling, const Camera &camera,
                             PreviewNumbers &numbers);

} // namespace exporting
