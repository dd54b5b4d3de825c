#pragma once
// A scan window with a line table filled by hand and the export dialog
// working on it, for the tests of the export formats.

#include "export/saveas.h"
#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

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

} // namespace export_fixture
