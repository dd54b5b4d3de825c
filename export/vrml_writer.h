#pragma once
// The VRML 1.0 writer: one vertex line per sampled point and one face line
// per quadrilateral, streamed to the file as the shared walk finds them.

#include "export/mesh_walk.h"
#include "platform/textfile/textfile.h"

#include <cstdint>
#include <functional>

namespace exporting {

// The working angle a = (90 - theta) * pi / 180, formed in extended
// precision and stored as a double.
double workingAngle(std::int32_t theta);

// The shift per line E = sin(a) / cos(a) * D, formed in extended precision
// and stored as a double.
double lineShift(double a, std::int32_t D);

// What an export derives once from theta and D.
struct Camera {
    double a = 0;         // working angle, radians
    double E = 0;         // shift per line
    long double sinA = 0; // sin(a), the same for every vertex
    // "Centres des lignes (sous-pixel)": each vertex at its line's centre on
    // the row (X = c - i E, Z = c sin a) instead of its point's column.
    bool centres = false;
};
Camera cameraFor(std::int32_t theta, std::int32_t D);

struct Vertex {
    long double X, Y, Z;
};

// The vertex of the point in column x of line i, row j, for an Image1 of height H.
Vertex vertexOf(std::int32_t x, std::int32_t i, std::int32_t j, std::int32_t H, const Camera &camera);
// The same at a column with a fraction: a line's centre. Inline: the export
// at the centres forms one for every point.
inline Vertex vertexAt(long double column, std::int32_t i, std::int32_t j, std::int32_t H,
                       const Camera &camera)
{
    return Vertex{
        column - static_cast<long double>(i) * static_cast<long double>(camera.E),
        static_cast<long double>(H) / 2.0L - static_cast<long double>(j),
        column * camera.sinA,
    };
}
// The vertex the export writes for the point (x, its slot's centre) of line
// i, row j: vertexOf, or vertexAt the centre when camera.centres.
Vertex exportedVertex(const scan::LineTable &lignes, std::int32_t x, std::int32_t i, std::int32_t j,
                      std::int32_t H, const Camera &camera);

// Vertex line: five blanks, X, Y and Z in 23 characters each separated by a
// blank, then ",": 77 characters and CR LF.
inline constexpr std::size_t kVertexLineLength = 79;

// Numbers the points and counts the faces (what "Evaluer" shows).
MeshCounts evaluateMesh(scan::LineTable &lignes, std::int32_t L,
                        const std::function<SamplingParams()> &readSampling);

// Writes the whole file: header, vertex lines as the points are numbered,
// then the face lines. The file is neither opened nor closed here.
MeshCounts writeVrml(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                     const std::function<SamplingParams()> &readSampling, const Camera &camera);

} // namespace exporting
