// Correcting traces on the real windows, then exporting: a line whose trace
// ran off along a branch is cleared with "Effacer la ligne", traced again and
// cut; "Valider" files the line traced last, which an export misses without it.

#include "export_fixture.h"

#include <cmath>
#include <numbers>

using namespace export_fixture;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr int kColumns[] = {60, 140, 220}; // lines 1, 2 and 3, top to bottom
constexpr int kClickRow = 20;
constexpr int kFirstRow = kClickRow - 3; // the top of the click's zone
constexpr int kLastRow = kHeight - 1;
// A branch leaves the line at this row, one column left per row, for 40 rows:
// the trace takes the left-most step below it and runs off along the branch.
constexpr int kBranchRow = 100;
constexpr int kBranchLength = 40;
constexpr int kResol = 5, kDistlign = 10, kAngle = 60;

// A dark photograph crossed by three red lines; line `branched` (0: none)
// with a branch.
QImage picture(int branched)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(qRgb(32, 32, 32));
    for (int x : kColumns)
        for (int y = 0; y < kHeight; ++y)
            img.setPixel(x, y, qRgb(255, 32, 32));
    if (branched > 0)
        for (int k = 1; k <= kBranchLength; ++k)
            img.setPixel(kColumns[branched - 1] - k, kBranchRow + k, qRgb(255, 32, 32));
    return img;
}

// A line as the table should hold it: its column on rows first to last.
struct Line {
    int column, first, last;
};

// The export of these lines, numbered 1, 2, ...: the sampled rows' vertices
// line by line, and a quadrilateral wherever its four corners hold points.
VrmlContent expectedExport(const std::vector<Line> &lines)
{
    const long double a = (90 - kAngle) * std::numbers::pi_v<long double> / 180;
    const long double shift = std::tan(a) * kDistlign;
    const int n = kHeight / kResol;
    VrmlContent m;
    std::vector<std::vector<int>> number(lines.size(), std::vector<int>(std::size_t(n) + 1, -1));
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (int k = 1; k <= n; ++k) {
            const int row = k * kResol;
            if (row < lines[i].first || row > lines[i].last)
                continue;
            number[i][std::size_t(k)] = int(m.vertices.size());
            const long double x = lines[i].column;
            m.vertices.push_back(
                {x - static_cast<long double>(i + 1) * shift, kHeight / 2.0L - row, x * std::sin(a)});
        }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        for (std::size_t k = 1; k < std::size_t(n); ++k) {
            const std::array<int, 4> f{number[i][k], number[i][k + 1], number[i + 1][k + 1],
                                       number[i + 1][k]};
            if (f[0] >= 0 && f[1] >= 0 && f[2] >= 0 && f[3] >= 0)
                m.faces.push_back(f);
        }
    return m;
}

void expectSameMesh(const VrmlContent &written, const VrmlContent &expected)
{
    ASSERT_EQ(written.vertices.size(), expected.vertices.size());
    for (std::size_t v = 0; v < written.vertices.size(); ++v)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(static_cast<double>(written.vertices[v][c]),
                        static_cast<double>(expected.vertices[v][c]), 1e-9)
                << "vertex " << v;
    EXPECT_EQ(written.faces, expected.faces);
}

class CorrectionFixture : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        app->saveasbox->SpinResol->setValue(kResol);
        app->saveasbox->SpinDistlign->setValue(kDistlign);
        app->saveasbox->spinangle->setValue(kAngle);
    }

    // A click near the top of line `line`: a trace under the current number.
    void traceLine(int line) { click(kColumns[line - 1] - 2, kClickRow); }
    // A cut of the trace from the row where the branch leaves the line.
    void cutBranch()
    {
        type('x');
        click(kColumns[0], kBranchRow + 1); // the column plays no part
    }
};

struct Correction {
    const char *name;
    int line;             // the line traced wrong
    bool validatedBefore; // "Valider" chosen before the mistake is seen
};

void PrintTo(const Correction &c, std::ostream *os)
{
    *os << c.name;
}

class ClearAndTraceAgain : public CorrectionFixture, public ::testing::WithParamInterface<Correction> { };

