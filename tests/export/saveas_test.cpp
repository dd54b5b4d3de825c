// The export dialog on real widgets: its form, "Evaluer" (points, faces and
// the vertex numbers left in the line table) and "Enregistrer" (the VRML file,
// the name rule, cancelling, failures).

#include "export/saveas.h"
#include "export_fixture.h"
#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include <array>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using exporting::Tsaveasbox;

// GoogleTest finds this overload through the argument's own namespace, and QString is a global
// type, so the function has to stay outside the anonymous namespace below. Failed comparisons then
// show the text in quotes.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using export_fixture::listing;
using export_fixture::q;
using export_fixture::readAll;

// Types text into a parameter field as a user would, without the bounds.
void typeInto(platform::SpinEdit *spin, const QString &text)
{
    // The text is set on the inner editor instead of through the spin box's value, so out-of-range
    // numbers and plain words such as "abc" reach the dialog. ASSERT_NE returns from this helper
    // alone, which is also why the helper has to return void.
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
}

// Fixed bytes before the first vertex. Lines end in CR LF, and parse() compares them exactly, so a
// change to the exporter's preamble has to be repeated here.
const char *const kHeader = "#VRML V1.0 ascii\r\n"
                            "#Tramivo\r\n"
                            "#https://tramivo.example.org\r\n"
                            "#contact@example.org\r\n"
                            " \r\n"
                            "PointLight {\r\n"
                            "on         TRUE\r\n"
                            "intensity  1\r\n"
                            "color      1 1 1\r\n"
                            "location   1000 1000 1000\r\n"
                            "}\r\n"
                            "Separator {\r\n"
                            " DEF Objet_001 Separator {\r\n"
                            "  Coordinate3 {\r\n"
                            "   point [\r\n";
// Closes the point list and opens the face list. parse() searches for this text to find where the
// vertices stop.
const char *const kMiddle = "    ]\r\n"
                            "   }\r\n"
                            "   IndexedFaceSet {\r\n"
                            "    coordIndex [\r\n";
const char *const kEnd = "    ]\r\n"
                         "   }\r\n"
                         "  }\r\n"
                         " }\r\n";

// One vertex line, kept both as numbers and as written. The numbers are long double so that
// reading them back adds no rounding that matters beside the 15 digits in the file.
struct Vertex {
    long double X, Y, Z;
    // The raw 23-character fields, including the leading place that holds either a space or a
    // minus sign, so that a test can tell 0 from -0.
    std::string text[3];
};

// A written file taken apart; fails the test when its layout is wrong.
struct ParsedFile {
    // In file order, so an index here is the number by which the faces refer to the vertex.
    std::vector<Vertex> vertices;
    // Four vertex numbers per face. The closing -1 is checked by parse() and not stored.
    std::vector<std::array<int, 4>> faces;
};

// Cuts the file at the three fixed texts, then reads vertices by fixed width and faces by line.
// The checks are EXPECTs because the function returns a value, which ASSERT does not allow; a bad
// layout is therefore reported and parsing goes on where it can.
ParsedFile parse(const std::string &bytes)
{
    ParsedFile out;
    const std::string header = kHeader, middle = kMiddle, end = kEnd;
    EXPECT_EQ(bytes.compare(0, header.size(), header), 0) << "header";
    // The search starts after the header, and without this text there is no boundary between
    // points and faces, so the function returns what it has, which is nothing.
    const std::size_t mid = bytes.find(middle, header.size());
    EXPECT_NE(mid, std::string::npos) << "end of the point list";
    if (mid == std::string::npos)
        return out;
    EXPECT_TRUE(bytes.size() >= end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0)
        << "end of the file";
    const std::string points = bytes.substr(header.size(), mid - header.size());
    // A vertex line is 79 bytes: 5 spaces, three fields of 23 characters with a space between them
    // (71), then a comma, CR and LF (3). A list whose length is not a multiple of 79 leaves a
    // short last piece, which fails the size check.
    for (std::size_t pos = 0; pos < points.size(); pos += 79) {
        const std::string line = points.substr(pos, 79);
        EXPECT_EQ(line.size(), 79u);
        EXPECT_EQ(line.substr(0, 5), "     ");
        EXPECT_EQ(line.substr(76), ",\r\n");
        Vertex v;
        for (int c = 0; c < 3; ++c) {
            // Fields start at columns 5, 29 and 53. The third ends at column 76, where the comma
            // stands, so only the first two are followed by a space.
            v.text[c] = line.substr(5 + 24 * c, 23);
            if (c < 2) {
                EXPECT_EQ(line[5 + 24 * c + 23], ' ');
            }
        }
        v.X = std::strtold(v.text[0].c_str(), nullptr);
        v.Y = std::strtold(v.text[1].c_str(), nullptr);
        v.Z = std::strtold(v.text[2].c_str(), nullptr);
        out.vertices.push_back(v);
    }
    const std::size_t facesStart = mid + middle.size();
    std::istringstream faces(bytes.substr(facesStart, bytes.size() - end.size() - facesStart));
    std::string line;
    // getline removes the LF and leaves the CR, which is why the pattern below ends with it.
    while (std::getline(faces, line)) {
        std::array<int, 4> f{};
        int terminator = 0, used = 0;
        // %n stores how many characters were consumed and does not count as a conversion, so a
        // complete line returns 5: four corners and the terminator. Comparing that count with the
        // line length catches extra text after the last comma.
        EXPECT_EQ(std::sscanf(line.c_str(), "     %d, %d, %d, %d, %d,\r%n", &f[0], &f[1], &f[2], &f[3],
                              &terminator, &used),
                  5)
            << line;
        EXPECT_EQ(terminator, -1);
        EXPECT_EQ(std::size_t(used), line.size()) << line;
        out.faces.push_back(f);
    }
    return out;
}

