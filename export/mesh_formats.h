#pragma once
// PLY, OBJ and STL beside VRML: the same vertices and quadrilaterals as the
// VRML export with the same settings, taken from the same walk over the
// table and streamed as they are found. Coordinates are the VRML's, in pixel
// units; each is the extended value the VRML rounds to 15 digits, here
// rounded to the nearest double (OBJ) or float (PLY, STL).

#include "export/vrml_writer.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace exporting {

// Binary little-endian PLY: float x, y, z per vertex, then each face as a
// list of four int corners. The counts come first, from a counting pass.
MeshCounts writePly(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                    const std::function<SamplingParams()> &readSampling, const Camera &camera);

// Wavefront OBJ, LF line ends: "v x y z" in the shortest text that reads
// back to the same double, then "f a b c d" with 1-based numbers.
MeshCounts writeObj(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                    const std::function<SamplingParams()> &readSampling, const Camera &camera);

// Binary STL: each quadrilateral (a, b, c, d) as the triangles (a, b, c) and
// (a, c, d) with their unit normals (zero for a degenerate one). The count
// comes first, from a counting pass.
MeshCounts writeStl(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                    const std::function<SamplingParams()> &readSampling, const Camera &camera);

// The 80 bytes that open an STL file; they never begin with "solid", which
// would make readers take the file for text.
inline constexpr std::size_t kStlHeaderSize = 80;
inline constexpr char kStlHeader[kStlHeaderSize + 1] = "Tramivo mesh, binary STL, pixel units";

} // namespace exporting
