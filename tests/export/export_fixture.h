#pragma once
// A scan window with a line table filled by hand and the export dialog
// working on it, for the tests of the export formats; the whole program
// driven with the mouse and the keys, for the tests of the road from a
// photograph to a file; and the files read back.

#include "export/saveas.h"
#include "platform/widgets/errorbox.h"
#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"
#include "shell/Application.h"
#include "shell/Main.h"
#include "support/scan_input.h"
#include "support/test_support.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace export_fixture {

namespace fs = std::filesystem;
using exporting::SaveFilter;
using exporting::Tsaveasbox;

inline std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::set<std::string> listing(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string());
    return names;
}

inline QString q(const fs::path &p)
{
    return QString::fromStdString(p.string());
}

using testing_support::redLinesPicture;

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        toolbar.SpinDistance = new platform::SpinEdit(&toolbarHolder);
        toolbar.SpinLimite = new platform::SpinEdit(&toolbarHolder);
        toolbar.SpinLigne = new platform::SpinEdit(&toolbarHolder);
        toolbar.Spinzone = new platform::SpinEdit(&toolbarHolder);
        toolbar.boutoncut = new QRadioButton(&toolbarHolder);
        child = new scan::TMDIChild(toolbar, traceBuffer);
        box = std::make_unique<Tsaveasbox>([this]() -> scan::TMDIChild * { return child; });
        char pattern[] = "/tmp/tramivo-formats-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        box.reset();
        delete child;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void setPicture(int height, int width = 64)
    {
        child->Image1->setControlWidth(width);
        child->Image1->setControlHeight(height);
        child->Image1->canvas() = platform::Bitmap(width, height);
        ASSERT_EQ(child->Image1->height(), height);
    }
    void setPoint(int line, int row, std::int32_t x) { child->lignes.at(line, row).x = x; }
    void setParameters(int r, int D, int theta)
    {
        box->SpinResol->setValue(r);
        box->SpinDistlign->setValue(D);
        box->spinangle->setValue(theta);
    }
    // The table of the worked example: L = 3, H = 20, r = 10, theta 60, D 10.
    void workedExample()
    {
        setPicture(20);
        child->ligne_courante = 3;
        setPoint(1, 10, 100);
        setPoint(1, 20, 101);
        setPoint(2, 10, 120);
        setPoint(2, 20, 121);
        setParameters(10, 10, 60);
    }

    // Four lines of 40 rows, with a hole in lines 2 and 4 and a negative
    // column in line 3; r = 5, D = 10, theta 60.
    void fewLines()
    {
        setPicture(40);
        child->ligne_courante = 5;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 40; ++j)
                setPoint(i, j, 100 + 7 * i + j % 3);
        setPoint(2, 20, 0);
        setPoint(4, 40, 0);
        setPoint(3, 5, -4);
        setParameters(5, 10, 60);
    }

    // fewLines() with each point's line centre a fraction right of its
    // column, different on every row. (The first vertex's first byte must
    // not be a blank or a line end: the Open Asset Import Library skips such
    // bytes after a binary PLY's header and misreads the rest.)
    void fewLinesWithCentres()
    {
        fewLines();
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 40; ++j)
                if (const std::int32_t x = child->lignes.at(i, j).x; x != 0)
                    child->lignes.pose(i, j, x, x + 0.35 + 0.0137 * j - 0.05 * i);
    }
    // The vertices an export at the centres holds, in its order: for every
    // sampled point (rows 5, 10, ... 40) X = c - i E and Z = c sin a, with
    // c the stored centre, a = (90 - theta) degrees, E = tan(a) D.
    std::vector<std::array<double, 3>> verticesAtCentres(int r, int D, int theta, int H)
    {
        const double a = (90.0 - theta) * 3.14159265358979323846 / 180.0, E = std::tan(a) * D;
        std::vector<std::array<double, 3>> v;
        for (int i = 1; i < child->ligne_courante; ++i)
            for (int j = r; j <= H; j += r)
                if (child->lignes.at(i, j).x > 0) {
                    const double c = child->lignes.centre(i, j);
                    v.push_back({c - i * E, H / 2.0 - j, c * std::sin(a)});
                }
        return v;
    }

    // Presses "Enregistrer" with a name chosen under a filter (nothing:
    // cancelled); returns what the dialog proposed.
    Tsaveasbox::SaveChoice pressSave(std::optional<Tsaveasbox::SaveChoice> choice)
    {
        Tsaveasbox::SaveChoice proposed;
        box->setSaveChoiceChooser([&](const Tsaveasbox::SaveChoice &p) {
            proposed = p;
            return choice;
        });
        QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
        return proposed;
    }

    // Exports under a filter into the test folder and returns the file's bytes.
    std::string exportAs(SaveFilter filter, const std::string &name)
    {
        pressSave(Tsaveasbox::SaveChoice{q(dir / name), filter});
        return readAll(dir / name);
    }

    QWidget toolbarHolder;
    scan::ToolbarControls toolbar;
    scan::TraceBuffer traceBuffer;
    scan::TMDIChild *child = nullptr;
    std::unique_ptr<Tsaveasbox> box;
    fs::path dir;
    testing_support::ErrorBoxRecorder errors;
};

