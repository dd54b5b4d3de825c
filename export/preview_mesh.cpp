#include "export/preview_mesh.h"

#include <algorithm>
#include <cmath>

namespace exporting {

namespace {

// Below this length a normal has no direction: such a vertex faces the viewer.
constexpr float kShortestNormal = 1e-20f;
// Two triangles of three corners.
constexpr std::size_t kIndicesPerFace = 6;

void addCross(float *to, const float *a, const float *b, const float *c, const float *d)
{
    // The quadrilateral's normal: the cross product of its diagonals, as long
    // as twice its area, so that larger faces weigh more.
    const float e[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float f[3] = {d[0] - b[0], d[1] - b[1], d[2] - b[2]};
    to[0] += e[1] * f[2] - e[2] * f[1];
    to[1] += e[2] * f[0] - e[0] * f[2];
    to[2] += e[0] * f[1] - e[1] * f[0];
}

void normalise(std::vector<float> &normals)
{
    for (std::size_t v = 0; v + 2 < normals.size(); v += 3) {
        float *n = &normals[v];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > kShortestNormal && std::isfinite(length)) {
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        } else {
            n[0] = n[1] = 0;
            n[2] = 1;
        }
    }
}

} // namespace

void Box::add(const float *p)
{
    for (int k = 0; k < 3; ++k) {
        min[k] = empty ? p[k] : std::min(min[k], p[k]);
        max[k] = empty ? p[k] : std::max(max[k], p[k]);
    }
    empty = false;
}

PreviewMesh buildPreviewMesh(const scan::LineTable &lignes, std::int32_t L,
                             const std::function<SamplingParams()> &readSampling, const Camera &camera,
                             PreviewNumbers &numbers)
{
    PreviewMesh mesh;
    const std::int32_t points = numberPoints(
        lignes, L, readSampling,
        [&](int i, std::int32_t j, std::int32_t x, std::int32_t H, std::int32_t) {
            const Vertex v = exportedVertex(lignes, x, i, j, H, camera);
            mesh.positions.insert(
                mesh.positions.end(),
                {static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z)});
        },
        numbers);
    mesh.normals.assign(mesh.positions.size(), 0.0f);
    const auto vertexCount = static_cast<std::uint32_t>(points);
    visitFaces(
        lignes, L, readSampling,
        [&](std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4) {
            const std::uint32_t c[4] = {std::uint32_t(c1), std::uint32_t(c2), std::uint32_t(c3),
                                        std::uint32_t(c4)};
            // The walk numbers every corner before it visits the faces; a
            // number outside the vertices would make the card read beyond
            // its buffer, so such a face is never drawn.
            if (std::any_of(std::begin(c), std::end(c), [&](std::uint32_t n) { return n >= vertexCount; }))
                return;
            const float *p[4];
            for (int k = 0; k < 4; ++k) {
                p[k] = &mesh.positions[3 * std::size_t(c[k])];
                mesh.bounds.add(p[k]);
            }
            for (std::uint32_t corner : c)
                addCross(&mesh.normals[3 * std::size_t(corner)], p[0], p[1], p[2], p[3]);
            mesh.triangles.insert(mesh.triangles.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
        },
        numbers);
    mesh.faces = std::int64_t(mesh.triangles.size() / kIndicesPerFace);
    normalise(mesh.normals);
    return mesh;
}

} // namespace exporting
