// The VRML export read back by Coin3D, an Open Inventor implementation as
// the viewers our users open these files with: the scene must load, and its
// one point list and face set must be the ones we wrote.

#include "export_fixture.h"

#include <QCheckBox>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <functional>
#include <vector>

using namespace export_fixture;

namespace {

// What Coin3D makes of a file: its points and its faces' corner numbers
// (each face ended by -1), or why it refused the file.
struct CoinScene {
    std::vector<std::array<float, 3>> points;
    std::vector<int> coordIndex;
    int coordinateNodes = 0;
    int faceSetNodes = 0;
    std::string error;
};

void collectReadErrors(const SoError *error, void *data)
{
    static_cast<std::string *>(data)->append(error->getDebugString().getString()).append("\n");
}

// Every node of type T in the scene.
template <class T>
std::vector<T *> nodesOf(SoNode *root)
{
    SoSearchAction search;
    search.setInterest(SoSearchAction::ALL);
    search.setType(T::getClassTypeId());
    search.apply(root);
    std::vector<T *> nodes;
    for (int i = 0; i < search.getPaths().getLength(); ++i)
        nodes.push_back(static_cast<T *>(search.getPaths()[i]->getTail()));
    return nodes;
}

CoinScene readWithCoin(const fs::path &file)
{
    SoDB::init();
    CoinScene scene;
    SoReadError::setHandlerCallback(collectReadErrors, &scene.error);
    SoInput in;
    SoSeparator *root = nullptr;
    if (in.openFile(file.c_str()))
        root = SoDB::readAll(&in);
    SoReadError::setHandlerCallback(nullptr, nullptr);
    if (!root) {
        scene.error += "not read";
        return scene;
    }
    root->ref();
    const std::vector<SoCoordinate3 *> coordinates = nodesOf<SoCoordinate3>(root);
    const std::vector<SoIndexedFaceSet *> faceSets = nodesOf<SoIndexedFaceSet>(root);
    scene.coordinateNodes = int(coordinates.size());
    scene.faceSetNodes = int(faceSets.size());
    if (coordinates.size() == 1)
        for (int i = 0; i < coordinates[0]->point.getNum(); ++i) {
            const SbVec3f &p = coordinates[0]->point[i];
            scene.points.push_back({p[0], p[1], p[2]});
        }
    if (faceSets.size() == 1)
        for (int i = 0; i < faceSets[0]->coordIndex.getNum(); ++i)
            scene.coordIndex.push_back(faceSets[0]->coordIndex[i]);
    root->unref();
    return scene;
}

class VrmlReaderTest : public ExportFixture { };

// Tables of different shapes: the worked example, lines with holes and a
// negative column, a longer table at another row step.
TEST_F(VrmlReaderTest, CoinReadsThePointsAndFacesWeWrote)
{
    struct Case {
        const char *name;
        std::function<void()> fill;
        std::size_t points, faces; // 0: not counted here
    };
    const Case cases[] = {
        {"worked example", [this] { workedExample(); }, 4, 1},
        {"holes and a negative column", [this] { fewLines(); }, 29, 14},
        {"twelve lines of 300 rows",
         [this] {
             setPicture(300, 400);
             child->ligne_courante = 13;
             for (int i = 1; i <= 12; ++i)
                 for (int j = 1; j <= 300; ++j)
                     setPoint(i, j, 20 * i + (j * i) % 11);
             setParameters(3, 15, 45);
         },
         0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.fill();
        const VrmlContent written = readVrmlContent(exportAs(SaveFilter::Vrml, "scan.wrl"));
        if (c.points != 0) {
            ASSERT_EQ(written.vertices.size(), c.points);
            ASSERT_EQ(written.faces.size(), c.faces);
        }
        ASSERT_FALSE(written.faces.empty());

        const CoinScene read = readWithCoin(dir / "scan.wrl");
        ASSERT_TRUE(read.error.empty()) << read.error;
        ASSERT_EQ(read.coordinateNodes, 1);
        ASSERT_EQ(read.faceSetNodes, 1);
        ASSERT_EQ(read.points.size(), written.vertices.size());
        for (std::size_t v = 0; v < read.points.size(); ++v)
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(read.points[v][k], float(written.vertices[v][k])) << "point " << v << " axis " << k;
        std::vector<int> expectedIndex;
        for (const auto &face : written.faces) {
            expectedIndex.insert(expectedIndex.end(), face.begin(), face.end());
            expectedIndex.push_back(-1);
        }
        EXPECT_EQ(read.coordIndex, expectedIndex);
    }
    EXPECT_TRUE(errors.messages().isEmpty());
}

// "Centres des lignes (sous-pixel)" checked: every vertex at its line's
// centre, as Coin3D reads it and as the file's text holds it; unchecked, the
// same table gives the bytes it gives without centres.
TEST_F(VrmlReaderTest, CoinReadsTheVerticesAtTheLinesCentres)
{
    fewLines();
    const std::string withoutCentres = exportAs(SaveFilter::Vrml, "plain.wrl");
    fewLinesWithCentres();
    EXPECT_EQ(exportAs(SaveFilter::Vrml, "unchecked.wrl"), withoutCentres);

    box->CheckCentres->setChecked(true);
    const VrmlContent written = readVrmlContent(exportAs(SaveFilter::Vrml, "centres.wrl"));
    const auto expected = verticesAtCentres(5, 10, 60, 40);
    ASSERT_EQ(written.vertices.size(), expected.size());
    EXPECT_EQ(written.faces, readVrmlContent(withoutCentres).faces);
    for (std::size_t v = 0; v < expected.size(); ++v)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(double(written.vertices[v][k]), expected[v][k], 1e-9)
                << "vertex " << v << " axis " << k;
    EXPECT_EQ(written.texts[0].size(), 23u);

    const CoinScene read = readWithCoin(dir / "centres.wrl");
    ASSERT_TRUE(read.error.empty()) << read.error;
    ASSERT_EQ(read.points.size(), expected.size());
    for (std::size_t v = 0; v < read.points.size(); ++v)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(read.points[v][k], float(written.vertices[v][k])) << "point " << v << " axis " << k;
}

// An empty table still gives a file a viewer opens: a scene with no points.
TEST_F(VrmlReaderTest, CoinReadsTheExportOfAnEmptyTable)
{
    setPicture(20);
    setParameters(10, 10, 60);
    exportAs(SaveFilter::Vrml, "empty.wrl");
    const CoinScene read = readWithCoin(dir / "empty.wrl");
    EXPECT_TRUE(read.error.empty()) << read.error;
    EXPECT_TRUE(read.points.empty());
    EXPECT_TRUE(read.coordIndex.empty());
}

} // namespace
