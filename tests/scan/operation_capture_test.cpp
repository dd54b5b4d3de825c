// The capture of a scan window's operations on the tracer's own data: the
// table's lines are shared with the history, never changed behind it; every
// operation undone puts back the whole state before it (table and centres,
// buffer, fin, ligne_courante, SpinLigne, the working image), redone makes
// the state after it again, and the plain copy the recovery writer keeps
// follows it to the same table.

#include "four_lines.h"
#include "plain_scan.h"
#include "scan/operation_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace scan;
using namespace scan_test;

namespace {

std::vector<TablePoint> pointsOf(const LineTable &t)
{
    std::vector<TablePoint> points;
    for (int l = 1; l <= t.lineCount(); ++l)
        for (int r = t.firstRow(l); r <= t.lastRow(l); ++r)
            if (const point_ligne &p = t.at(l, r); p.x != 0)
                points.push_back({std::uint16_t(l), std::uint16_t(r), p.x, p.centre});
    return points;
}

TEST(LineTable, ACopySharesItsLinesAndKeepsThemWhenTheTableIsWritten)
{
    LineTable table;
    table.pose(1, 5, 40, 40.25);
    table.pose(2, 7, 60, 60.5);
    table.pose(3, 9, 80, 80.5);
    const std::span<point_ligne> rows = table.reserve(4, 10, 12);
    rows[1] = {90, 0, 90.5};
    const LineTable copy = table;
    const std::vector<TablePoint> before = pointsOf(table);
    ASSERT_EQ(before.size(), 4u);

    const std::function<void(LineTable &)> writes[] = {
        [](LineTable &t) { t.pose(1, 5, 41, 41.25); },
        [](LineTable &t) { t.at(2, 3).x = 61; },
        [](LineTable &t) { t.find(3, 9)->centre = 1; },
        [](LineTable &t) { t.reserve(4, 8, 12)[3].x = 91; },
        [](LineTable &t) { t.clear(1); },
        [](LineTable &t) { t.setLine(2, nullptr); },
    };
    for (const auto &write : writes) {
        LineTable t = copy;
        write(t);
        EXPECT_NE(pointsOf(t), before);
        EXPECT_EQ(pointsOf(copy), before);
        int shared = 0;
        for (int l = 1; l <= 4; ++l)
            shared += t.line(l) == copy.line(l);
        EXPECT_EQ(shared, 3); // the lines not written are not copied
    }

    // A line given from elsewhere is written as a copy of its own.
    LineTable other;
    const SharedLine given = copy.line(1);
    other.setLine(1, given);
    other.pose(1, 5, 42, 42.5);
    EXPECT_EQ(given->points[0].x, 40);
    EXPECT_EQ(other.at(1, 5).x, 42);
    EXPECT_EQ(table.reserve(5, 3, 2).size(), 0u);
}

// The scan window's part on plain data: the shared values, the capture
// around each handler, and what applying an operation writes.
struct Window : OperationTarget {
    Plateau p{quatre_lignes()};
    int bufferWindow = 0;
    std::optional<OperationCapture> capture;

    struct State {
        std::vector<TablePoint> lignes;
        std::vector<std::int32_t> pts;
        std::vector<std::uint8_t> canaux;
        TraceScalars scalars;
        QImage image;
        bool operator==(const State &) const = default;
    };
    State state() const
    {
        return {pointsOf(p.lignes), p.tampon.pts_ligne, p.tampon.canaux, scalars(), p.travail.image()};
    }
    TraceScalars scalars() const
    {
        return {p.tampon.fin, p.ligne_courante, p.reglages.SpinLigne, false, bufferWindow};
    }

    Tracer tracer()
    {
        return Tracer({p.reference, [this]() -> platform::Bitmap & { return p.travail; }, p.tampon, p.lignes,
                       p.ligne_courante, p.x_courant, p.y_courant, p.reglages,
                       capture ? capture->marques() : nullptr});
    }
    std::shared_ptr<const Operation> operation(const char *name, const std::function<void()> &work)
    {
        capture.emplace(1, QString::fromLatin1(name), p.lignes, p.tampon, scalars());
        work();
        auto op = std::make_shared<const Operation>(capture->finish(p.lignes, p.tampon, scalars()));
        capture.reset();
        bufferWindow = op->after.fenetre_tampon;
        return op;
    }

