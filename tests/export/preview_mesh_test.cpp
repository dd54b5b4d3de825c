// The 3D view on plain data: its mesh is the one the writers write (read back
// by the Open Asset Import Library), numbered apart from the table, whose
// lines stay shared with the history; its camera frames the mesh, turns
// about its centre, zooms and pans.

#include "export/preview_camera.h"
#include "export/preview_mesh.h"
#include "export_fixture.h"
#include "preview_sharing.h"
#include "scan/scan_state.h"

#include <gtest/gtest.h>

#include <QRectF>

#include <array>
#include <cmath>
#include <vector>

using namespace export_fixture;
using exporting::Box;
using exporting::OrbitCamera;
using exporting::PreviewMesh;

namespace {

using Point = std::array<float, 3>;

class PreviewMeshTest : public ExportFixture {
protected:
    PreviewMesh build() { return build(child->lignes); }
    PreviewMesh build(const scan::LineTable &table)
    {
        return exporting::buildPreviewMesh(
            table, child->ligne_courante,
            [this] {
                return exporting::SamplingParams{box->SpinResol->value(), child->Image1->height()};
            },
            exporting::cameraFor(box->spinangle->value(), box->SpinDistlign->value()), numbers);
    }
    exporting::PreviewNumbers numbers;
};

Point positionOf(const PreviewMesh &mesh, std::uint32_t v)
{
    return {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
}

TEST_F(PreviewMeshTest, HoldsTheExportedMeshAndLeavesTheTableAlone)
{
    fewLines();
    exportAs(SaveFilter::Ply, "scan.ply");
    std::string error;
    const auto written = facesReadByAssimp(dir / "scan.ply", error);
    ASSERT_TRUE(error.empty()) << error;

    // Numbers the export left, then others in the slots it does not visit.
    std::vector<std::int32_t> before;
    child->lignes.at(1, 1).numero = -77;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 41; ++j)
            before.push_back(child->lignes.at(i, j).numero);

    // Twice: the second build renumbers the view's own storage.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const PreviewMesh mesh = build();
        EXPECT_EQ(mesh.positions.size(), 3u * 29);
        EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
        ASSERT_EQ(mesh.faces, 14);
        ASSERT_EQ(written.size(), 14u);
        ASSERT_EQ(mesh.triangles.size(), 6u * 14);
        Box corners;
        for (std::size_t f = 0; f < written.size(); ++f) {
            const std::uint32_t *t = &mesh.triangles[6 * f];
            // (a, b, c) and (a, c, d) of the quadrilateral (a, b, c, d).
            EXPECT_EQ(t[3], t[0]);
            EXPECT_EQ(t[4], t[2]);
            const std::uint32_t quad[4] = {t[0], t[1], t[2], t[5]};
            for (int k = 0; k < 4; ++k) {
                EXPECT_TRUE(positionOf(mesh, quad[k]) == written[f][std::size_t(k)]) << "face " << f;
                corners.add(written[f][std::size_t(k)].data());
            }
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mesh.bounds.min[k], corners.min[k]);
            EXPECT_EQ(mesh.bounds.max[k], corners.max[k]);
        }
        for (std::size_t v = 0; v < mesh.normals.size(); v += 3)
            EXPECT_NEAR(std::hypot(mesh.normals[v], mesh.normals[v + 1], mesh.normals[v + 2]), 1.0, 1e-5);
    }
    std::vector<std::int32_t> after;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 41; ++j)
            after.push_back(child->lignes.at(i, j).numero);
    EXPECT_EQ(after, before);
}

void expectSameMesh(const PreviewMesh &a, const PreviewMesh &b)
{
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.triangles, b.triangles);
    EXPECT_EQ(a.faces, b.faces);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.bounds.min[k], b.bounds.min[k]);
        EXPECT_EQ(a.bounds.max[k], b.bounds.max[k]);
    }
}