// A VRML export read back: the vertices in the file's order and the
// quadrilaterals' vertex numbers.
struct VrmlContent {
    std::vector<std::array<long double, 3>> vertices;
    std::vector<std::string> texts; // the 23-character coordinates, three per vertex
    std::vector<std::array<int, 4>> faces;
};

inline VrmlContent readVrmlContent(const std::string &bytes)
{
    VrmlContent m;
    const std::size_t open = bytes.find("   point [\r\n");
    const std::size_t close = bytes.find("    ]\r\n", open);
    const std::size_t faceOpen = bytes.find("    coordIndex [\r\n", close);
    EXPECT_NE(faceOpen, std::string::npos) << "not a VRML export";
    if (faceOpen == std::string::npos)
        return m;
    std::istringstream points(bytes.substr(open + 12, close - open - 12));
    std::string line;
    while (std::getline(points, line)) {
        std::array<long double, 3> v{};
        char *end = line.data() + std::min<std::size_t>(5, line.size());
        for (long double &c : v)
            c = std::strtold(end, &end);
        EXPECT_EQ(std::string(end), ",\r") << line;
        m.vertices.push_back(v);
        for (std::size_t c = 0; c < 3; ++c)
            m.texts.push_back(line.substr(std::min(5 + 24 * c, line.size()), 23));
    }
    std::istringstream faces(bytes.substr(faceOpen + 18));
    std::array<int, 4> f{};
    while (std::getline(faces, line)
           && std::sscanf(line.c_str(), " %d, %d, %d, %d, -1,", &f[0], &f[1], &f[2], &f[3]) == 4)
        m.faces.push_back(f);
    return m;
}

// The faces of every mesh of a file as the Open Asset Import Library reads
// it, with no post-processing (no joined vertices, no triangulation), as
// corner positions; empty with the library's message in `error` when it
// cannot read the file.
using Corners = std::vector<std::array<float, 3>>;
inline std::vector<Corners> facesReadByAssimp(const fs::path &file, std::string &error)
{
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(file.string(), 0);
    std::vector<Corners> faces;
    if (!scene) {
        error = importer.GetErrorString();
        return faces;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            Corners corners;
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                const aiVector3D &v = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                corners.push_back({v.x, v.y, v.z});
            }
            faces.push_back(corners);
        }
    }
    return faces;
}

// The program as the user runs it: the main window, scan windows opened from
// picture files, the mouse and the keys on them, and the export dialog shown
// by "Exporter sous...".
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        dir = folder.path().toStdString();
        app = std::make_unique<shell::TApplication>();
        form = app->MainForm;
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    void TearDown() override { app.reset(); }

    // Saves the picture as a BMP file and opens it, as "Ouvrir" does; the
    // new scan window becomes `child`.
    void open(const QImage &picture, const std::string &name = "photo.bmp")
    {
        ASSERT_TRUE(picture.save(q(dir / name), "BMP"));
        platform::runHandler([&] { form->OpenScanWindow(q(dir / name)); });
        QCoreApplication::processEvents();
        child = form->dernier_enfant.data();
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
    }

    void click(int x, int y) { testing_support::clickOnto(child, x, y); }
    void type(char key) { testing_support::typeInto(child, key); }
    // The toolbar's line number one down, with the key.
    void lineDown() { QTest::keyClick(form->toolbar().SpinLigne, Qt::Key_Down); }
    std::int32_t spinLigne() const { return form->toolbar().SpinLigne->value(); }

    // A right click at (x, y), then `item` chosen in the popup with the mouse.
    void choose(QAction *item, int x = 10, int y = 10)
    {
        testing_support::chooseFromPopup(child, x, y, item);
    }

    // "Exporter sous...", then "Enregistrer" with `name` chosen under
    // `filter`; returns the bytes of the file written there.
    std::string exportFile(const std::string &name, SaveFilter filter = SaveFilter::Vrml)
    {
        Tsaveasbox *box = app->saveasbox;
        box->setSaveChoiceChooser([path = q(dir / name), filter](const Tsaveasbox::SaveChoice &) {
            return std::optional(Tsaveasbox::SaveChoice{path, filter});
        });
        bool shown = false;
        // Fires inside the dialog's own event loop; goes with this function
        // if the dialog never shows.
        QTimer press;
        press.setSingleShot(true);
        QObject::connect(&press, &QTimer::timeout, box, [&] {
            shown = box->isVisible();
            QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
            if (box->isVisible()) {
                ADD_FAILURE() << "the export dialog stayed open";
                box->close();
            }
        });
        press.start(0);
        form->FileSaveAsItem->trigger();
        EXPECT_TRUE(shown) << "no export dialog";
        EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
        return readAll(dir / name);
    }

    QTemporaryDir folder;
    fs::path dir;
    std::unique_ptr<shell::TApplication> app;
    shell::TMainForm *form = nullptr;
    scan::TMDIChild *child = nullptr;
    testing_support::ErrorBoxRecorder errors;
};

} // namespace export_fixture