// Drives the dialog by mouse clicks, as a user would. Tests prepare the scan window and the
// parameter fields first, then call evaluate() for the label or exportFile() for the written
// bytes; exportFile() is built on pressSave().
class ExportDialogTest : public export_fixture::ExportFixture {
protected:
    // Points at every row of the given lines.
    void fillLines(int first, int last, std::int32_t x = 100)
    {
        for (int i = first; i <= last; ++i)
            for (int j = 1; j <= scan::kTableRows; ++j)
                setPoint(i, j, x + i);
    }
    // The click is delivered synchronously, so the label already holds the new counts when it is
    // read.
    QString evaluate()
    {
        QTest::mouseClick(box->Button1, Qt::LeftButton);
        return box->ptsfac->text();
    }

    // Presses "Enregistrer" with name chosen in the file dialog (nothing:
    // cancelled); returns the name the dialog proposed.
    QString pressSave(std::optional<QString> name)
    {
        QString proposed;
        // The chooser replaces the file dialog and refers to locals of this call. It stays
        // installed afterwards, so a further press has to come through here again or set its own
        // chooser.
        box->setSaveNameChooser([&](const QString &p) {
            proposed = p;
            return name;
        });
        QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
        return proposed;
    }

    // The base name should hold ".wrl". Otherwise the dialog adds the extension and the file read
    // back here is not the one that was written.
    std::string exportFile(const std::string &base = "scan.wrl")
    {
        pressSave(q(dir / base));
        return readAll(dir / base);
    }
};

TEST_F(ExportDialogTest, FormHasItsControlsCaptionsAndPlaces)
{
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Paramètres"));
    // Rows below for "Centres des lignes" and "Aperçu 3D".
    EXPECT_EQ(box->size(), QSize(228, 264));
    EXPECT_EQ(box->pos(), QPoint(188, 112));

    // One expected control. Labels get an empty size because their extent depends on the font, and
    // isEmpty() then selects the check of the corner alone.
    struct Control {
        QWidget *widget;
        QWidget *parent;
        QRect place; // an empty size: only the corner is fixed
        QString text;
    };
    const Control controls[] = {
        {box->GroupBox1, box.get(), {0, 0, 225, 105}, QStringLiteral("Résolution")},
        {box->Label1, box->GroupBox1, {88, 21, 0, 0}, QStringLiteral("Utiliser 1 point sur:")},
        {box->SpinResol, box->GroupBox1, {176, 16, 41, 22}, {}},
        {box->Label2,
         box->GroupBox1,
         {6, 52, 0, 0},
         QStringLiteral("Distance entre les lignes (en pixels):")},
        {box->SpinDistlign, box->GroupBox1, {176, 48, 41, 22}, {}},
        {box->Button1, box->GroupBox1, {8, 79, 49, 17}, QStringLiteral("Evaluer")},
        {box->ptsfac, box->GroupBox1, {64, 80, 0, 0}, QStringLiteral("nombre de points et de faces")},
        {box->GroupBox2, box.get(), {0, 112, 225, 57}, QStringLiteral("Position appareil photo")},
        {box->Label3, box->GroupBox2, {52, 21, 0, 0}, QStringLiteral("Angle projecteur/appareil:")},
        {box->spinangle, box->GroupBox2, {176, 16, 41, 22}, {}},
        {box->CheckCentres, box.get(), {8, 174, 217, 17}, QStringLiteral("Centres des lignes (sous-pixel)")},
        {box->BitBtn1, box.get(), {0, 196, 225, 33}, QStringLiteral("Enregistrer")},
        {box->boutonapercu, box.get(), {0, 234, 225, 27}, QStringLiteral("Aperçu 3D")},
    };
    for (const Control &c : controls) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->parentWidget(), c.parent);
        EXPECT_TRUE(c.widget->isVisible());
        if (c.place.isEmpty())
            EXPECT_EQ(c.widget->pos(), c.place.topLeft());
        else
            EXPECT_EQ(c.widget->geometry(), c.place);
        // Stays empty for the spin fields, which match none of the three casts, and their expected
        // text is empty as well.
        QString text;
        if (auto *g = qobject_cast<QGroupBox *>(c.widget))
            text = g->title();
        else if (auto *l = qobject_cast<QLabel *>(c.widget))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(c.widget))
            text = b->text();
        EXPECT_EQ(text, c.text);
    }
    EXPECT_FALSE(box->CheckCentres->isChecked()); // unchecked when the program starts
    // Whatever the font, a label stays clear of the field on its right.
    for (QLabel *label : {box->Label1, box->Label2, box->Label3})
        EXPECT_LT(label->geometry().right(), 176) << label->objectName().toStdString();

    struct Field {
        platform::SpinEdit *spin;
        int minimum, maximum, value;
    };
    // SpinDistlign has both bounds at 0 and yet holds 10, so equal bounds do not limit the value
    // there. A later test also reads -25 back from it.
    for (const Field &f : {Field{box->SpinResol, 1, 500, 5}, Field{box->SpinDistlign, 0, 0, 10},
                           Field{box->spinangle, 1, 90, 90}}) {
        SCOPED_TRACE(f.spin->objectName().toStdString());
        EXPECT_EQ(f.spin->minimum(), f.minimum);
        EXPECT_EQ(f.spin->maximum(), f.maximum);
        EXPECT_EQ(f.spin->value(), f.value);
    }
}