// After an operation the history holds the lines it left, shared with the
// table. A reader that only reads leaves them so: writing the table (or
// reading it through a table that may be written) would copy every line,
// 16 bytes a row. The export, which stores its numbers in the table, is the
// measure's proof that a copy shows.
TEST_F(PreviewMeshTest, ReadersLeaveTheLinesSharedWithTheHistory)
{
    using namespace preview_sharing;
    const std::shared_ptr<const scan::Operation> op = traceAllRecorded(child);
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(child->ligne_courante, int(kColumns.size()) + 1) << "the four lines were not traced";
    ASSERT_EQ(op->lignesEntieres.size(), kColumns.size());
    ASSERT_TRUE(sharedWithTable(*op, child->lignes));
    setParameters(5, 25, 60);
    const PreviewMesh alone = build(privateCopy(child->lignes));
    ASSERT_GT(alone.faces, 0);
    const std::vector<Holding> before = holdings(child->lignes);

    struct Reader {
        const char *what;
        std::function<void()> read;
    };
    PreviewMesh mesh;
    const Reader readers[] = {
        {"the 3D view's mesh", [&] { mesh = build(); }},
        {"the 3D view's mesh, built again", [&] { mesh = build(); }},
        {"at the centres",
         [&] {
             exporting::Camera camera = exporting::cameraFor(60, 25);
             camera.centres = true;
             exporting::buildPreviewMesh(
                 child->lignes, child->ligne_courante,
                 [] {
                     return exporting::SamplingParams{5, kHeight};
                 },
                 camera, numbers);
         }},
        {"the scan file's points", [&] { EXPECT_FALSE(scan::pointsOf(child->lignes).empty()); }},
    };
    for (const Reader &r : readers) {
        SCOPED_TRACE(r.what);
        r.read();
        EXPECT_TRUE(holdings(child->lignes) == before) << "a line was copied";
        EXPECT_TRUE(sharedWithTable(*op, child->lignes));
    }
    expectSameMesh(mesh, alone);

    exportAs(SaveFilter::Vrml, "scan.wrl");
    EXPECT_FALSE(sharedWithTable(*op, child->lignes)) << "the export numbers in the table";
    expectSameMesh(build(), alone);
}

TEST_F(PreviewMeshTest, AFlatScanFacesAlongZAndNothingToDrawIsEmpty)
{
    fewLines();
    box->spinangle->setValue(90); // Z = 0 everywhere
    const PreviewMesh flat = build();
    ASSERT_GT(flat.faces, 0);
    EXPECT_EQ(flat.bounds.min[2], 0.0f);
    EXPECT_EQ(flat.bounds.max[2], 0.0f);
    for (std::size_t v = 0; v < flat.normals.size(); v += 3)
        EXPECT_NEAR(std::abs(flat.normals[v + 2]), 1.0, 1e-6) << "vertex " << v / 3;

    struct Case {
        const char *what;
        std::int32_t L;
        int r;
        std::size_t vertices;
    };
    for (const Case &c : {Case{"no committed line", 1, 5, 0}, Case{"one line: points, no face", 2, 5, 8},
                          Case{"a step past the picture", 5, 80, 0}}) {
        SCOPED_TRACE(c.what);
        child->ligne_courante = c.L;
        box->SpinResol->setValue(c.r);
        const PreviewMesh mesh = build();
        EXPECT_EQ(mesh.faces, 0);
        EXPECT_TRUE(mesh.triangles.empty());
        EXPECT_TRUE(mesh.bounds.empty);
        EXPECT_EQ(mesh.positions.size(), 3 * c.vertices);
    }
}

// A box of 200 x 100 x 40 around (50, -20, 300).
Box sampleBox()
{
    Box b;
    const float low[3] = {-50, -70, 280}, high[3] = {150, 30, 320};
    b.add(low);
    b.add(high);
    return b;
}

std::vector<QVector3D> cornersOf(const Box &b)
{
    std::vector<QVector3D> corners;
    for (int k = 0; k < 8; ++k)
        corners.emplace_back(k & 1 ? b.max[0] : b.min[0], k & 2 ? b.max[1] : b.min[1],
                             k & 4 ? b.max[2] : b.min[2]);
    return corners;
}

