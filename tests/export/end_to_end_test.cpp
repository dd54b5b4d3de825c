// The whole road on the real program: open a photograph, trace lines with the
// mouse, cut one, advance the line, then "Exporter sous...", "Evaluer" and
// "Enregistrer", and read the file back.

#include "export_fixture.h"

#include <QLineEdit>

using namespace export_fixture;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr int kLineColumns[] = {60, 140, 220};

class RoadTest : public ProgramFixture {
protected:
    // A dark photograph crossed by three red projected lines, top to bottom.
    static QImage picture() { return redLinesPicture(kWidth, kHeight, kLineColumns); }
};

TEST_F(RoadTest, TracedLinesBecomeTheExportedMesh)
{
    open(picture());
    ASSERT_EQ(child->Image1->height(), kHeight);

    // Line 1: trace it, then cut it at row 100.
    click(kLineColumns[0] - 2, 3);
    ASSERT_GT(form->traceBuffer().fin, 150) << "the first line was not traced";
    type('x');
    click(kLineColumns[0], 100);
    EXPECT_EQ(form->traceBuffer().fin, 100);
    // Line 2: the next click files line 1 into the table and traces line 2.
    type('w');
    click(kLineColumns[1] - 2, 3);
    // Line 3, which files line 2.
    type('w');
    click(kLineColumns[2] - 2, 3);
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
    const std::string path = (dir / "objet").string();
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
    const VrmlContent mesh = readVrmlContent(bytes);
    // Every vertex line is 77 characters and the CR.
    const std::size_t open = bytes.find("   point [\r\n") + 12;
    const std::size_t close = bytes.find("    ]\r\n", open);
    for (std::size_t at = open; at < close; at += 79)
        ASSERT_EQ(bytes.find('\n', at), at + 78) << bytes.substr(at, 80);
    const auto &vertices = mesh.vertices;
    const auto &faces = mesh.faces;

    std::vector<std::array<long double, 3>> expected;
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
        EXPECT_EQ(vertices[n][0], expected[n][0]) << "vertex " << n;
        EXPECT_EQ(vertices[n][1], expected[n][1]) << "vertex " << n;
        EXPECT_EQ(vertices[n][2], 0) << "vertex " << n;
    }
    EXPECT_EQ(faces, expectedFaces);
    EXPECT_EQ(faces.size(), 18u); // rows 5..95 of the cut line pair with line 2
    EXPECT_EQ(label,
              QStringLiteral("%1 points        %2 faces").arg(expected.size()).arg(expectedFaces.size()));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), " }\r\n");
}

} // namespace
