#include "export/mesh_formats.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace exporting {

namespace {

// Binary fields are little-endian whatever the machine.
char *putU32(char *p, std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 4);
    } else {
        for (int b = 0; b < 4; ++b)
            p[b] = static_cast<char>(v >> (8 * b));
    }
    return p + 4;
}

char *putFloat(char *p, float v)
{
    return putU32(p, std::bit_cast<std::uint32_t>(v));
}

char *putInt(char *p, std::int32_t v)
{
    return putU32(p, static_cast<std::uint32_t>(v));
}

// The nearest float of each coordinate, rounded once from the extended value.
struct FloatVertex {
    float c[3];
};

FloatVertex floatVertex(const Vertex &v)
{
    return {{static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z)}};
}

// Longest shortest text of a double ("-2.2250738585072014e-308") and of an int.
constexpr std::size_t kDoubleTextMax = 24;
constexpr std::size_t kIntTextMax = 11;

char *putDouble(char *p, long double value)
{
    return std::to_chars(p, p + kDoubleTextMax, static_cast<double>(value)).ptr;
}

// The shortest texts cost about as much as writing them: a coordinate's
// text is kept for the next vertex that has the same one. X depends on the
// column and the line, Y on the row and the height, Z on the column alone.
class TextCache {
public:
    explicit TextCache(std::size_t size) : entries_(size) { }

    // Writes the text of value at p, made afresh unless slot already holds
    // it for this key; slots past the cache are made every time.
    char *put(char *p, std::size_t slot, std::int64_t key, long double value)
    {
        if (slot >= entries_.size())
            return putDouble(p, value);
        Entry &e = entries_[slot];
        if (e.key != key) {
            e.key = key;
            e.length = static_cast<std::uint8_t>(putDouble(e.text, value) - e.text);
        }
        std::memcpy(p, e.text, kDoubleTextMax);
        return p + e.length;
    }

private:
    struct Entry {
        std::int64_t key = INT64_MIN; // none yet
        std::uint8_t length = 0;
        char text[kDoubleTextMax];
    };
    std::vector<Entry> entries_;
};

// Columns beyond this are rare enough to be made every time.
constexpr std::size_t kCachedColumns = 1 << 14;

// One STL triangle: unit normal, three corners, an empty attribute count.
char *putTriangle(char *p, const FloatVertex &a, const FloatVertex &b, const FloatVertex &c)
{
    const double e1[3] = {double(b.c[0]) - a.c[0], double(b.c[1]) - a.c[1], double(b.c[2]) - a.c[2]};
    const double e2[3] = {double(c.c[0]) - a.c[0], double(c.c[1]) - a.c[1], double(c.c[2]) - a.c[2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                   e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double &component : n)
        component = length > 0 && std::isfinite(length) ? component / length : 0.0;
    for (double component : n)
        p = putFloat(p, static_cast<float>(component));
    for (const FloatVertex *v : {&a, &b, &c})
        for (float coordinate : v->c)
            p = putFloat(p, coordinate);
    std::memset(p, 0, 2);
    return p + 2;
}

constexpr std::size_t kStlTriangleSize = 50;

} // namespace

MeshCounts writePly(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                    const std::function<SamplingParams()> &readSampling, const Camera &camera)
{
    const MeshCounts counts = evaluateMesh(lignes, L, readSampling);
    out.write("ply\n"
              "format binary_little_endian 1.0\n"
              "comment written by Tramivo, pixel units\n"
              "element vertex "
              + std::to_string(counts.points)
              + "\n"
                "property float x\n"
                "property float y\n"
                "property float z\n"
                "element face "
              + std::to_string(counts.faces)
              + "\n"
                "property list uchar int vertex_indices\n"
                "end_header\n");
    MeshCounts written;
    written.points = numberPoints(lignes, L, readSampling,
                                  [&](int i, std::int32_t j, std::int32_t x, std::int32_t H, std::int32_t) {
                                      const FloatVertex v = floatVertex(vertexOf(x, i, j, H, camera));
                                      char *p = out.reserve(12);
                                      for (float coordinate : v.c)
                                          p = putFloat(p, coordinate);
                                      out.commit(12);
                                  });
    written.faces = visitFaces(lignes, L, readSampling,
                               [&](std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4) {
                                   char *p = out.reserve(17);
                                   *p++ = 4;
                                   for (std::int32_t corner : {c1, c2, c3, c4})
                                       p = putInt(p, corner);
                                   out.commit(17);
                               });
    return written;
}

MeshCounts writeObj(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                    const std::function<SamplingParams()> &readSampling, const Camera &camera)
{
    out.write("# written by Tramivo, pixel units\n");
    TextCache xTexts(kCachedColumns), yTexts(scan::kTableRows + 1), zTexts(kCachedColumns);
    MeshCounts written;
    written.points = numberPoints(lignes, L, readSampling,
                                  [&](int i, std::int32_t j, std::int32_t x, std::int32_t H, std::int32_t) {
                                      const Vertex v = vertexOf(x, i, j, H, camera);
                                      const auto column = static_cast<std::size_t>(x);
                                      // Room for the texts and the bytes a cached one copies past its end.
                                      char *const line = out.reserve(2 + 3 * (kDoubleTextMax + 1));
                                      char *p = line;
                                      *p++ = 'v';
                                      *p++ = ' ';
                                      p = xTexts.put(p, column, i, v.X);
                                      *p++ = ' ';
                                      p = yTexts.put(p, static_cast<std::size_t>(j), H, v.Y);
                                      *p++ = ' ';
                                      p = zTexts.put(p, column, 0, v.Z);
                                      *p++ = '\n';
                                      out.commit(std::size_t(p - line));
                                  });
    written.faces = visitFaces(lignes, L, readSampling,
                               [&](std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4) {
                                   char *const line = out.reserve(2 + 4 * (kIntTextMax + 1));
                                   char *p = line;
                                   *p++ = 'f';
                                   for (std::int32_t corner : {c1, c2, c3, c4}) {
                                       *p++ = ' ';
                                       p = std::to_chars(p, p + kIntTextMax, std::int64_t(corner) + 1).ptr;
                                   }
                                   *p++ = '\n';
                                   out.commit(std::size_t(p - line));
                               });
    return written;
}

MeshCounts writeStl(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                    const std::function<SamplingParams()> &readSampling, const Camera &camera)
{
    const MeshCounts counts = evaluateMesh(lignes, L, readSampling);
    out.write(std::string_view(kStlHeader, 80));
    char count[4];
    putU32(count, static_cast<std::uint32_t>(2 * counts.faces));
    out.write(std::string_view(count, 4));
    // The counting pass has numbered the points; STL needs their places only.
    MeshCounts written;
    written.points = counts.points;
    written.faces = visitFaces(lignes, L, readSampling, [&](const Corner(&c)[4], std::int32_t H) {
        FloatVertex v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = floatVertex(vertexOf(c[k].x, c[k].line, c[k].row, H, camera));
        char *p = out.reserve(2 * kStlTriangleSize);
        p = putTriangle(p, v[0], v[1], v[2]);
        putTriangle(p, v[0], v[2], v[3]);
        out.commit(2 * kStlTriangleSize);
    });
    return written;
}

} // namespace exporting