TEST_F(ExportDialogTest, TabGoesThroughTheFieldsInTheirOrder)
{
    box->show();
    // Focus moves between widgets only in an active window, so the test activates it and waits
    // before pressing Tab.
    QApplication::setActiveWindow(box.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    box->SpinResol->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    // There are seven stops, so the seventh Tab has to come back to SpinResol and the list ends up
    // with eight names. The order is not that of the layout: BitBtn1 comes before spinangle.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *w = QApplication::focusWidget();
        // A field's editor stands for the field.
        while (w && w->objectName().isEmpty())
            w = w->parentWidget();
        order << (w ? w->objectName() : QString());
    }
    EXPECT_EQ(order,
              (QStringList{"SpinResol", "SpinDistlign", "Button1", "BitBtn1", "spinangle", "CheckCentres",
                           "boutonapercu", "SpinResol"}));
}

TEST_F(ExportDialogTest, ValuesAndCountsStayBetweenShowings)
{
    workedExample();
    box->show();
    // The example has points on rows 10 and 20 of two lines. A step of 20 keeps row 20 alone,
    // which leaves one point per line and no face, since a face needs two neighbouring sampled
    // rows.
    typeInto(box->SpinResol, "20");
    typeInto(box->SpinDistlign, "-25");
    EXPECT_EQ(evaluate(), QStringLiteral("2 points        0 faces"));
    QTest::mouseClick(box->CheckCentres, Qt::LeftButton);
    // "Evaluer" counts the same at the centres.
    EXPECT_EQ(evaluate(), QStringLiteral("2 points        0 faces"));
    box->close();
    box->show();
    EXPECT_TRUE(box->CheckCentres->isChecked());
    EXPECT_EQ(box->SpinResol->value(), 20);
    EXPECT_EQ(box->SpinDistlign->value(), -25);
    EXPECT_EQ(box->spinangle->value(), 60);
    EXPECT_EQ(box->ptsfac->text(), QStringLiteral("2 points        0 faces"));
}

// Evaluation: the counts and the numbers left in the table.
struct EvaluationCase {
    const char *what;
    // Height of the image control in pixels. With the step r it gives the number of sampled rows,
    // H / r rounded to the nearest integer, with halves going to the even neighbour.
    int H;
    const char *r; // as typed into SpinResol
    std::int32_t L;
    std::function<void(scan::LineTable &)> fill;
    const char *label;
};

// Gives the lines a positive x on all table rows, which makes each of them count as a point. The
// value differs from line to line.
void fillRows(scan::LineTable &t, int firstLine, int lastLine)
{
    for (int i = firstLine; i <= lastLine; ++i)
        for (int j = 1; j <= scan::kTableRows; ++j)
            t.at(i, j).x = 10 + i;
}