QRectF projectedRect(const OrbitCamera &camera, const Box &b)
{
    double left = 1e30, top = 1e30, right = -1e30, bottom = -1e30;
    for (const QVector3D &c : cornersOf(b)) {
        const QPointF p = camera.project(c);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

TEST(OrbitCamera, TheFirstViewLooksAlongMinusZAtTheWholeMesh)
{
    for (const QSize size : {QSize(640, 480), QSize(300, 600), QSize(1000, 200)}) {
        SCOPED_TRACE(size.width());
        OrbitCamera camera;
        camera.setViewport(size);
        camera.frame(sampleBox());
        const QRectF seen = projectedRect(camera, sampleBox());
        const QRectF widget(QPointF(0, 0), QSizeF(size));
        EXPECT_TRUE(widget.contains(seen))
            << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
        // Framed: the mesh fills the widget one way, not a corner of it.
        EXPECT_GT(std::max(seen.width() / widget.width(), seen.height() / widget.height()), 0.75);
        // Centred, and +X to the right, +Y up: looking along -Z.
        const QPointF centre = camera.project({50, -20, 300});
        EXPECT_NEAR(centre.x(), size.width() / 2.0, 1e-3);
        EXPECT_NEAR(centre.y(), size.height() / 2.0, 1e-3);
        EXPECT_GT(camera.project({150, -20, 300}).x(), centre.x());
        EXPECT_LT(camera.project({50, 30, 300}).y(), centre.y());
        const QVector3D eyeward = camera.view().map(QVector3D(50, -20, 320));
        EXPECT_GT(eyeward.z(), camera.view().map(QVector3D(50, -20, 280)).z()) << "+Z faces the eye";
        // The depth range holds the mesh however it is turned.
        for (const QVector3D &c : cornersOf(sampleBox())) {
            const float depth = (camera.projection() * camera.view()).map(c).z();
            EXPECT_GT(depth, -1);
            EXPECT_LT(depth, 1);
        }
        EXPECT_TRUE(camera.atFirstView());
    }
}

TEST(OrbitCamera, TurnsAboutTheCentreZoomsPansAndGoesBack)
{
    OrbitCamera camera;
    camera.setViewport({640, 480});
    camera.frame(sampleBox());
    const QMatrix4x4 first = camera.view();
    const QVector3D centre(50, -20, 300);
    const QPointF middle(320, 240);

    // A drag to the right turns the right side away: about the vertical axis.
    camera.turn({100, 0});
    EXPECT_FALSE(camera.atFirstView());
    EXPECT_NEAR((camera.project(centre) - middle).manhattanLength(), 0, 1e-3) << "the centre stays";
    EXPECT_LT(camera.view().map(QVector3D(150, -20, 300)).z(), first.map(QVector3D(150, -20, 300)).z());
    EXPECT_NEAR(camera.project({50, 30, 300}).x(), 320, 1e-3) << "the vertical axis stays";
    // Half a turn of drag shows the back.
    camera.reset();
    camera.turn({0, 450});
    EXPECT_LT(camera.view().map(QVector3D(50, -20, 320)).z(), camera.view().map(QVector3D(50, -20, 280)).z());

    // The wheel forward comes closer: the mesh looks larger; back, smaller.
    camera.reset();
    const double width = projectedRect(camera, sampleBox()).width();
    camera.zoom(2);
    EXPECT_GT(projectedRect(camera, sampleBox()).width(), width * 1.2);
    camera.zoom(-4);
    EXPECT_LT(projectedRect(camera, sampleBox()).width(), width / 1.2);
    // However far in, the eye stays in front of the centre.
    camera.zoom(1000);
    EXPECT_LT(camera.view().map(centre).z(), 0);

    // A pan moves the centre with the mouse, pixel for pixel.
    camera.reset();
    camera.pan({30, -20});
    const QPointF moved = camera.project(centre);
    EXPECT_NEAR(moved.x(), 350, 1e-2);
    EXPECT_NEAR(moved.y(), 220, 1e-2);
    // Turning after a pan still turns about the mesh's centre.
    camera.turn({40, 25});
    EXPECT_NEAR((camera.project(centre) - moved).manhattanLength(), 0, 1e-2);

    camera.reset();
    EXPECT_TRUE(camera.atFirstView());
    EXPECT_TRUE(qFuzzyCompare(camera.view(), first));

    // A resize keeps a turned view as it is, and frames the first view again.
    camera.turn({10, 0});
    const QMatrix4x4 turned = camera.view();
    camera.setViewport({200, 480});
    EXPECT_TRUE(qFuzzyCompare(camera.view(), turned));
    camera.reset();
    EXPECT_TRUE(QRectF(0, 0, 200, 480).contains(projectedRect(camera, sampleBox())));
}

TEST(OrbitCamera, AnEmptyOrFlatMeshIsStillFramed)
{
    for (const bool empty : {true, false}) {
        OrbitCamera camera;
        camera.setViewport({640, 480});
        Box b;
        if (!empty) {
            const float p[3] = {10, 10, 5};
            b.add(p); // one point: no extent at all
        }
        camera.frame(b);
        const QMatrix4x4 m = camera.projection() * camera.view();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_TRUE(std::isfinite(m(i, j)));
        const QPointF p = camera.project(empty ? QVector3D() : QVector3D(10, 10, 5));
        EXPECT_NEAR(p.x(), 320, 1e-3);
        EXPECT_NEAR(p.y(), 240, 1e-3);
    }
}

} // namespace
