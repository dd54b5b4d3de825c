#pragma once
// Shared by the benchmark programs.

#include "platform/widgets/spinedit.h"
#include "scan/Childwin.h"

#include <QMdiArea>
#include <QRadioButton>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace bench_support {

// The toolbar controls a scan window reads and the MDI area it lives in, on
// a main widget that is never shown.
struct ScanWindowHarness {
    QWidget principale;
    platform::SpinEdit *distance = new platform::SpinEdit(&principale);
    platform::SpinEdit *limite = new platform::SpinEdit(&principale);
    platform::SpinEdit *ligne = new platform::SpinEdit(&principale);
    platform::SpinEdit *zone = new platform::SpinEdit(&principale);
    QRadioButton *coupe = new QRadioButton(&principale);
    QMdiArea *mdi = new QMdiArea(&principale);
    scan::TraceBuffer tampon;
    scan::TMDIChild *enfant = nullptr;

    // Opens the scan window on these controls, with the values they hold now.
    scan::TMDIChild *openScanWindow()
    {
        enfant = new scan::TMDIChild({distance, limite, ligne, zone, coupe}, tampon, mdi);
        return enfant;
    }

    // A full table in the open window: a point in every slot of the 500
    // lines x 2049 rows, at column(i, j), every line committed, and an Image1
    // 2049 rows high (n = 2049 with r = 1).
    template <class Column>
    void fillFullTable(Column &&column)
    {
        enfant->Image1->setControlWidth(1200);
        enfant->Image1->setControlHeight(scan::kTableRows);
        for (int i = 1; i <= scan::kLineCount; ++i)
            for (int j = 1; j <= scan::kTableRows; ++j)
                enfant->lignes.at(i, j).x = column(i, j);
        enfant->ligne_courante = scan::kLineCount + 1;
    }
};

// Runs the benchmarks the command line selects; 1 for an argument it does
// not know.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_support
