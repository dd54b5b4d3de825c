// The whole road on the real program: open a photograph, trace lines with the
// mouse, cut one, advance the line, then "Exporter sous...", "Evaluer" and
// "Enregistrer", and read the file back.

#include "export/saveas.h"
#include "platform/widgets/errorbox.h"
#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"
#include "shell/Application.h"
#include "shell/Main.h"
#include "support/scan_input.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr int kLineColumns[] = {60, 140, 220};

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Vertex {
    long double X, Y, Z;
};

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        app = std::make_unique<shell::TApplication>();
        form = app->MainForm;
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    void TearDown() override { app.reset(); }

    // A dark photograph crossed by three red projected lines, top to bottom.
    QString writePicture()
    {
        QImage img(kWidth, kHeight, QImage::Format_RGB32);
        img.fill(qRgb(32, 32, 32));
        for (int x : kLineColumns)
            for (int y = 0; y < kHeight; ++y)
                img.setPixel(x, y, qRgb(255, 32, 32));
        const QString path = folder.filePath(QStringLiteral("photo.bmp"));
        EXPECT_TRUE(img.save(path, "BMP"));
        return path;
    }

    void clickAt(int x, int y) { testing_support::clickOnto(child, x, y); }
    void type(char c) { testing_support::typeInto(child, c); }

    QTemporaryDir folder;
    std::unique_ptr<shell::TApplication> app;
    shell::TMainForm *form = nullptr;
    scan::TMDIChild *child = nullptr;
    testing_support::ErrorBoxRecorder errors;
};

TEST_F(RoadTest, TracedLinesBecomeTheExportedMesh)
{
    platform::runHandler([&] { form->OpenScanWindow(writePicture()); });
    QCoreApplication::processEvents();
    child = form->dernier_enfant.data();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
    ASSERT_EQ(child->Image1->height(), kHeight);

    // Line 1: trace it, then cut it at row 100.
    clickAt(kLineColumns[0] - 2, 3);
    ASSERT_GT(form->traceBuffer().fin, 150) << "the first line was not traced";
    type('x');
    clickAt(kLineColumns[0], 100);
    EXPECT_EQ(form->traceBuffer().fin, 100);
    // Line 2: the next click files line 1 into the table and traces line 2.
    type('w');
    clickAt(kLineColumns[1] - 2, 3);
    // Line 3, which files line 2.
    type('w');
    clickAt(kLineColumns[2] - 2, 3);
    ASSERT_EQ(child->ligne_courante, 3);

    // What the table now holds: line 1 down to row 99 only, line 2 to the bottom.
    int lastRow[3] = {0, 0, 0};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= scan::kTableRows; ++j)
            if (child->lignes.at(i, j).x > 0) {
                lastRow[i] = j;
                EXPECT_NEAR(child->lignes.at(i, j).x, kLineColumns[i - 1], 2) << "line " << i << " row " << j;
            }
    EXPECT_EQ(lastRow[1], 99);
    EXPECT_GE(lastRow[2], kHeight - 5);

    // "Exporter sous...": evaluate, then save, in the modal dialog.
    exporting::Tsaveasbox *box = app->saveasbox;
    const std::string path = folder.filePath(QStringLiteral("objet")).toStdString();
    box->setSaveNameChooser(
        [&](const QString &) { return std::optional<QString>(QString::fromStdString(path)); });
    QString label;
    bool sawDialog = false;
    QTimer::singleShot(0, box, [&] {
        sawDialog = box->isVisible();
        QTest::mouseClick(box->Button1, Qt::LeftButton);
        label = box->ptsfac->text();
        QTest::mouseClick(box->BitBtn1, Qt::LeftButton, {}, {}, 2 * QApplication::doubleClickInterval());
        if (box->isVisible()) {
            ADD_FAILURE() << "the export dialog stayed open";
            box->close();
        }
    });
    form->FileSaveAsItem->trigger();
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();

    // The file: the table's sampled points (rows 5, 10, ... 200) as vertices,
    // with theta = 90 so that X is the column and Z is 0, and one face per
    // pair of rows where both lines hold points.
    const std::string bytes = readAll(path + ".wrl");
    ASSERT_FALSE(bytes.empty());
    const std::size_t open = bytes.find("   point [\r\n");
    const std::size_t close = bytes.find("    ]\r\n", open);
    const std::size_t faceOpen = bytes.find("    coordIndex [\r\n", close);
    ASSERT_NE(faceOpen, std::string::npos);
    std::vector<Vertex> vertices;
    {
        std::istringstream in(bytes.substr(open + 12, close - open - 12));
        std::string line;
        while (std::getline(in, line)) {
            ASSERT_EQ(line.size(), 78u) << line; // 77 characters and the CR
            Vertex v;
            char *end = nullptr;
            v.X = std::strtold(line.c_str() + 5, &end);
            v.Y = std::strtold(end, &end);
            v.Z = std::strtold(end, &end);
            vertices.push_back(v);
        }
    }
    std::vector<std::array<int, 4>> faces;
    {
        std::istringstream in(bytes.substr(faceOpen + 18));
        std::string line;
        std::array<int, 4> f{};
        while (std::getline(in, line)
               && std::sscanf(line.c_str(), " %d, %d, %d, %d, -1,", &f[0], &f[1], &f[2], &f[3]) == 4)
            faces.push_back(f);
    }

    std::vector<Vertex> expected;
    int number[3][kHeight / 5 + 1] = {};
    for (int i = 1; i <= 2; ++i)
        for (int k = 1; k <= kHeight / 5; ++k) {
            const int x = child->lignes.at(i, 5 * k).x;
            number[i][k] = -1;
            if (x > 0) {
                number[i][k] = int(expected.size());
                EXPECT_EQ(child->lignes.at(i, 5 * k).numero, number[i][k]);
                expected.push_back({static_cast<long double>(x), kHeight / 2 - 5.0L * k, 0});
            }
        }
    std::vector<std::array<int, 4>> expectedFaces;
    for (int k = 1; k < kHeight / 5; ++k)
        if (number[1][k] >= 0 && number[1][k + 1] >= 0 && number[2][k + 1] >= 0 && number[2][k] >= 0)
            expectedFaces.push_back({number[1][k], number[1][k + 1], number[2][k + 1], number[2][k]});

    ASSERT_EQ(vertices.size(), expected.size());
    for (std::size_t n = 0; n < vertices.size(); ++n) {
        EXPECT_EQ(vertices[n].X, expected[n].X) << "vertex " << n;
        EXPECT_EQ(vertices[n].Y, expected[n].Y) << "vertex " << n;
        EXPECT_EQ(vertices[n].Z, 0) << "vertex " << n;
    }
    EXPECT_EQ(faces, expectedFaces);
    EXPECT_EQ(faces.size(), 18u); // rows 5..95 of the cut line pair with line 2
    EXPECT_EQ(label,
              QStringLiteral("%1 points        %2 faces").arg(expected.size()).arg(expectedFaces.size()));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), " }\r\n");
}

} // namespace