TEST_F(ExportDialogTest, EvaluationCountsTheSampledPointsAndFaces)
{
    const auto full = [](int lines) { return [lines](scan::LineTable &t) { fillRows(t, 1, lines); }; };
    // With n full lines and m sampled rows inside the table the label shows n * m points and (n -
    // 1) * (m - 1) faces. For 500 lines, 480 rows and step 5, m is 96, giving 48000 points and 499
    // * 95 = 47405 faces. With height 5000 and step 1000, rows 1000 and 2000 are in the table and
    // 3000 to 5000 are past it, so two lines give 4 points and 1 face.
    const EvaluationCase cases[] = {
        {"default step, 480 rows", 480, "5", 2, full(1), "96 points        0 faces"},
        {"481 / 2 = 240.5 goes to 240", 481, "2", 2, full(1), "240 points        0 faces"},
        {"483 / 2 = 241.5 goes to 242", 483, "2", 2, full(1), "242 points        0 faces"},
        {"r = 2H samples nothing", 20, "40", 3, full(2), "0 points        0 faces"},
        {"r > 2H samples nothing", 20, "41", 3, full(2), "0 points        0 faces"},
        {"r just under 2H samples one row", 20, "39", 3, full(2), "2 points        0 faces"},
        {"L = 2: line 1 only, no faces", 30, "10", 2, full(3), "3 points        0 faces"},
        {"L = 1: nothing", 30, "10", 1, full(3), "0 points        0 faces"},
        {"L = 0: nothing", 30, "10", 0, full(3), "0 points        0 faces"},
        {"L negative: nothing", 30, "10", INT_MIN, full(3), "0 points        0 faces"},
        {"three lines, three rows", 30, "10", 4, full(3), "9 points        4 faces"},
        {"line L itself is not visited", 30, "10", 3, full(3), "6 points        2 faces"},
        {"lines past the table hold nothing", 480, "5", 600, full(500), "48000 points        47405 faces"},
        {"the largest line number", 30, "10", INT_MAX, full(2), "6 points        2 faces"},
        {"a zero step samples nothing", 480, "0", 3, full(2), "0 points        0 faces"},
        {"a negative step samples nothing", 480, "-3", 3, full(2), "0 points        0 faces"},
        {"the most negative step", 480, "-2147483648", 3, full(2), "0 points        0 faces"},
        {"the largest step", 480, "2147483647", 3, full(2), "0 points        0 faces"},
        {"text that is no number reads as 1", 10, "abc", 3, full(2), "20 points        9 faces"},
        {"no picture height", 0, "1", 3, full(2), "0 points        0 faces"},
        {"rows past 2049 hold no point", 4000, "1", 3, full(2), "4098 points        2048 faces"},
        {"a face reaching past 2049 is dropped", 5000, "1000", 3, full(2), "4 points        1 faces"},
        {"x = 0 and negative columns hold no point", 30, "10", 3,
         [](scan::LineTable &t) {
             fillRows(t, 1, 2);
             t.at(1, 10).x = 0;
             t.at(2, 30).x = -7;
         },
         "4 points        0 faces"},
    };
    for (const EvaluationCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh table for each case, so that neither points nor numbers from the previous one
        // are counted.
        child->lignes = scan::LineTable();
        c.fill(child->lignes);
        child->ligne_courante = c.L;
        child->Image1->setControlHeight(c.H);
        // The height is checked first because the count depends on it; a control that refused the
        // value would make the label check misleading.
        ASSERT_EQ(child->Image1->height(), c.H);
        typeInto(box->SpinResol, QString::fromLatin1(c.r));
        EXPECT_EQ(evaluate(), QString::fromUtf8(c.label));
        // The group box is 225 wide and the label starts at 64, so the longest counts, five digits
        // each, decide whether the text fits.
        EXPECT_LE(box->ptsfac->geometry().right(), 221) << "the counts run out of their box";
    }
}

TEST_F(ExportDialogTest, WorkedExampleEvaluatesToFourPointsAndOneFace)
{
    workedExample();
    EXPECT_EQ(evaluate(), QStringLiteral("4 points        1 faces"));
    // Numbers start at 0 and run down the sampled rows of a line before going on to the next line.
    EXPECT_EQ(child->lignes.at(1, 10).numero, 0);
    EXPECT_EQ(child->lignes.at(1, 20).numero, 1);
    EXPECT_EQ(child->lignes.at(2, 10).numero, 2);
    EXPECT_EQ(child->lignes.at(2, 20).numero, 3);
}

TEST_F(ExportDialogTest, AMissingCornerDropsOneFaceOnly)
{
    // Lines 1 and 2 on rows 10, 20, 30: two faces. Each single missing point
    // drops the faces it is a corner of, and the others keep their numbers.
    struct Case {
        int line, row;
        const char *label;
        std::vector<std::array<int, 4>> faces;
    };
    const Case cases[] = {
        {0, 0, "6 points        2 faces", {{0, 1, 4, 3}, {1, 2, 5, 4}}},
        {1, 10, "5 points        1 faces", {{0, 1, 4, 3}}},
        {2, 30, "5 points        1 faces", {{0, 1, 4, 3}}},
        {2, 10, "5 points        1 faces", {{1, 2, 4, 3}}},
        {1, 30, "5 points        1 faces", {{0, 1, 3, 2}}},
        {1, 20, "5 points        0 faces", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "missing line " << c.line << " row " << c.row);
        child->lignes = scan::LineTable();
        fillRows(child->lignes, 1, 2);
        child->ligne_courante = 3;
        if (c.line)
            child->lignes.at(c.line, c.row).x = 0;
        setPicture(30);
        // The arguments are the row step, the line distance and the angle. A right angle and zero
        // distance keep the geometry plain, since this test is about the numbering.
        setParameters(10, 0, 90);
        EXPECT_EQ(evaluate(), QString::fromUtf8(c.label));
        const std::string name = "face" + std::to_string(c.line) + std::to_string(c.row) + ".wrl";
        const ParsedFile f = parse(exportFile(name));
        // The label starts with a one-digit point count here, so its first character gives the
        // expected number of vertices.
        EXPECT_EQ(f.vertices.size(), std::size_t(c.label[0] - '0'));
        EXPECT_EQ(f.faces, c.faces);
    }
}

