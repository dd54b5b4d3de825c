#include "export/mesh_formats.h"

#include "export/kept_values.h"
#include "export/numbertext.h"
#include "export/obj_centre_lines.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace exporting {

namespace {

// The binary records, field by field.
constexpr std::size_t kFieldSize = 4;                               // a float, an int or a uint32
constexpr std::size_t kQuadCorners = 4;                             // corners of a face
constexpr std::size_t kPlyVertexSize = 3 * kFieldSize;              // float x, y, z
constexpr std::size_t kPlyFaceSize = 1 + kQuadCorners * kFieldSize; // uchar count, int corners
constexpr std::size_t kStlCountSize = kFieldSize;                   // uint32 triangle count
constexpr std::size_t kStlAttributeSize = 2;                        // uint16 attribute byte count
constexpr std::size_t kStlTriangleSize = 4 * 3 * kFieldSize + kStlAttributeSize; // normal, 3 corners
static_assert(kStlTriangleSize == 50, "the size every STL reader expects");

// Binary fields are little-endian whatever the machine.
char *putU32(char *p, std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, kFieldSize);
    } else {
        for (std::size_t b = 0; b < kFieldSize; ++b)
            p[b] = static_cast<char>(v >> (8 * b));
    }
    return p + kFieldSize;
}

// A run of float or int fields, copied whole where the machine's order is
// the file's.
template <class Field, std::size_t n>
char *putFields(char *p, const Field (&fields)[n])
{
    static_assert(sizeof(Field) == kFieldSize);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, fields, sizeof fields);
        return p + sizeof fields;
    } else {
        for (Field field : fields)
            p = putU32(p, std::bit_cast<std::uint32_t>(field));
        return p;
    }
}

// The nearest float of each coordinate, rounded once from the extended value.
struct FloatVertex {
    float c[3];
};

// The rows a cache by row needs: those the table holds points on.
std::size_t rowsOf(const scan::LineTable &lignes)
{
    return std::size_t(lignes.lastRow()) + 1;
}

// Columns beyond this are rare enough to be made every time.
constexpr std::size_t kCachedColumns = 1 << 14;

// The float vertices of one export: vertexOf's extended values, each rounded
// once to float, without making them all afresh. Y depends on the row and the
// height only, Z on the column alone: both are rounded once and looked up.
// X = x - i E subtracts the product i E formed once per line, and is kept by
// column for the next point of that line in the same column (a traced line
// keeps to a narrow band of columns). The extended operations are vertexOf's
// own, so every float is the same.
class FloatVertices {
public:
    FloatVertices(const Camera &camera, std::size_t rows)
        : camera_(camera), y_(rows), z_(kCachedColumns), x_(kCachedColumns)
    {
        for (std::size_t x = 0; x < z_.size(); ++x)
            z_[x] = static_cast<float>(static_cast<long double>(x) * camera.sinA);
    }

    // At a line's centre: nothing to keep by column.
    FloatVertex at(long double centre, std::int32_t i, std::int32_t j, std::int32_t H)
    {
        return {
            {static_cast<float>(centre - shiftOf(i)), yOf(j, H), static_cast<float>(centre * camera_.sinA)}};
    }

    FloatVertex operator()(std::int32_t x, std::int32_t i, std::int32_t j, std::int32_t H)
    {
        const float Y = yOf(j, H);
        const auto column = static_cast<std::size_t>(x);
        if (column >= z_.size())
            return {{xOf(x, i), Y, static_cast<float>(static_cast<long double>(x) * camera_.sinA)}};
        const float X = x_.get(column, i, [&](float &kept) { kept = xOf(x, i); });
        return {{X, Y, z_[column]}};
    }

private:
    float yOf(std::int32_t j, std::int32_t H)
    {
        return y_.get(static_cast<std::size_t>(j), H, [&](float &y) {
            y = static_cast<float>(static_cast<long double>(H) / 2.0L - static_cast<long double>(j));
        });
    }

    // i E, formed once per line; a face has corners on two lines: one product each.
    long double shiftOf(std::int32_t i)
    {
        Shift &shift = shifts_[i & 1];
        if (i != shift.line) {
            shift.line = i;
            shift.iE = static_cast<long double>(i) * static_cast<long double>(camera_.E);
        }
        return shift.iE;
    }

