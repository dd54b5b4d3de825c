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
