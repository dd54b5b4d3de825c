// PLY, OBJ and STL exports: each holds the VRML export's mesh, read back by
// the Open Asset Import Library and by small parsers of our own; empty
// tables and failures in every format.

#include "export/mesh_formats.h"
#include "export/numbertext.h"
#include "export_fixture.h"

#include <QCheckBox>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

using namespace export_fixture;

namespace {

using Face = std::array<int, 4>;
using Point = std::array<float, 3>;
// Each coordinate goes from long double to float in one conversion. Going through double first
// could round twice and give a neighbouring float, which the exact comparisons in the tests would
// refuse.
Point floatPoint(const std::array<long double, 3> &v)
{
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Reads four bytes as a little-endian number whatever the host's byte order. It checks no bounds,
// so the parsers compare the file's size with its counts before they call it past the fixed
// headers.
std::uint32_t u32At(const std::string &b, std::size_t pos)
{
    // The highest byte goes in first: bytes 01 02 00 00 give 0, 0, 2, then 2 * 256 + 1 = 513. The
    // cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bits
    // already gathered.
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<unsigned char>(b[pos + std::size_t(k)]);
    return v;
}

float floatAt(const std::string &b, std::size_t pos)
{
    // Copies the bits rather than casting a pointer, which would break the aliasing rules. The
    // value is therefore the stored one, bit for bit.
    const std::uint32_t bits = u32At(b, pos);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// `ok` turns true only at the end of parsePly. It tells a mesh that is really empty from one whose
// reading stopped early, since both have empty lists.
struct PlyMesh {
    bool ok = false;
    std::vector<Point> vertices;
    std::vector<Face> faces;
};

// Our reading of a PLY export: the exact header, then the binary data
// filling the rest of the file.
PlyMesh parsePly(const std::string &b)
{
    PlyMesh m;
    // `used` must start at 0. When the text differs after the second count, sscanf still returns 2
    // but never reaches %n; `used` then points at the 'p' of "ply" instead of a newline, and the
    // check below refuses the file.
    int n = -1, faceCount = -1, used = 0;
    // sscanf does not count %n, so a full match gives 2. The format stops before the header's last
    // newline because white space in a format matches any run of it, and would also swallow data
    // bytes that happen to be 10 or 32.
    const int fields =
        std::sscanf(b.c_str(),
                    "ply\nformat binary_little_endian 1.0\ncomment written by Tramivo, pixel "
                    "units\nelement vertex %d\nproperty float x\nproperty float y\nproperty float "
                    "z\nelement face %d\nproperty list uchar int vertex_indices\nend_header%n",
                    &n, &faceCount, &used);
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // here and the return is a separate step.
    EXPECT_EQ(fields, 2) << "PLY header";
    if (fields != 2 || b[std::size_t(used)] != '\n')
        return m;
    std::size_t pos = std::size_t(used) + 1;
    // A vertex takes three 4-byte floats, a face one count byte and four 4-byte numbers. 29
    // vertices and 14 faces make 348 + 238 = 586 bytes after the header; one byte more or less is
    // refused, which also keeps the reads below inside the string.
    EXPECT_EQ(b.size(), pos + 12 * std::size_t(n) + 17 * std::size_t(faceCount)) << "PLY data size";
    if (b.size() != pos + 12 * std::size_t(n) + 17 * std::size_t(faceCount))
        return m;
    for (int v = 0; v < n; ++v, pos += 12)
        m.vertices.push_back({{floatAt(b, pos), floatAt(b, pos + 4), floatAt(b, pos + 8)}});
    for (int f = 0; f < faceCount; ++f, pos += 17) {
        // A wrong corner count is reported but does not change the stride, which stays at the 17
        // bytes of a quadrilateral.
        EXPECT_EQ(b[pos], 4) << "corners of face " << f;
        m.faces.push_back({int(u32At(b, pos + 1)), int(u32At(b, pos + 5)), int(u32At(b, pos + 9)),
                           int(u32At(b, pos + 13))});
    }
    m.ok = true;
    return m;
}

// One 50-byte record of the file without its last two bytes: the normal as stored, which the tests
// compare with one worked out from the corners, then the three corners.
struct StlTriangle {
    float normal[3];
    Point corner[3];
};

// Our reading of a binary STL export.
std::vector<StlTriangle> parseStl(const std::string &b, bool &ok)
{
    std::vector<StlTriangle> out;
    // 80 bytes of header and the 4-byte count are the least a binary STL can hold. A header
    // beginning with "solid" is how the text form of STL starts, so readers could take the file
    // for that form.
    ok = b.size() >= 84 && b.compare(0, 5, "solid") != 0;
    EXPECT_TRUE(ok) << "STL header";
    if (!ok)
        return out;
    const std::uint32_t count = u32At(b, 80);
    // The size must match the count exactly: 12 triangles need 84 + 600 = 684 bytes. The loop
    // tests `ok` as well, so a false count never leads to a read past the end.
    ok = b.size() == 84 + 50 * std::size_t(count);
    EXPECT_TRUE(ok) << "STL size " << b.size() << " for " << count << " triangles";
    for (std::size_t t = 0; ok && t < count; ++t) {
        const std::size_t pos = 84 + 50 * t;
        StlTriangle tri;
        for (std::size_t c = 0; c < 3; ++c)
            tri.normal[c] = floatAt(b, pos + 4 * c);
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t c = 0; c < 3; ++c)
                tri.corner[k][c] = floatAt(b, pos + 12 + 12 * k + 4 * c);
        // The two zero bytes are built with a length because a literal "\0\0" passed as a C string
        // would count as empty.
        EXPECT_EQ(b.compare(pos + 48, 2, std::string(2, '\0')), 0) << "attribute of triangle " << t;
        out.push_back(tri);
    }
    return out;
}

// `texts` keeps the three coordinates of each vertex as written, so that the digits can be counted
// later: coordinate c of vertex v is texts[3 * v + c].
struct ObjMesh {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::string> texts;
    std::vector<Face> faces; // 1-based as written
};

// Our reading of an OBJ export: LF lines, a comment, then "v" and "f" lines.
ObjMesh parseObj(const std::string &b)
{
    ObjMesh m;
    EXPECT_EQ(b.find('\r'), std::string::npos) << "OBJ lines end with LF alone";
    EXPECT_TRUE(b.empty() || b.back() == '\n');
    std::istringstream in(b);
    std::string line;
    EXPECT_TRUE(std::getline(in, line) && line.rfind("# ", 0) == 0
                && line.find("Tramivo") != std::string::npos)
        << "first line: " << line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "v") {
            std::array<double, 3> v{};
            for (double &c : v) {
                std::string token;
                fields >> token;
                // from_chars ignores the locale and takes neither leading spaces nor a plus sign.
                // Comparing `end` with the token's end refuses trailing characters. A token that
                // fails is still stored below, which keeps three texts per vertex.
                const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), c);
                EXPECT_TRUE(ec == std::errc() && end == token.data() + token.size()) << line;
                m.texts.push_back(token);
            }
            m.vertices.push_back(v);
        } else if (kind == "f") {
            // A missing corner stays 0, which can equal no 1-based vertex number when the faces
            // are compared.
            Face f{};
            for (int &c : f)
                fields >> c;
            m.faces.push_back(f);
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
        std::string rest;
        // Catches a fourth coordinate, a fifth corner, or the "7/7" notation, of which the integer
        // read would leave "/7" behind.
        EXPECT_FALSE(fields >> rest) << "extra text: " << line;
    }
    return m;
}