    float xOf(std::int32_t x, std::int32_t i)
    {
        return static_cast<float>(static_cast<long double>(x) - shiftOf(i));
    }

    const Camera &camera_;
    struct Shift {
        std::int64_t line = std::int64_t(INT32_MIN) - 1; // none yet
        long double iE = 0;
    };
    Shift shifts_[2];
    KeptValues<std::int32_t, float> y_; // by row, for a height
    std::vector<float> z_;              // by column
    KeptValues<std::int32_t, float> x_; // by column, for a line
};

// STL uses a vertex in up to six triangles: the float vertex of each slot of
// the two lines a face spans is made once and kept by row.
class CornerVertices {
public:
    CornerVertices(const Camera &camera, const scan::LineTable &lignes)
        : lignes_(lignes), centres_(camera.centres),
          vertices_(camera, rowsOf(lignes)), kept_{Kept(rowsOf(lignes)), Kept(rowsOf(lignes))}
    { }

    FloatVertex operator()(const Corner &c, std::int32_t H)
    {
        return kept_[c.line & 1].get(
            static_cast<std::size_t>(c.row), std::pair(c.line, H), [&](FloatVertex &v) {
                v = centres_ ? vertices_.at(lignes_.centre(c.line, c.row), c.line, c.row, H)
                             : vertices_(c.x, c.line, c.row, H);
            });
    }

private:
    const scan::LineTable &lignes_;
    bool centres_;
    // By row, for a line and a height.
    using Kept = KeptValues<std::pair<std::int32_t, std::int32_t>, FloatVertex>;
    FloatVertices vertices_;
    Kept kept_[2]; // by line parity
};

constexpr std::size_t kIntTextMax = 11; // "-2147483648"

// Two doubles handled side by side: the normals of a quadrilateral's two
// triangles cost little more than one. Every lane operation is the IEEE one
// (no fused or reordered arithmetic), so each lane is what the scalar
// formula gives.
using Double2 = double __attribute__((vector_size(16)));