TEST_F(ExportDialogTest, NumbersAreRenewedOnlyWhereAPointIsVisited)
{
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 30; ++j)
            child->lignes.at(i, j) = {j % 3 ? 50 : 0, 777};
    child->ligne_courante = 3;
    setPicture(30);
    typeInto(box->SpinResol, "5");
    EXPECT_EQ(evaluate(), QStringLiteral("8 points        2 faces"));
    // Rows 5, 10, 20, 25 hold points (15 and 30 are multiples of 3).
    const int expected[2][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    const int rows[4] = {5, 10, 20, 25};
    for (int i = 1; i <= 2; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(child->lignes.at(i, rows[k]).numero, expected[i - 1][k]) << i << "," << rows[k];
    EXPECT_EQ(child->lignes.at(1, 1).numero, 777);  // not sampled
    EXPECT_EQ(child->lignes.at(1, 15).numero, 777); // sampled, no point
    EXPECT_EQ(child->lignes.at(3, 5).numero, 777);  // line L
    // The same evaluation again gives the same label and numbers.
    EXPECT_EQ(evaluate(), QStringLiteral("8 points        2 faces"));
    EXPECT_EQ(child->lignes.at(2, 25).numero, 7);
    // A new step renumbers from the start.
    typeInto(box->SpinResol, "10");
    // Rows 10, 20 and 30 are visited now and 30 is empty, leaving two points per line. Row 25 is
    // no longer sampled, so it keeps the 7 from the earlier pass.
    EXPECT_EQ(evaluate(), QStringLiteral("4 points        1 faces"));
    EXPECT_EQ(child->lignes.at(1, 10).numero, 0);
    EXPECT_EQ(child->lignes.at(2, 20).numero, 3);
    EXPECT_EQ(child->lignes.at(2, 25).numero, 7); // left from before
}

TEST_F(ExportDialogTest, EvaluationFollowsTheViewScale)
{
    fillRows(child->lignes, 1, 1);
    child->ligne_courante = 2;
    setPicture(240);
    typeInto(box->SpinResol, "1");
    EXPECT_EQ(evaluate(), QStringLiteral("240 points        0 faces"));
    // The zoom handlers set the height of the image control, and that height, not the bitmap's, is
    // what the step divides.
    child->N121Click(); // doubled
    EXPECT_EQ(evaluate(), QStringLiteral("480 points        0 faces"));
    // Halving gives 120 and not 240, so the scale is applied to the picture itself and not to the
    // previous zoom.
    child->N211Click(); // halved
    EXPECT_EQ(evaluate(), QStringLiteral("120 points        0 faces"));
    child->N111Click();
    EXPECT_EQ(evaluate(), QStringLiteral("240 points        0 faces"));
    // Doubling a picture taller than half the table stops at row 2049.
    child->Image1->canvas() = platform::Bitmap(64, 1500);
    // The new bitmap is 1500 high, and the doubling has to be requested again for the control to
    // follow. At 3000 rows and step 1, the rows after 2049 add nothing.
    child->N121Click();
    ASSERT_EQ(child->Image1->height(), 3000);
    EXPECT_EQ(evaluate(), QStringLiteral("2049 points        0 faces"));
}

TEST_F(ExportDialogTest, WithoutAScanWindowNothingHappens)
{
    // The dialog asks this function for the scan window, so a null result stands for having none
    // open. Both buttons must then return before touching the label, the chooser or the disk.
    Tsaveasbox lone([]() -> scan::TMDIChild * { return nullptr; });
    lone.show();
    bool asked = false;
    lone.setSaveNameChooser([&](const QString &) -> std::optional<QString> {
        asked = true;
        return q(dir / "x.wrl");
    });
    QTest::mouseClick(lone.Button1, Qt::LeftButton);
    QTest::mouseClick(lone.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(lone.ptsfac->text(), QStringLiteral("nombre de points et de faces"));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(listing(dir).empty());
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(ExportDialogTest, WorkedExampleIsWrittenByteForByte)
{
    workedExample();
    box->show();
    const std::string expected = std::string(kHeader)
        + "      9.42264973081037E+0001  0.00000000000000E+0000  5.00000000000000E+0001,\r\n"
          "      9.52264973081037E+0001 -1.00000000000000E+0001  5.05000000000000E+0001,\r\n"
          "      1.08452994616207E+0002  0.00000000000000E+0000  6.00000000000000E+0001,\r\n"
          "      1.09452994616207E+0002 -1.00000000000000E+0001  6.05000000000000E+0001,\r\n"
        + kMiddle + "     0, 1, 3, 2, -1,\r\n" + kEnd;
    EXPECT_EQ(exportFile(), expected);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(errors.messages().isEmpty());
    // The export leaves the label alone; evaluation gives the file's counts.
    EXPECT_EQ(box->ptsfac->text(), QStringLiteral("nombre de points et de faces"));
    EXPECT_EQ(evaluate(), QStringLiteral("4 points        1 faces"));
    // A second export with the same settings writes the same bytes.
    EXPECT_EQ(exportFile("again.wrl"), expected);
}

TEST_F(ExportDialogTest, VerticesFollowTheAngleAndTheLineDistance)
{
    // tan and sin of the angles, to 20 digits.
    struct Case {
        int theta, D;
        long double tanA, sinA;
    };
    const Case cases[] = {
        {90, 10, 0.0L, 0.0L},
        {60, 10, 0.57735026918962576451L, 0.5L},
        {1, 10, 57.289961630759424687L, 0.99984769515639123916L},
        {1, 1, 57.289961630759424687L, 0.99984769515639123916L},
        {45, 0, 1.0L, 0.70710678118654752440L},
        {60, -10, 0.57735026918962576451L, 0.5L},
        {30, 2147483647, 1.7320508075688772935L, 0.86602540378443864676L},
    };
    // Lines 1 to 3, rows 5 (above the middle), 10 (the middle) and 15 (below).
    child->ligne_courante = 4;
    for (int i = 1; i <= 3; ++i)
        for (int j : {5, 10, 15})
            setPoint(i, j, 200 + 10 * i + j);
    // Height 20 with step 5 samples rows 5, 10, 15 and 20. Row 20 was left without a point, hence
    // 3 vertices on each of 3 lines and 2 * 2 faces.
    setPicture(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "theta " << c.theta << " D " << c.D);
        setParameters(5, c.D, c.theta);
        const ParsedFile f = parse(exportFile("t" + std::to_string(&c - cases) + ".wrl"));
        ASSERT_EQ(f.vertices.size(), 9u);
        ASSERT_EQ(f.faces.size(), 4u);
        std::size_t v = 0;
        for (int i = 1; i <= 3; ++i)
            for (int j : {5, 10, 15}) {
                const Vertex &got = f.vertices[v++];
                const long double x = 200 + 10 * i + j;
                // The shift grows with the line number, while depth depends on x alone.
                const long double X = x - i * c.tanA * c.D;
                // The file keeps 15 significant digits, so the tolerance is relative, with a floor
                // of 1e-13 for values of X below 1. Y is a small exact number and is compared
                // without tolerance.
                EXPECT_NEAR(double(got.X), double(X), 1e-13 * double(std::max(1.0L, std::fabs(X))));
                EXPECT_EQ(got.Y, 10 - j);
                EXPECT_NEAR(double(got.Z), double(x * c.sinA), 1e-13 * double(x));
                if (c.theta == 90) {
                    EXPECT_EQ(got.X, x); // no shift and no depth at a right angle
                    EXPECT_EQ(got.Z, 0);
                    // A space in the sign place shows that zero depth is not written as a negative
                    // zero.
                    EXPECT_EQ(got.text[2][0], ' ');
                }
                if (c.D == 0) {
                    EXPECT_EQ(got.X, x);
                }
            }
    }
}

TEST_F(ExportDialogTest, LargeTablesNumberEveryVertexAndFace)
{
    // Ten full lines at every row: numbers run past 10000 and rows stop at
    // the last row of the table.
    fillRows(child->lignes, 1, 10);
    child->ligne_courante = 11;
    setPicture(scan::kTableRows);
    // Step 1 with as many picture rows as table rows samples the whole table: 10 * 2049 = 20490
    // points and 9 * 2048 = 18432 faces.
    setParameters(1, 10, 60);
    EXPECT_EQ(evaluate(), QStringLiteral("20490 points        18432 faces"));
    const ParsedFile f = parse(exportFile());
    ASSERT_EQ(f.vertices.size(), 20490u);
    ASSERT_EQ(f.faces.size(), 18432u);
    std::size_t n = 0;
    for (int i = 1; i <= 9; ++i)
        for (int k = 1; k <= scan::kTableRows - 1; ++k, ++n) {
            const int c1 = (i - 1) * scan::kTableRows + (k - 1);
            const std::array<int, 4> expected{c1, c1 + 1, c1 + scan::kTableRows + 1, c1 + scan::kTableRows};
            // ASSERT stops at the first wrong face; a numbering error would otherwise print
            // thousands of failures.
            ASSERT_EQ(f.faces[n], expected) << "line " << i << " row " << k;
        }
    // Row 1 is above the middle of 2049 rows, row 2049 below it.
    EXPECT_EQ(f.vertices[0].Y, 1023.5L);
    EXPECT_EQ(f.vertices[scan::kTableRows - 1].Y, -1024.5L);
}

TEST_F(ExportDialogTest, AnOddHeightPutsTheMiddleBetweenRows)
{
    child->ligne_courante = 2;
    setPoint(1, 10, 50);
    setPoint(1, 11, 50);
    // Half of 21 is 10.5 and must not be truncated: row 10 lies at 10.5 - 10 = 0.5 and row 11 at
    // -0.5.
    setPicture(21);
    setParameters(1, 10, 90);
    const ParsedFile f = parse(exportFile());
    ASSERT_EQ(f.vertices.size(), 2u);
    EXPECT_EQ(f.vertices[0].Y, 0.5L);
    EXPECT_EQ(f.vertices[1].Y, -0.5L);
}

TEST_F(ExportDialogTest, AnEmptyTableGivesACompleteFile)
{
    // With no vertex and no face the three fixed parts follow one another directly, and both lists
    // are still opened and closed.
    const std::string empty = std::string(kHeader) + kMiddle + kEnd;
    struct Case {
        const char *what;
        std::int32_t L;
        const char *r;
    };
    for (const Case &c : {Case{"no committed line", 1, "5"}, Case{"no point", 5, "5"},
                          Case{"a zero row step", 3, "0"}, Case{"a negative row step", 3, "-1"}}) {
        SCOPED_TRACE(c.what);
        child->lignes = scan::LineTable();
        // The two cases with L = 3 have real points, so their empty result comes from the step and
        // not from the table.
        if (c.L == 3)
            fillRows(child->lignes, 1, 2);
        child->ligne_courante = c.L;
        setPicture(100);
        typeInto(box->SpinResol, QString::fromLatin1(c.r));
        box->show();
        EXPECT_EQ(exportFile(), empty);
        EXPECT_FALSE(box->isVisible());
    }
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(ExportDialogTest, ExportingRenumbersWithTheStepShownNow)
{
    fillRows(child->lignes, 1, 2);
    child->ligne_courante = 3;
    setPicture(40);
    typeInto(box->SpinResol, "10");
    EXPECT_EQ(evaluate(), QStringLiteral("8 points        3 faces"));
    typeInto(box->SpinResol, "20");
    const ParsedFile f = parse(exportFile());
    EXPECT_EQ(f.vertices.size(), 4u);
    EXPECT_EQ(f.faces, (std::vector<std::array<int, 4>>{{0, 1, 3, 2}}));
    EXPECT_EQ(child->lignes.at(2, 40).numero, 3);
    // The label still shows the counts of the last evaluation, since saving does not refresh it.
    EXPECT_EQ(box->ptsfac->text(), QStringLiteral("8 points        3 faces"));
}

TEST_F(ExportDialogTest, WrlIsAddedOnlyWhenThePathHoldsNoWrl)
{
    struct Case {
        const char *typed;   // relative to the test folder
        const char *written; // the file that appears, and the name proposed next
    };
    // The rule looks for ".wrl" anywhere in the whole path and respects case. A folder called
    // objets.wrl.d is therefore enough to leave "scan" as typed, while "scan.WRL" gets a second
    // extension.
    const Case cases[] = {
        {"scan", "scan.wrl"},
        {"scan.WRL", "scan.WRL.wrl"},
        {"scan.wrl", "scan.wrl"},
        {"scan.wrlx", "scan.wrlx"},
        {"objets.wrl.d/scan", "objets.wrl.d/scan"},
        {"objets.wrl.d/scan.txt", "objets.wrl.d/scan.txt"},
        {"scan.Wrl", "scan.Wrl.wrl"},
        {".wrl", ".wrl"},
    };
    workedExample();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The folder is emptied for each case, so the listing shows exactly what this export
        // created. Its own path must not contain ".wrl", or no name would get the extension.
        fs::remove_all(dir);
        fs::create_directories(dir / "objets.wrl.d");
        box->show();
        pressSave(q(dir / c.typed));
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(listing(dir), (std::set<std::string>{"objets.wrl.d", c.written}));
        EXPECT_EQ(box->saveFileName(), q(dir / c.written));
        // The next export proposes it.
        EXPECT_EQ(pressSave(std::nullopt), q(dir / c.written));
    }
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(ExportDialogTest, CancellingWritesNothingAndClosesTheDialog)
{
    workedExample();
    // A marker number: if cancelling came after the renumbering, this point would be back at 0.
    child->lignes.at(1, 10).numero = 55;
    box->show();
    pressSave(std::nullopt);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(listing(dir).empty());
    EXPECT_EQ(child->lignes.at(1, 10).numero, 55);
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(ExportDialogTest, AFailedExportKeepsTheDialogOpenAndLosesNothing)
{
    workedExample();
    std::ofstream(dir / "previous.wrl", std::ios::binary) << "previous export";
    fs::create_directory(dir / "sub.wrl");
    // The name rule keeps ".wrl" names only: reach the device through a link.
    fs::create_symlink("/dev/full", dir / "full.wrl");
    // Taken after the existing file, folder and link are in place. Comparing with it after each
    // failure also shows that no partial or temporary file stays behind.
    const std::set<std::string> before = listing(dir);
    struct Case {
        const char *what;
        std::string name;
        const char *box;
        // Largest file size the process may write during the case, unlimited unless given. 100
        // bytes is less than the fixed header, so writing has to fail before the file is complete.
        rlim_t sizeLimit = RLIM_INFINITY;
    };
    // The first two failures have their own messages; the others show the system error number. On
    // Linux 28 is ENOSPC, no space left, and 27 is EFBIG, file too large.
    const Case cases[] = {
        {"missing folder", (dir / "nowhere" / "scan.wrl").string(), "Fichier introuvable."},
        {"folder of that name", (dir / "sub.wrl").string(), "Accès au fichier refusé."},
        {"full device", (dir / "full.wrl").string(), "Erreur E/S 28."},
        {"file size limit reached", (dir / "previous.wrl").string(), "Erreur E/S 27.", 100},
    };
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignoring it turns
    // this into a write error, and it has to be done before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.name == (dir / "full.wrl").string() && ::access("/dev/full", W_OK) != 0) {
            std::cout << "[  SKIPPED ] " << c.what << ": no /dev/full" << std::endl;
            continue;
        }
        errors.clear();
        box->show();
        rlimit saved;
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        // Only the soft limit changes. The hard limit stays as it was, which lets an ordinary
        // process raise the soft one again.
        limit.rlim_cur = c.sizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The limit surrounds this call alone and is restored before the checks, so that test
        // output written to a file is not cut by it.
        pressSave(QString::fromStdString(c.name));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(errors.messages(), QStringList{QString::fromUtf8(c.box)});
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(listing(dir), before);
        // In the size limit case this file is the export target itself, so its old content must
        // survive a write that fails halfway.
        EXPECT_EQ(readAll(dir / "previous.wrl"), "previous export");
    }
    std::signal(SIGXFSZ, oldHandler);
    // The user may press "Enregistrer" again.
    errors.clear();
    // The target is the file that just failed under the limit. This time it is replaced, the error
    // list stays empty and the dialog closes.
    pressSave(q(dir / "previous.wrl"));
    EXPECT_TRUE(errors.messages().isEmpty());
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(readAll(dir / "previous.wrl").substr(0, 16), "#VRML V1.0 ascii");
}

TEST_F(ExportDialogTest, TheFileDialogAsksForTheNameAndProposesItAgain)
{
    workedExample();
    // An empty chooser makes the dialog use its real QFileDialog.
    box->setSaveNameChooser({});
    box->show();
    QFileDialog *fd = box->saveDialog();
    QStringList filters;
    QString firstFilter, startFolder;
    // First showing: go to the test folder, type a name without extension
    // and press the save button.
    QTimer::singleShot(0, fd, [&] {
        EXPECT_TRUE(fd->isVisible());
        filters = fd->nameFilters();
        firstFilter = fd->selectedNameFilter();
        startFolder = fd->directory().absolutePath();
        // These object names belong to Qt's own widget dialog. A native system dialog has no such
        // children, and the test then reports it and rejects.
        auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = fd->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (!edit || !save) {
            ADD_FAILURE() << "no name field or save button in the file dialog";
            fd->reject();
            return;
        }
        fd->setDirectory(q(dir));
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("typed"));
        QTest::mouseClick(save, Qt::LeftButton);
        if (fd->isVisible()) {
            ADD_FAILURE() << "the file dialog did not accept the name";
            fd->reject();
        }
    });
    QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(filters,
              (QStringList{"fichiers 3D vrml (*.wrl)", "fichiers PLY (*.ply)", "fichiers OBJ (*.obj)",
                           "fichiers STL (*.stl)", "tous les fichiers (*)"}));
    EXPECT_EQ(firstFilter, QStringLiteral("fichiers 3D vrml")); // shown without its pattern
    EXPECT_EQ(startFolder, QDir::homePath());
    // Neither an overwrite question nor an automatic suffix comes from QFileDialog, so the
    // extension on "typed.wrl" below is the work of the dialog's own name rule.
    EXPECT_TRUE(fd->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(fd->defaultSuffix().isEmpty());
    EXPECT_EQ(listing(dir), std::set<std::string>{"typed.wrl"});
    EXPECT_FALSE(box->isVisible());

    // Second showing proposes the name with its extension; cancel it.
    QStringList proposed;
    box->show();
    // Queued again because a single-shot timer fires once. It reads the proposal before rejecting,
    // and the rejection must leave the first file as the only one.
    QTimer::singleShot(0, fd, [&] {
        proposed = fd->selectedFiles();
        fd->reject();
    });
    QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(proposed, QStringList{q(dir / "typed.wrl")});
    EXPECT_EQ(listing(dir), std::set<std::string>{"typed.wrl"});
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(errors.messages().isEmpty());
}

} // namespace
