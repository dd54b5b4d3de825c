#include "export/vrml_writer.h"

#include "export/numbertext.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace exporting {

namespace {

// pi rounded to the 64-bit significand of the extended format.
constexpr long double kPi = 3.14159265358979323846264338327950288L;

constexpr std::string_view kHeader[] = {
    "#VRML V1.0 ascii",
    "#Tramivo",
    "#https://tramivo.example.org",
    "#contact@example.org",
    " ",
    "PointLight {",
    "on         TRUE",
    "intensity  1",
    "color      1 1 1",
    "location   1000 1000 1000",
    "}",
    "Separator {",
    " DEF Objet_001 Separator {",
    "  Coordinate3 {",
    "   point [",
};

constexpr std::string_view kPointsEnd[] = {
    "    ]",
    "   }",
    "   IndexedFaceSet {",
    "    coordIndex [",
};

constexpr std::string_view kFacesEnd[] = {
    "    ]",
    "   }",
    "  }",
    " }",
};

// Longest face line: five blanks, four numbers of up to 11 characters, three
// ", ", ", -1," and CR LF.
constexpr std::size_t kFaceLineMax = 5 + 4 * 11 + 3 * 2 + 5 + 2;

char *putNumber(char *p, std::int32_t v)
{
    return std::to_chars(p, p + 11, v).ptr;
}

void writeFaceLine(platform::TextFile &out, std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4)
{
    char *const start = out.reserve(kFaceLineMax);
    char *p = start;
    std::memcpy(p, "     ", 5);
    p += 5;
    p = putNumber(p, c1);
    std::memcpy(p, ", ", 2);
    p = putNumber(p + 2, c2);
    std::memcpy(p, ", ", 2);
    p = putNumber(p + 2, c3);
    std::memcpy(p, ", ", 2);
    p = putNumber(p + 2, c4);
    std::memcpy(p, ", -1,\r\n", 7);
    p += 7;
    out.commit(std::size_t(p - start));
}

} // namespace

double workingAngle(std::int32_t theta)
{
    return static_cast<double>((90.0L - static_cast<long double>(theta)) * kPi / 180.0L);
}

double lineShift(double a, std::int32_t D)
{
    const long double la = a;
    return static_cast<double>(std::sin(la) / std::cos(la) * static_cast<long double>(D));
}

Vertex vertexOf(std::int32_t x, std::int32_t i, std::int32_t j, std::int32_t H, double a, double E)
{
    const long double lx = x;
    return Vertex{
        lx - static_cast<long double>(i) * static_cast<long double>(E),
        static_cast<long double>(H) / 2.0L - static_cast<long double>(j),
        lx * std::sin(static_cast<long double>(a)),
    };
}

void formatVertexLine(const Vertex &v, char *out)
{
    std::memcpy(out, "     ", 5);
    char *p = out + 5;
    formatCoordinate(v.X, p);
    p += kCoordinateTextLength;
    *p++ = ' ';
    formatCoordinate(v.Y, p);
    p += kCoordinateTextLength;
    *p++ = ' ';
    formatCoordinate(v.Z, p);
    p += kCoordinateTextLength;
    std::memcpy(p, ",\r\n", 3);
}

MeshCounts evaluateMesh(scan::LineTable &lignes, std::int32_t L, const std::function<SamplingParams()> &readSampling)
{
    MeshCounts counts;
    counts.points = numberPoints(lignes, L, readSampling, [](int, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {});
    counts.faces = visitFaces(lignes, L, readSampling, [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) {});
    return counts;
}

MeshCounts writeVrml(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                     const std::function<SamplingParams()> &readSampling, double a, double E)
{
    for (std::string_view line : kHeader)
        out.writeLine(line);

    MeshCounts counts;
    counts.points = numberPoints(lignes, L, readSampling,
                                 [&](int i, std::int32_t j, std::int32_t x, std::int32_t H, std::int32_t) {
                                     char *line = out.reserve(kVertexLineLength);
                                     formatVertexLine(vertexOf(x, i, j, H, a, E), line);
                                     out.commit(kVertexLineLength);
                                 });
    for (std::string_view line : kPointsEnd)
        out.writeLine(line);

    counts.faces = visitFaces(lignes, L, readSampling,
                              [&](std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4) {
                                  writeFaceLine(out, c1, c2, c3, c4);
                              });
    for (std::string_view line : kFacesEnd)
        out.writeLine(line);
    return counts;
}

} // namespace exporting