    // OperationTarget
    void setLigne(int ligne, const SharedLine &entries) override { p.lignes.setLine(ligne, entries); }
    void setPoint(int ligne, int rangee, const TableSlot &slot) override
    {
        p.lignes.pose(ligne, rangee, slot.colonne, slot.centre);
    }
    void setTampon(int rangee, const BufferSlot &slot) override
    {
        p.tampon.couvre(rangee);
        p.tampon.pts_ligne[std::size_t(rangee)] = slot.colonne;
        p.tampon.canaux[std::size_t(rangee)] = slot.canal;
    }
    void setMarque(int x, int y, std::uint32_t colour) override { p.travail.setPixel(x, y, colour); }
    void setScalars(const TraceScalars &s) override
    {
        p.tampon.fin = s.fin;
        p.ligne_courante = s.ligne_courante;
        p.reglages.SpinLigne = s.spinLigne;
        bufferWindow = s.fenetre_tampon;
    }
};

TEST(OperationCapture, UndoAndRedoOfEveryOperationGiveEachStateWhole)
{
    Window w;
    PlainTrace plain;
    PlainShared plainShared;
    std::vector<std::shared_ptr<const Operation>> ops;
    std::vector<Window::State> states{w.state()};
    const auto run = [&](const char *name, const std::function<void()> &work) {
        const auto op = w.operation(name, work);
        ASSERT_FALSE(op->empty()) << name;
        applyOperation(*op, Direction::Redo, plain, plainShared);
        EXPECT_EQ(plain.lignes, pointsOf(w.p.lignes)) << name;
        ops.push_back(op);
        states.push_back(w.state());
    };
    run("clic", [&] { w.tracer().select_zone(kLignes[0], 60); });
    run("Ligne suivante", [&] { ++w.p.reglages.SpinLigne; });
    run("clic", [&] { w.tracer().select_zone(kLignes[1], 60); }); // line 1 committed
    run("Couper", [&] { w.tracer().cut(120); });
    run("Valider", [&] { w.tracer().valide(); });
    const SharedLine first = w.p.lignes.line(1);
    run("Tracer toutes les lignes", [&] { w.tracer().trace_toutes(100); });
    EXPECT_EQ(w.p.lignes.line(1), first); // held lines are neither copied nor recorded
    EXPECT_EQ(ops.back()->lignesEntieres.size(), 2u);
    EXPECT_TRUE(ops.back()->lignes.empty());
    run("Effacer la ligne", [&] {
        w.p.reglages.SpinLigne = 3;
        w.tracer().efface_ligne();
    });
    run("clic", [&] { w.tracer().select_zone(kLignes[2], 30); });
    // A line written back as it was is no change: nothing to undo.
    EXPECT_TRUE(w.operation("Valider", [&] {
                     const point_ligne was = w.p.lignes.at(1, 60);
                     w.p.lignes.pose(1, 60, was.x + 1, 0);
                     w.p.lignes.pose(1, 60, was.x, was.centre);
                 })->empty());

    for (std::size_t i = ops.size(); i-- > 0;) {
        applyOperation(*ops[i], Direction::Undo, w);
        applyOperation(*ops[i], Direction::Undo, plain, plainShared);
        ASSERT_EQ(w.state(), states[i]) << "undoing " << ops[i]->name.toStdString() << " " << i;
        EXPECT_EQ(plain.lignes, pointsOf(w.p.lignes));
    }
    for (std::size_t i = 0; i < ops.size(); ++i) {
        applyOperation(*ops[i], Direction::Redo, w);
        ASSERT_EQ(w.state(), states[i + 1]) << "redoing " << ops[i]->name.toStdString() << " " << i;
    }
}

} // namespace