// The number of significant digits of a decimal text, and the fewest with
// which some decimal reads back as d.
int significantDigits(const std::string &text)
{
    // The exponent is cut off first so that its digits do not count. "0.0150" gives 00150, then
    // 150, then 15: two digits. Dropping the zeros at both ends makes "100" and "1e2" count alike.
    std::string digits;
    for (char ch : text.substr(0, text.find_first_of("eE")))
        if (ch >= '0' && ch <= '9')
            digits += ch;
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    // A text of zeros alone leaves nothing, yet counts as one digit, as fewestDigits answers for
    // 0.
    return std::max<int>(1, int(digits.size()));
}

int fewestDigits(double d)
{
    // "%.*e" writes one digit before the point and p - 1 after it, so p is the number of
    // significant digits. For 15, p = 1 reads back as 20 and p = 2 as 15, so the answer is 2.
    // Seventeen digits are enough for every double.
    for (int p = 1; p < 17; ++p) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*e", p - 1, d);
        if (std::strtod(text, nullptr) == d)
            return p;
    }
    return 17;
}

class MeshFormatsTest : public ExportFixture { };

TEST_F(MeshFormatsTest, EveryFormatHoldsTheVrmlMesh)
{
    fewLines();
    box->ptsfac->setText(QStringLiteral("unchanged"));
    const VrmlContent vrml = readVrmlContent(exportAs(SaveFilter::Vrml, "scan.wrl"));
    ASSERT_EQ(vrml.vertices.size(), 29u);
    ASSERT_EQ(vrml.faces.size(), 14u);

    struct Case {
        SaveFilter filter;
        const char *name;
        unsigned cornersPerFace;
    };
    for (const Case &c : {Case{SaveFilter::Ply, "scan.ply", 4}, Case{SaveFilter::Obj, "scan.obj", 4},
                          Case{SaveFilter::Stl, "scan.stl", 3}}) {
        SCOPED_TRACE(c.name);
        exportAs(c.filter, c.name);
        std::string error;
        const auto faces = facesReadByAssimp(dir / c.name, error);
        ASSERT_TRUE(error.empty()) << error;
        // Quadrilaterals as such, or each as two triangles (a, b, c), (a, c, d).
        std::vector<std::vector<Point>> expected;
        for (const Face &f : vrml.faces) {
            std::vector<Point> quad;
            for (int corner : f)
                quad.push_back(floatPoint(vrml.vertices[std::size_t(corner)]));
            if (c.cornersPerFace == 4) {
                expected.push_back(quad);
            } else {
                // Both triangles start at corner a and keep the quadrilateral's turning direction,
                // so their normals point to the same side. The 14 faces become 28 triangles in
                // this order.
                expected.push_back({quad[0], quad[1], quad[2]});
                expected.push_back({quad[0], quad[2], quad[3]});
            }
        }
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(faces.size(), expected.size());
        for (std::size_t f = 0; f < faces.size(); ++f)
            EXPECT_TRUE(faces[f] == expected[f]) << "face " << f;
    }

    // The files themselves: PLY's vertex list and faces are the VRML's.
    const PlyMesh ply = parsePly(readAll(dir / "scan.ply"));
    ASSERT_TRUE(ply.ok);
    ASSERT_EQ(ply.vertices.size(), vrml.vertices.size());
    for (std::size_t v = 0; v < ply.vertices.size(); ++v)
        EXPECT_TRUE(ply.vertices[v] == floatPoint(vrml.vertices[v])) << "vertex " << v;
    EXPECT_EQ(ply.faces, vrml.faces);

    // STL's normals: unit, across both edges, on the side the corners turn to.
    bool ok = false;
    const auto triangles = parseStl(readAll(dir / "scan.stl"), ok);
    ASSERT_TRUE(ok);
    for (const StlTriangle &t : triangles) {
        // The edges are taken in double from the stored float corners, so only the normal's own
        // rounding has to fit the tolerance. The length is not 0 here: neighbouring lines lie 7
        // columns apart on the same row.
        double e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = double(t.corner[1][k]) - t.corner[0][k];
            e2[k] = double(t.corner[2][k]) - t.corner[0][k];
        }
        const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
        const double length = std::hypot(cross[0], cross[1], cross[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(t.normal[k], cross[k] / length, 1e-6);
    }

    // The exports leave the label alone and the numbers as the VRML's.
    EXPECT_EQ(box->ptsfac->text(), QStringLiteral("unchanged"));
    EXPECT_EQ(child->lignes.at(4, 35).numero, 28);
    EXPECT_TRUE(errors.messages().isEmpty());
}

// "Centres des lignes (sous-pixel)" in every format: the vertices at the
// lines' centres, read back by the Open Asset Import Library and by our
// parsers; the faces and counts unchanged. Unchecked, a table with centres
// gives the bytes it gives without them.
TEST_F(MeshFormatsTest, EveryFormatPlacesTheVerticesAtTheCentresWhenAsked)
{
    struct Case {
        SaveFilter filter;
        const char *name;
    };
    const Case cases[] = {
        {SaveFilter::Ply, "scan.ply"}, {SaveFilter::Obj, "scan.obj"}, {SaveFilter::Stl, "scan.stl"}};
    fewLines();
    std::vector<std::string> plain;
    for (const Case &c : cases)
        plain.push_back(exportAs(c.filter, std::string("plain-") + c.name));
    fewLinesWithCentres();
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(exportAs(cases[k].filter, std::string("unchecked-") + cases[k].name), plain[k])
            << cases[k].name;

    box->CheckCentres->setChecked(true);
    const auto expected = verticesAtCentres(5, 10, 60, 40);
    const VrmlContent vrml = readVrmlContent(exportAs(SaveFilter::Vrml, "scan.wrl"));
    ASSERT_EQ(vrml.vertices.size(), expected.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exportAs(c.filter, c.name);
        std::string error;
        const auto faces = facesReadByAssimp(dir / c.name, error);
        ASSERT_TRUE(error.empty()) << error;
        const std::size_t perQuad = c.filter == SaveFilter::Stl ? 2 : 1;
        ASSERT_EQ(faces.size(), perQuad * vrml.faces.size());
        for (std::size_t f = 0; f < vrml.faces.size(); ++f) {
            // The quadrilateral's corners, or the triangles (a, b, c), (a, c, d).
            const Face &q = vrml.faces[f];
            const std::vector<std::vector<int>> parts = perQuad == 1
                ? std::vector<std::vector<int>>{{q[0], q[1], q[2], q[3]}}
                : std::vector<std::vector<int>>{{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
            for (std::size_t p = 0; p < parts.size(); ++p)
                for (std::size_t k = 0; k < parts[p].size(); ++k)
                    for (std::size_t axis = 0; axis < 3; ++axis)
                        EXPECT_NEAR(faces[perQuad * f + p][k][axis], expected[std::size_t(parts[p][k])][axis],
                                    1e-3)
                            << "face " << f << " corner " << k;
        }
    }
    const PlyMesh ply = parsePly(readAll(dir / "scan.ply"));
    ASSERT_TRUE(ply.ok);
    ASSERT_EQ(ply.vertices.size(), expected.size());
    EXPECT_EQ(ply.faces, vrml.faces);
    const ObjMesh obj = parseObj(readAll(dir / "scan.obj"));
    ASSERT_EQ(obj.vertices.size(), expected.size());
    for (std::size_t v = 0; v < expected.size(); ++v)
        for (std::size_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(ply.vertices[v][axis], float(vrml.vertices[v][axis])) << "vertex " << v;
            EXPECT_NEAR(obj.vertices[v][axis], expected[v][axis], 1e-9) << "vertex " << v;
        }
    QTest::mouseClick(box->Button1, Qt::LeftButton); // "Evaluer" counts the same
    EXPECT_EQ(box->ptsfac->text(), QStringLiteral("29 points        14 faces"));
}

// OBJ at the centres makes its lines on two threads, a batch at a time: with
// every centre on its point's column the vertices are the very values of the
// unchecked export, and so must be the bytes, over many batches and a part
// of one. A write that fails among them is reported like any other.
TEST_F(MeshFormatsTest, ObjAtCentresOnTheColumnsWritesTheUncheckedBytes)
{
    constexpr int kLines = 31, kRows = 700; // 21,000 points, past columns kept and not
    setPicture(kRows);
    child->ligne_courante = kLines + 1;
    for (int i = 1; i <= kLines; ++i)
        for (int j = 1; j <= kRows; ++j) {
            const std::int32_t x = (i == 7 && j % 5 == 0) ? 20'000 + j : 100 + 3 * i + (j * 7) % 40;
            if ((i * j) % 97 != 0) // a few holes
                child->lignes.pose(i, j, x, x);
        }
    setParameters(1, 10, 60);
    const std::string unchecked = exportAs(SaveFilter::Obj, "unchecked.obj");
    ASSERT_GT(unchecked.size(), 900'000u);
    box->CheckCentres->setChecked(true);
    EXPECT_TRUE(exportAs(SaveFilter::Obj, "checked.obj") == unchecked);
    setParameters(3, 10, 60); // a part of a batch at the end
    box->CheckCentres->setChecked(false);
    const std::string sampled = exportAs(SaveFilter::Obj, "sampled-unchecked.obj");
    box->CheckCentres->setChecked(true);
    EXPECT_TRUE(exportAs(SaveFilter::Obj, "sampled-checked.obj") == sampled);

    if (::access("/dev/full", W_OK) != 0) {
        std::cout << "[  SKIPPED ] full device: no /dev/full" << std::endl;
        return;
    }
    fs::create_symlink("/dev/full", dir / "full.obj");
    errors.clear();
    box->show();
    pressSave(Tsaveasbox::SaveChoice{q(dir / "full.obj"), SaveFilter::Obj});
    EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("Erreur E/S 28.")});
    EXPECT_TRUE(box->isVisible());
}

TEST_F(MeshFormatsTest, ObjHoldsTheNearestDoubleInItsShortestText)
{
    fewLines();
    const VrmlContent vrml = readVrmlContent(exportAs(SaveFilter::Vrml, "scan.wrl"));
    const ObjMesh obj = parseObj(exportAs(SaveFilter::Obj, "scan.obj"));

    // The extended values the VRML rounds to 15 digits, in the walk's order.
    const exporting::Camera camera = exporting::cameraFor(60, 10);
    std::vector<exporting::Vertex> extended;
    // This repeats the order of the exported vertices, line by line and then down the rows, and
    // skips the same holes. One point too many would shift every later comparison.
    for (int i = 1; i <= 4; ++i)
        for (int j = 5; j <= 40; j += 5)
            if (child->lignes.at(i, j).x > 0)
                extended.push_back(exporting::vertexOf(child->lignes.at(i, j).x, i, j, 40, camera));
    ASSERT_EQ(obj.vertices.size(), extended.size());
    ASSERT_EQ(vrml.vertices.size(), extended.size());
    for (std::size_t v = 0; v < extended.size(); ++v) {
        const long double e[3] = {extended[v].X, extended[v].Y, extended[v].Z};
        for (std::size_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(obj.texts[3 * v + c]);
            // The VRML wrote this very value.
            char text[exporting::kCoordinateTextLength];
            // The text fills the whole array, so the string is built with the array's size and
            // relies on no terminating NUL.
            exporting::formatCoordinate(e[c], text);
            EXPECT_EQ(std::string(text, sizeof text), vrml.texts[3 * v + c]);
            // Exact equality shows that the text reads back as the nearest double; the digit count
            // after it shows that no shorter text would do.
            EXPECT_EQ(obj.vertices[v][c], static_cast<double>(e[c]));
            EXPECT_EQ(significantDigits(obj.texts[3 * v + c]), fewestDigits(obj.vertices[v][c]));
        }
    }
    // Vertex 0, line 1 row 5, column 109: X = 109 - 10 tan 30 deg, Y = 15, Z = 109 sin 30 deg.
    EXPECT_NEAR(obj.vertices[0][0], 109 - 10 / std::sqrt(3.0), 1e-12);
    EXPECT_EQ(obj.texts[1], "15");
    EXPECT_NEAR(obj.vertices[0][2], 54.5, 1e-12);

    ASSERT_EQ(obj.faces.size(), vrml.faces.size());
    for (std::size_t f = 0; f < obj.faces.size(); ++f)
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(obj.faces[f][k], vrml.faces[f][k] + 1) << "face " << f;
}

TEST_F(MeshFormatsTest, PlyAndStlHoldEachVertexRoundedOnceToFloatInAnyColumn)
{
    // Columns on both sides of 16384, up to the largest; lines 1 to 3 share
    // columns, whose X differs from line to line.
    const std::int32_t columns[] = {1, 16383, 16384, 16385, 1'000'003, INT32_MAX};
    setPicture(20);
    child->ligne_courante = 4;
    for (int i = 1; i <= 3; ++i)
        for (int k = 0; k < 4; ++k)
            setPoint(i, 5 * (k + 1), columns[(i + k) % 6]);
    setParameters(5, 10, 60);

    const exporting::Camera camera = exporting::cameraFor(60, 10);
    // Starts from the extended values rather than from the VRML text, whose 15 digits are already
    // a rounding.
    const auto expected = [&](int i, int j) {
        const exporting::Vertex v = exporting::vertexOf(child->lignes.at(i, j).x, i, j, 20, camera);
        return Point{{static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z)}};
    };
    const PlyMesh ply = parsePly(exportAs(SaveFilter::Ply, "far.ply"));
    ASSERT_TRUE(ply.ok);
    ASSERT_EQ(ply.vertices.size(), 12u);
    for (std::size_t v = 0; v < 12; ++v)
        EXPECT_TRUE(ply.vertices[v] == expected(int(v / 4) + 1, 5 * (int(v % 4) + 1))) << "vertex " << v;

    bool ok = false;
    const auto triangles = parseStl(exportAs(SaveFilter::Stl, "far.stl"), ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(triangles.size(), 12u); // 2 line pairs x 3 row pairs x 2
    std::size_t t = 0;
    for (int i = 1; i <= 2; ++i)
        for (int j = 5; j <= 15; j += 5) {
            // The corners go down line i and back up line i + 1. j stops at 15 because each
            // quadrilateral also needs row j + 5.
            const Point a = expected(i, j), b = expected(i, j + 5), c = expected(i + 1, j + 5),
                        d = expected(i + 1, j);
            for (const auto &corners : {std::array<Point, 3>{a, b, c}, std::array<Point, 3>{a, c, d}}) {
                for (std::size_t k = 0; k < 3; ++k)
                    EXPECT_TRUE(triangles[t].corner[k] == corners[k]) << "triangle " << t << " corner " << k;
                ++t;
            }
        }
}

TEST_F(MeshFormatsTest, StlGivesADegenerateTriangleAZeroNormal)
{
    // theta 90 and D 0: the mesh lies in the plane Z = 0. Line 2 meets line
    // 1's column at row 30, so the triangle (a, b, c) of the second quadrilateral
    // has two equal corners.
    setPicture(30);
    child->ligne_courante = 3;
    setPoint(1, 10, 100);
    setPoint(1, 20, 100);
    setPoint(1, 30, 100);
    setPoint(2, 10, 110);
    setPoint(2, 20, 110);
    setPoint(2, 30, 100);
    setParameters(10, 0, 90);
    bool ok = false;
    const auto triangles = parseStl(exportAs(SaveFilter::Stl, "flat.stl"), ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(triangles.size(), 4u);
    const float up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    // With Y = 15 - row, the second quadrilateral is a (100, -5), b and c (100, -15), d (110, -5).
    // (a, b, c) has no area and no direction; (a, c, d) has edges (0, -10) and (10, 0), whose
    // cross product is +100 along Z.
    const float *expected[4] = {up, up, none, up};
    for (std::size_t t = 0; t < 4; ++t)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(triangles[t].normal[k], expected[t][k]) << "triangle " << t;
    EXPECT_TRUE(triangles[2].corner[1] == triangles[2].corner[2]);
}

TEST_F(MeshFormatsTest, AnEmptyTableGivesAFileEachFormatAllows)
{
    setPicture(40);
    setParameters(5, 10, 60);
    for (int L : {1, 4}) { // no committed line; committed lines without points
        SCOPED_TRACE(L);
        child->ligne_courante = L;
        const PlyMesh ply = parsePly(exportAs(SaveFilter::Ply, "empty.ply"));
        EXPECT_TRUE(ply.ok);
        EXPECT_TRUE(ply.vertices.empty() && ply.faces.empty());
        const ObjMesh obj = parseObj(exportAs(SaveFilter::Obj, "empty.obj"));
        EXPECT_TRUE(obj.vertices.empty() && obj.faces.empty());
        const std::string objText = readAll(dir / "empty.obj");
        EXPECT_EQ(std::count(objText.begin(), objText.end(), '\n'), 1);
        bool ok = false;
        // parseStl also returns an empty list when it refuses a file, so `ok` must be checked as
        // well.
        EXPECT_TRUE(parseStl(exportAs(SaveFilter::Stl, "empty.stl"), ok).empty());
        EXPECT_TRUE(ok);
        // The 80-byte header and a count of 0, with no triangle after them.
        EXPECT_EQ(readAll(dir / "empty.stl").size(), 84u);
    }
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(MeshFormatsTest, AFailedExportKeepsTheDialogOpenInEveryFormat)
{
    fewLines();
    struct Format {
        SaveFilter filter;
        const char *extension;
    };
    // Not every system has this device; without it only the full-device case is left out, and the
    // output says so.
    const bool haveFull = ::access("/dev/full", W_OK) == 0;
    for (const Format &f : {Format{SaveFilter::Ply, ".ply"}, Format{SaveFilter::Obj, ".obj"},
                            Format{SaveFilter::Stl, ".stl"}}) {
        SCOPED_TRACE(f.extension);
        const std::string previous = std::string("previous") + f.extension;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the folder is listed and the export runs.
        std::ofstream(dir / previous, std::ios::binary) << "previous export";
        // A device that is always full, reached through a name the rule keeps.
        const std::string full = std::string("full") + f.extension;
        fs::create_symlink("/dev/full", dir / full);
        // Taken after the old file and the link exist, so any difference later is something a
        // failed export left behind or removed.
        const std::set<std::string> before = listing(dir);
        struct Case {
            std::string name;
            const char *box;
        };
        std::vector<Case> cases = {{(dir / "nowhere" / previous).string(), "Fichier introuvable."}};
        if (haveFull)
            cases.push_back({(dir / full).string(), "Erreur E/S 28."});
        else
            std::cout << "[  SKIPPED ] full device: no /dev/full" << std::endl;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Clears the message of the case before, so that the comparison below sees this case's
            // alone.
            errors.clear();
            box->show();
            pressSave(Tsaveasbox::SaveChoice{QString::fromStdString(c.name), f.filter});
            EXPECT_EQ(errors.messages(), QStringList{QString::fromUtf8(c.box)});
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(listing(dir), before);
            EXPECT_EQ(readAll(dir / previous), "previous export");
        }
        // Pressing "Enregistrer" again replaces the file.
        errors.clear();
        // No show() is needed: the failed cases left the dialog open, and this success is what
        // closes it.
        pressSave(Tsaveasbox::SaveChoice{q(dir / previous), f.filter});
        EXPECT_TRUE(errors.messages().isEmpty());
        EXPECT_FALSE(box->isVisible());
        EXPECT_NE(readAll(dir / previous), "previous export");
    }
}

} // namespace
