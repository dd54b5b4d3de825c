#include "export/vrml_writer.h"

#include "export/kept_values.h"
#include "export/numbertext.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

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
// ", ", ", -1," and CR LF, and room for the bytes a number may spill.
constexpr std::size_t kFaceLineMax = 5 + 4 * 11 + 3 * 2 + 5 + 2 + 3;

// The four digits of every number below 10000, in one run of characters
// (with room for a four-byte read at the last one's shortest form).
struct FourDigits {
    char text[4 * 10000 + 3];
    constexpr FourDigits() : text{}
    {
        for (int v = 0; v < 10000; ++v) {
            text[4 * v] = char('0' + v / 1000);
            text[4 * v + 1] = char('0' + v / 100 % 10);
            text[4 * v + 2] = char('0' + v / 10 % 10);
            text[4 * v + 3] = char('0' + v % 10);
        }
    }
    const char *of(std::uint32_t v) const { return text + 4 * v; }
};
constexpr FourDigits kFourDigits;

// Writes v < 10000 without leading zeros. Copies four bytes whatever the
// length: the bytes past it are overwritten by what follows.
char *putShort(char *p, std::uint32_t v)
{
    const int length = 1 + (v >= 10) + (v >= 100) + (v >= 1000);
    std::memcpy(p, kFourDigits.of(v) + 4 - length, 4);
    return p + length;
}

// Plain decimal, "-" for a negative value: at most 11 characters, and up to
// three bytes past them may be overwritten.
char *putNumber(char *p, std::int32_t v)
{
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (v < 0) {
        *p++ = '-';
        u = 0u - u;
    }
    if (u < 10000)
        return putShort(p, u);
    if (u < 100000000) {
        p = putShort(p, u / 10000);
    } else {
        p = putShort(p, u / 100000000);
        std::memcpy(p, kFourDigits.of(u / 10000 % 10000), 4);
        p += 4;
    }
    std::memcpy(p, kFourDigits.of(u % 10000), 4);
    return p + 4;
}

void writeFaceLine(platform::TextFile &out, std::int32_t c1, std::int32_t c2, std::int32_t c3,
                   std::int32_t c4)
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

Camera cameraFor(std::int32_t theta, std::int32_t D)
{
    Camera c;
    c.a = workingAngle(theta);
    c.E = lineShift(c.a, D);
    c.sinA = std::sin(static_cast<long double>(c.a));
    return c;
}

Vertex vertexOf(std::int32_t x, std::int32_t i, std::int32_t j, std::int32_t H, const Camera &camera)
{
    return vertexAt(static_cast<long double>(x), i, j, H, camera);
}

Vertex exportedVertex(const scan::LineTable &lignes, std::int32_t x, std::int32_t i, std::int32_t j,
                      std::int32_t H, const Camera &camera)
{
    return camera.centres ? vertexAt(lignes.centre(i, j), i, j, H, camera) : vertexOf(x, i, j, H, camera);
}

MeshCounts evaluateMesh(scan::LineTable &lignes, std::int32_t L,
                        const std::function<SamplingParams()> &readSampling)
{
    return countMesh<true>(lignes, L, readSampling);
}

MeshCounts writeVrml(platform::TextFile &out, scan::LineTable &lignes, std::int32_t L,
                     const std::function<SamplingParams()> &readSampling, const Camera &camera)
{
    for (std::string_view line : kHeader)
        out.writeLine(line);

    // Y's text, by row, for the height it was made for.
    KeptValues<std::int32_t, std::array<char, kCoordinateTextLength>> yTexts(std::size_t(lignes.lastRow())
                                                                             + 1);

    MeshCounts counts;
    counts.points = numberPoints(
        lignes, L, readSampling, [&](int i, std::int32_t j, std::int32_t x, std::int32_t H, std::int32_t) {
            const Vertex v = exportedVertex(lignes, x, i, j, H, camera);
            const auto &y =
                yTexts.get(std::size_t(j), H, [&](auto &text) { formatCoordinate(v.Y, text.data()); });
            char *const line = out.reserve(kVertexLineLength);
            char *p = line;
            std::memcpy(p, "     ", 5);
            p += 5;
            formatCoordinate(v.X, p);
            p += kCoordinateTextLength;
            *p++ = ' ';
            std::memcpy(p, y.data(), kCoordinateTextLength);
            p += kCoordinateTextLength;
            *p++ = ' ';
            formatCoordinate(v.Z, p);
            p += kCoordinateTextLength;
            std::memcpy(p, ",\r\n", 3);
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