Double2 sqrt2(Double2 v)
{
#if defined(__SSE2__)
    return _mm_sqrt_pd(v);
#else
    return Double2{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// One STL triangle: unit normal (given), three corners, an empty attribute count.
char *putTriangle(char *p, const float (&normal)[3], const FloatVertex &a, const FloatVertex &b,
                  const FloatVertex &c)
{
    p = putFields(p, normal);
    for (const FloatVertex *v : {&a, &b, &c})
        p = putFields(p, v->c);
    std::memset(p, 0, kStlAttributeSize);
    return p + kStlAttributeSize;
}

// STL's quadrilaterals, each written as the triangles (a, b, c) and (a, c,
// d) with the unit normal of their edges' cross product (zero when that has
// no finite non-zero length). A normal waits on a square root and three
// divisions: the quadrilaterals are gathered and their normals formed in one
// short loop, where those of successive ones overlap.
class StlQuads {
public:
    explicit StlQuads(platform::TextFile &out) : out_(out) { }
    ~StlQuads() = default;

    // The corners a, b, c, d of the next quadrilateral, filled in place
    // before added().
    FloatVertex *next() { return quads_[size_].v; }
    void added()
    {
        if (++size_ == kBatch)
            flush();
    }

    // Writes what is gathered.
    void flush()
    {
        for (std::size_t q = 0; q < size_; ++q)
            formNormals(quads_[q]);
        for (std::size_t q = 0; q < size_; ++q) {
            const Quad &quad = quads_[q];
            char *p = out_.reserve(2 * kStlTriangleSize);
            p = putTriangle(p, quad.normals[0], quad.v[0], quad.v[1], quad.v[2]);
            putTriangle(p, quad.normals[1], quad.v[0], quad.v[2], quad.v[3]);
            out_.commit(2 * kStlTriangleSize);
        }
        size_ = 0;
    }

private:
    struct Quad {
        FloatVertex v[kQuadCorners];
        float normals[2][3];
    };

    static void formNormals(Quad &quad)
    {
        const FloatVertex &a = quad.v[0], &b = quad.v[1], &c = quad.v[2], &d = quad.v[3];
        // Lane 0 is the first triangle, lane 1 the second.
        Double2 e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            const double ak = a.c[k];
            e1[k] = Double2{double(b.c[k]) - ak, double(c.c[k]) - ak};
            e2[k] = Double2{double(c.c[k]) - ak, double(d.c[k]) - ak};
        }
        const Double2 n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
        const Double2 length = sqrt2(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const auto usable = length > 0 && length <= std::numeric_limits<double>::max();
        for (int k = 0; k < 3; ++k) {
            const Double2 unit = usable ? n[k] / length : Double2{0.0, 0.0};
            quad.normals[0][k] = static_cast<float>(unit[0]);
            quad.normals[1][k] = static_cast<float>(unit[1]);
        }
    }

    static constexpr std::size_t kBatch = 256;
    platform::TextFile &out_;
    Quad quads_[kBatch];
    std::size_t size_ = 0;
};

} // namespace

MeshCounts writePly(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                    const std::function<SamplingParams()> &readSampling, const Camera &camera)
{
    const MeshCounts counts = countMesh<false>(lignes, L, readSampling); // the vertex pass numbers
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
    FloatVertices vertices(camera, rowsOf(lignes));
    written.points = numberPoints(lignes, L, readSampling,
                                  [&](int i, std::int32_t j, std::int32_t x, std::int32_t H, std::int32_t,
                                      const scan::point_ligne &slot) {
                                      const FloatVertex v = camera.centres ? vertices.at(slot.centre, i, j, H)
                                                                           : vertices(x, i, j, H);
                                      putFields(out.reserve(kPlyVertexSize), v.c);
                                      out.commit(kPlyVertexSize);
                                  });
    written.faces = visitFaces(lignes, L, readSampling,
                               [&](std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4) {
                                   char *p = out.reserve(kPlyFaceSize);
                                   *p = static_cast<char>(kQuadCorners);
                                   const std::int32_t corners[kQuadCorners] = {c1, c2, c3, c4};
                                   putFields(p + 1, corners);
                                   out.commit(kPlyFaceSize);
                               });
    return written;
}

MeshCounts writeObj(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                    const std::function<SamplingParams()> &readSampling, const Camera &camera)
{
    out.write("# written by Tramivo, pixel units\n");
    MeshCounts written;
    if (camera.centres) {
        ObjCentreLines lines(out, camera, rowsOf(lignes));
        written.points =
            numberPoints(lignes, L, readSampling,
                         [&](int i, std::int32_t j, std::int32_t, std::int32_t H, std::int32_t,
                             const scan::point_ligne &slot) { lines.add(slot.centre, i, j, H); });
        lines.finish();
    } else {
        // Texts kept by column (X for a line, Z) and by row (Y for a height).
        TextCache xTexts(kCachedColumns), yTexts(rowsOf(lignes)), zTexts(kCachedColumns);
        written.points = numberPoints(
            lignes, L, readSampling,
            [&](int i, std::int32_t j, std::int32_t x, std::int32_t H, std::int32_t) {
                const Vertex v = vertexOf(x, i, j, H, camera);
                const auto column = static_cast<std::size_t>(x);
                char *const line = out.reserve(kObjVertexRoom);
                char *const end = putObjVertex(
                    line, [&](char *p) { return xTexts.put(p, column, i, [&] { return v.X; }); },
                    [&](char *p) {
                        return yTexts.put(p, static_cast<std::size_t>(j), H, [&] { return v.Y; });
                    },
                    [&](char *p) { return zTexts.put(p, column, 0, [&] { return v.Z; }); });
                out.commit(std::size_t(end - line));
            });
    }
    written.faces = visitFaces(lignes, L, readSampling,
                               [&](std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4) {
                                   char *const line = out.reserve(2 + kQuadCorners * (kIntTextMax + 1));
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
    out.write(std::string_view(kStlHeader, kStlHeaderSize));
    char count[kStlCountSize];
    putU32(count, static_cast<std::uint32_t>(2 * counts.faces));
    out.write(std::string_view(count, kStlCountSize));
    // The counting pass has numbered the points; STL needs their places only.
    MeshCounts written;
    written.points = counts.points;
    CornerVertices vertices(camera, lignes);
    StlQuads quads(out);
    written.faces = visitFaces(lignes, L, readSampling, [&](const Corner(&c)[kQuadCorners], std::int32_t H) {
        FloatVertex *v = quads.next();
        for (std::size_t k = 0; k < kQuadCorners; ++k)
            v[k] = vertices(c[k], H);
        quads.added();
    });
    quads.flush();
    return written;
}

} // namespace exporting