TEST_P(ClearAndTraceAgain, TheFileHoldsTheCorrectedLineAndEveryOther)
{
    const Correction c = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(picture(c.line)));
    for (int line = 1; line <= 3; ++line) {
        if (line > 1)
            type('w');
        traceLine(line);
    }
    if (c.validatedBefore)
        choose(child->valider1);
    const int column = kColumns[c.line - 1];
    const int tailRow = kBranchRow + kBranchLength / 2;
    const bool committed = c.line < 3 || c.validatedBefore;
    ASSERT_EQ(committed ? child->lignes.at(c.line, tailRow).x : form->traceBuffer().pts_ligne[tailRow],
              column - kBranchLength / 2)
        << "the trace did not run off along the branch";

    // Back to the wrong line, cleared, traced again, cut, validated.
    while (spinLigne() > c.line)
        lineDown();
    ASSERT_EQ(spinLigne(), c.line);
    choose(child->effacerligne1);
    traceLine(c.line);
    cutBranch();
    choose(child->valider1);
    EXPECT_EQ(spinLigne(), 4);
    EXPECT_EQ(child->ligne_courante, 4);

    std::vector<Line> lines{{kColumns[0], kFirstRow, kLastRow},
                            {kColumns[1], kFirstRow, kLastRow},
                            {kColumns[2], kFirstRow, kLastRow}};
    lines[std::size_t(c.line - 1)].last = kBranchRow;
    const VrmlContent expected = expectedExport(lines);
    const std::string corrected = exportFile("corrected.wrl");
    expectSameMesh(readVrmlContent(corrected), expected);

    // The same table as another reader sees it, through the PLY export.
    exportFile("corrected.ply", SaveFilter::Ply);
    std::string error;
    const std::vector<Corners> faces = facesReadByAssimp(dir / "corrected.ply", error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(faces.size(), expected.faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        ASSERT_EQ(faces[f].size(), 4u) << "face " << f;
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t x = 0; x < 3; ++x)
                EXPECT_NEAR(faces[f][k][x],
                            static_cast<double>(expected.vertices[std::size_t(expected.faces[f][k])][x]),
                            1e-4)
                    << "face " << f << " corner " << k;
    }

    // The same lines traced right from the start, in a window of their own:
    // the same file, byte for byte.
    ASSERT_NO_FATAL_FAILURE(open(picture(c.line), "again.bmp"));
    for (int line = 1; line <= 3; ++line) {
        if (line > 1)
            type('w');
        traceLine(line);
        if (line == c.line)
            cutBranch();
    }
    choose(child->valider1);
    EXPECT_EQ(exportFile("straight.wrl"), corrected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearAndTraceAgain,
                         ::testing::Values(Correction{"MiddleLineCommittedByTheNextClick", 2, false},
                                           Correction{"LastLineCommittedByValider", 3, true},
                                           Correction{"LastLineStillBeingTraced", 3, false}),
                         [](const auto &test) { return std::string(test.param.name); });

struct LastLine {
    const char *name;
    const char *keys; // typed after the last line is traced
    int cutRow;       // clicked after the keys (0: no click)
    int lastRow;      // the last row the line keeps
};

void PrintTo(const LastLine &c, std::ostream *os)
{
    *os << c.name;
}

class ValidateLastLine : public CorrectionFixture, public ::testing::WithParamInterface<LastLine> { };

TEST_P(ValidateLastLine, TheExportHoldsTheLineTracedLastOnlyAfterValider)
{
    const LastLine c = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(picture(0)));
    for (int line = 1; line <= 3; ++line) {
        if (line > 1)
            type('w');
        traceLine(line);
    }
    for (const char *k = c.keys; *k; ++k)
        type(*k);
    if (c.cutRow > 0)
        click(kColumns[2], c.cutRow);
    const std::vector<Line> lines{{kColumns[0], kFirstRow, kLastRow},
                                  {kColumns[1], kFirstRow, kLastRow},
                                  {kColumns[2], kFirstRow, c.lastRow}};

    // Line 3 is still in the trace buffer, which the export does not read.
    expectSameMesh(readVrmlContent(exportFile("before.wrl")), expectedExport({lines[0], lines[1]}));

    choose(child->valider1);
    EXPECT_EQ(spinLigne(), 4);
    EXPECT_EQ(child->ligne_courante, 4);
    expectSameMesh(readVrmlContent(exportFile("after.wrl")), expectedExport(lines));
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateLastLine,
                         ::testing::Values(LastLine{"Traced", "", 0, kLastRow},
                                           LastLine{"CutAtRow150", "x", 150, 149},
                                           LastLine{"NextLineChosen", "w", 0, kLastRow},
                                           LastLine{"NextLineChosenTwice", "ww", 0, kLastRow}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
