#pragma once
// A scan window traced by a real operation, the operation kept as the
// history keeps it, and the measure of whether a reader left the table's
// lines shared with it: the blocks the table holds and how many hold them.

#include "platform/codecs/picture.h"
#include "scan/Childwin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <memory>
#include <vector>

namespace preview_sharing {

// Four red lines down 60 rows, "Tracer toutes les lignes" at row 30 traces
// them all.
inline constexpr std::array<int, 4> kColumns = {20, 45, 70, 95};
inline constexpr int kWidth = 120;
inline constexpr int kHeight = 60;

// "Tracer toutes les lignes" on the four lines in `child`; returns the
// operation it sent (what the history keeps), or null when none came.
inline std::shared_ptr<const scan::Operation> traceAllRecorded(scan::TMDIChild *child)
{
    platform::RasterPicture picture(
        testing_support::redLinesPicture(kWidth, kHeight, kColumns).convertToFormat(QImage::Format_ARGB32));
    child->showPicture(picture);
    std::shared_ptr<const scan::Operation> kept;
    const auto connection = QObject::connect(child, &scan::TMDIChild::operationMade,
                                             [&](std::shared_ptr<const scan::Operation> op) { kept = op; });
    child->souris_y = kHeight / 2;
    child->tracertoutes1Click();
    QObject::disconnect(connection);
    return kept;
}

// Line n's block at n - 1, with the number of its holders.
struct Holding {
    const scan::LineBlock *block = nullptr;
    long holders = 0;
    bool operator==(const Holding &) const = default;
};
inline std::vector<Holding> holdings(const scan::LineTable &table)
{
    std::vector<Holding> all;
    for (int line = 1; line <= table.lineCount(); ++line) {
        const scan::SharedLine l = table.line(line);
        all.push_back({l.get(), l.use_count() - 1}); // not counting `l`
    }
    return all;
}

// Whether every line the operation left is the very block the table holds.
inline bool sharedWithTable(const scan::Operation &op, const scan::LineTable &table)
{
    for (const scan::LineChange &c : op.lignesEntieres)
        if (c.after.get() != table.line(c.ligne).get())
            return false;
    return true;
}

// The table with every line in a block of its own: what a reader sees
// without the history.
inline scan::LineTable privateCopy(const scan::LineTable &table)
{
    scan::LineTable copy;
    for (int line = 1; line <= table.lineCount(); ++line)
        if (const scan::SharedLine l = table.line(line))
            copy.setLine(line, std::make_shared<scan::LineBlock>(*l));
    return copy;
}

} // namespace preview_sharing
