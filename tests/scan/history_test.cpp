// The record of operations: undoing every operation of a session made in two
// windows puts back each state before it, whole, and redoing makes each
// state after it again; the plain copy the recovery writer keeps follows the
// same operations to the same table and buffer.

#include "scan/history.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

using namespace scan;

namespace {

// Drives a small in-memory model of two scan windows through seeded random operations and checks
// the operation record built from them. Table, buffer and mark changes go to the OperationRecorder
// between begin and end, while the scalars are read once at each of those two calls. The finished
// Operation is applied to a plain copy and pushed on a History, and a snapshot of the model is
// kept. Undo and redo then walk the History through applyOperation and compare the model with the
// snapshot at each step. Since both recording and replay work on the active window, it must be set
// first. The later tests feed the recorder and the History by hand.
constexpr int kRows = 60;
// A pixel where nothing was painted shows the photograph; no 24-bit colour
// value stands for it here.
constexpr std::uint32_t kPhotograph = 0xFF000000;

// A program of two scan windows on plain data: each a table and marks, the
// trace buffer and the toolbar shared. Writes go through the recorder of the
// running operation, as the scan window's handlers do.
struct Program : OperationTarget {
    // Equality compares whole maps, so an empty place has to be absent rather than stored as a
    // zero slot; otherwise an undone write would differ from a place that was never written.
    struct Window {
        std::map<std::pair<int, int>, TableSlot> lignes;
        std::map<std::pair<int, int>, std::uint32_t> marques;
        std::int32_t ligne_courante = 1;
        bool operator==(const Window &) const = default;
    };
    // The ids are those randomOperation draws; scalars() and entries() use at(), which throws for
    // an unknown id, whereas operator[] in the setters would quietly add a window and change the
    // state.
    std::map<int, Window> windows{{1, {}}, {2, {}}};
    std::map<int, BufferSlot> tampon;
    TraceScalars shared{0, 0, 1, false, 0}; // ligne_courante unused here
    int active = 1;                         // the window an apply works on

    // Leaves out the active window and the recorder state: undo may end with another window active
    // than the one the snapshot was taken in, and that is no difference.
    struct State {
        std::map<int, Window> windows;
        std::map<int, BufferSlot> tampon;
        TraceScalars shared;
        bool operator==(const State &) const = default;
    };
    State state() const { return {windows, tampon, shared}; }

    // OperationTarget
    void setLigne(int ligne, const SharedLine &entries) override
    {
        auto &lignes = windows[active].lignes;
        // The keys are ordered by line, then row, so the range from (ligne, 0) up to (ligne + 1,
        // 0) is the whole line. It is cleared first because the new entries replace the line,
        // including rows they do not mention.
        lignes.erase(lignes.lower_bound({ligne, 0}), lignes.lower_bound({ligne + 1, 0}));
        // Null entries leave the line erased. Otherwise index k is row first + k, and a point with
        // x 0 is a gap: first 12 with x values 40, 0, 41 fills rows 12 and 14 only.
        if (entries)
            for (std::size_t k = 0; k < entries->points.size(); ++k)
                if (const point_ligne &p = entries->points[k]; p.x != 0)
                    lignes[{ligne, entries->first + int(k)}] = {p.x, p.centre};
    }
    void setPoint(int ligne, int rangee, const TableSlot &slot) override
    {
        put(windows[active].lignes, std::pair{ligne, rangee}, slot);
    }
    void setTampon(int rangee, const BufferSlot &slot) override { put(tampon, rangee, slot); }
    void setMarque(int x, int y, std::uint32_t colour) override
    {
        // Undoing the first paint of a pixel brings kPhotograph back, and erasing the entry then
        // restores the map as it was before that paint.
        if (colour == kPhotograph)
            windows[active].marques.erase({x, y});
        else
            windows[active].marques[{x, y}] = colour;
    }
    void setScalars(const TraceScalars &s) override
    {
        // The line number belongs to the window and the other scalars to the program. The shared
        // copy's own line number is set back to 0, so that it cannot make two otherwise equal
        // states differ.
        windows[active].ligne_courante = s.ligne_courante;
        shared = s;
        shared.ligne_courante = 0;
    }

    // Column 0 means an empty place, so writing such a slot removes the key.
    template <class Map, class Key, class Slot>
    static void put(Map &map, const Key &key, const Slot &slot)
    {
        if (slot.colonne == 0)
            map.erase(key);
        else
            map[key] = slot;
    }
    // Returns a copy, and a default slot for a missing key, so a caller can still hold the old
    // value after the place is overwritten.
    template <class Map, class Key>
    static auto get(const Map &map, const Key &key)
    {
        const auto it = map.find(key);
        return it == map.end() ? typename Map::mapped_type{} : it->second;
    }

    // The reverse of setScalars: puts the active window's line number into the shared values,
    // giving the complete set the recorder takes.
    TraceScalars scalars() const
    {
        TraceScalars s = shared;
        s.ligne_courante = windows.at(active).ligne_courante;
        return s;
    }

    // The entries of a line of the active window, rows first..last, or null
    // for a line with no point.
    SharedLine entries(int ligne) const
    {
        const auto &lignes = windows.at(active).lignes;
        const auto first = lignes.lower_bound({ligne, 0}), end = lignes.lower_bound({ligne + 1, 0});
        if (first == end)
            return nullptr;
        auto block = std::make_shared<LineBlock>();
        block->first = first->first.second;
        // The block runs from the first row used to the last, gaps included: points on rows 12 and
        // 14 need 14 - 12 + 1 = 3 entries, and the middle one keeps x 0, which setLigne skips.
        block->points.resize(std::size_t(std::prev(end)->first.second - block->first + 1));
        for (auto it = first; it != end; ++it)
            block->points[std::size_t(it->first.second - block->first)] = {it->second.colonne, 0,
                                                                           it->second.centre};
        return block;
    }

    // ---- the operations, as the handlers make them
    std::optional<OperationRecorder> rec;
    std::set<int> placed; // the lines the running operation noted places of
    void begin(int window, const char *name)
    {
        // Must precede scalars(), which reads the line number of the active window.
        active = window;
        rec.emplace(window, QString::fromLatin1(name), scalars());
        placed.clear();
    }
    std::shared_ptr<const Operation> end()
    {
        // The scalars are read after all writes, so changes made directly to shared or to
        // ligne_courante are recorded here without a call of their own.
        auto op = std::make_shared<const Operation>(rec->finish(scalars()));
        rec.reset();
        return op;
    }
    void writePoint(int ligne, int rangee, const TableSlot &slot)
    {
        auto &lignes = windows[active].lignes;
        // The old value is read before put overwrites it; in the other order before and after
        // would be equal and the change would be lost.
        rec->point(ligne, rangee, get(lignes, std::pair{ligne, rangee}), slot);
        placed.insert(ligne);
        put(lignes, std::pair{ligne, rangee}, slot);
    }
    void writeBuffer(int rangee, BufferSlot slot)
    {
        rec->tampon(rangee, get(tampon, rangee), slot);
        put(tampon, rangee, slot);
    }
    void paint(int x, int y, std::uint32_t colour)
    {
        auto &marks = windows[active].marques;
        const auto it = marks.find({x, y});
        // A pixel without a mark is recorded as kPhotograph, the value setMarque turns back into
        // no entry.
        rec->marque(x, y, it == marks.end() ? kPhotograph : it->second, colour);
        marks[{x, y}] = colour;
    }
    // The buffer into the table under ligne_courante, painted white; noted
    // as a whole line (but on a line the operation noted places of), as a
    // scan window's capture notes it, or place by place.
    void commit(bool whole = false)
    {
        Window &w = windows[active];
        const int ligne = w.ligne_courante;
        // Once places of this line were noted, the entries read here would already contain those
        // writes and would not be the line as it stood when the operation began.
        whole = whole && !placed.count(ligne);
        // Taken before the loop, which changes the table without noting the points when whole is
        // set; the matching state after is read once the loop is done.
        const SharedLine before = whole ? entries(ligne) : nullptr;
        for (int r = 1; r <= shared.fin; ++r) {
            const BufferSlot b = get(tampon, r);
            if (b.colonne == 0)
                continue;
            // The centre gets a fraction that depends on the row, so it usually differs from the
            // column: column 40 on row 7 gives 40.75. Quarters are exact in binary, so comparing
            // with == is sound.
            const TableSlot slot{b.colonne, b.colonne + 0.25 * (r % 4)};
            if (whole)
                put(w.lignes, std::pair{ligne, r}, slot);
            else
                writePoint(ligne, r, slot);
            paint(b.colonne, r, 0xFFFFFF);
            writeBuffer(r, {});
        }
        if (whole)
            rec->ligne(ligne, before, entries(ligne));
    }
    void trace(int colonne, int premiere, int derniere) // a click
    {
        Window &w = windows[active];
        // A click for another line, or in a window that does not own the buffer, first empties the
        // buffer into the active window's table under its old line number. Only then does the line
        // number move on.
        if (w.ligne_courante != shared.spinLigne || shared.fenetre_tampon != active) {
            commit();
            w.ligne_courante = shared.spinLigne;
        }
        for (int r = premiere; r <= derniere; ++r) {
            const BufferSlot old = get(tampon, r);
            // The old point's mark is painted over before the new one. When both fall on the same
            // column, one pixel is painted twice in one operation and the recorder has to fold the
            // two changes.
            if (old.colonne != 0)
                paint(old.colonne, r, 0); // replaced
            // The column moves one to the right every five rows: a click at 100 gives 100 on rows
            // 1 to 4 and 101 on rows 5 to 9.
            writeBuffer(r, {colonne + r / 5, std::uint8_t(r % 3)});
            paint(colonne + r / 5, r, 0x008000);
        }
        // Callers pass at most kRows - 2, so fin stays within kRows. A shorter trace can lower fin
        // below rows still in the buffer; commit and coupe leave those alone, but the state
        // comparison includes them.
        shared.fin = derniere + 2;
        shared.fenetre_tampon = active;
    }
    void coupe(int depuis)
    {
        for (int r = depuis; r <= shared.fin; ++r) {
            const BufferSlot old = get(tampon, r);
            if (old.colonne != 0)
                paint(old.colonne, r, 0x808080);
            writeBuffer(r, {});
        }
        // Also applies when depuis lies beyond the old fin: the loop then does nothing and fin
        // rises to depuis.
        shared.fin = depuis;
        shared.coupe = false;
    }
    void effacer(int ligne, bool whole) // every point of a line goes
    {
        Window &w = windows[active];
        if (whole) {
            // Noted before the erase, since entries() reads the line from the table.
            rec->ligne(ligne, entries(ligne), nullptr);
            setLigne(ligne, nullptr);
            return;
        }
        for (int r = 1; r <= kRows; ++r)
            if (get(w.lignes, std::pair{ligne, r}).colonne != 0)
                writePoint(ligne, r, {});
    }
};

// One random operation of each kind in turn, in a random window.
std::shared_ptr<const Operation> randomOperation(Program &p, std::mt19937 &random, int step)
{
    const int window = 1 + int(random() % 2);
    // Both bounds are included. Several calls to pick within one argument list run in an
    // unspecified order, so a seed may give another session under another compiler; the checks
    // compare states with each other and need no particular draw.
    const auto pick = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    switch (step % 6) {
    case 0:
        p.begin(window, "clic");
        p.trace(pick(10, 200), pick(1, 10), pick(20, kRows - 2));
        break;
    case 1:
        p.begin(window, "Couper");
        // Set after begin and cleared by coupe, so the flag is false both times the scalars are
        // read and adds no change to the operation.
        p.shared.coupe = true;
        p.coupe(pick(5, kRows));
        break;
    case 2:
        p.begin(window, "Ligne suivante");
        ++p.shared.spinLigne;
        break;
    case 3:
        // Place by place and whole lines in one operation.
        p.begin(window, "Tracer toutes les lignes");
        for (int l = 0; l < 3; ++l) {
            p.trace(pick(10, 200), 1, pick(10, kRows - 2));
            ++p.shared.spinLigne;
        }
        // Each later trace has committed the line before it, place by place. The third line is
        // still in the buffer and ligne_courante still names it, though spinLigne is already one
        // further.
        p.commit(true);
        break;
    case 4:
        p.begin(window, "Effacer la ligne");
        // This case runs at steps 4, 10, 16, 22 and so on, so step % 4 == 0 alternates between
        // whole line and place by place. The line drawn may hold no point, which can leave the
        // operation empty.
        p.effacer(pick(1, p.shared.spinLigne), step % 4 == 0);
        break;
    default:
        p.begin(window, "Valider");
        // Steps 5, 11, 17 and 23 give remainders 1, 3, 1, 3, so here too the two ways of noting
        // alternate.
        p.commit(step % 4 == 1);
        break;
    }
    return p.end();
}

// The plain copy of every window, as the recovery writer keeps them.
struct Plain {
    std::map<int, PlainTrace> traces{{1, {}}, {2, {}}};
    PlainShared shared;
    // The window comes from the operation itself, so unlike the model this copy needs no active
    // window.
    void apply(const Operation &op, Direction d) { applyOperation(op, d, traces[op.window], shared); }
};

void expectSamePlain(const Program &p, const Plain &plain)
{
    for (const auto &[id, w] : p.windows) {
        // The map yields places by line, then row, so the comparison also requires the plain table
        // to be sorted that way and to hold no empty places.
        std::vector<TablePoint> lignes;
        for (const auto &[place, slot] : w.lignes)
            lignes.push_back(
                {std::uint16_t(place.first), std::uint16_t(place.second), slot.colonne, slot.centre});
        EXPECT_EQ(plain.traces.at(id).lignes, lignes);
        EXPECT_EQ(plain.traces.at(id).ligne_courante, w.ligne_courante);
    }
    std::vector<BufferPoint> tampon;
    for (const auto &[rangee, slot] : p.tampon)
        tampon.push_back({std::uint16_t(rangee), slot.colonne, slot.canal});
    EXPECT_EQ(plain.shared.tampon.points, tampon);
    EXPECT_EQ(plain.shared.tampon.fin, p.shared.fin);
    EXPECT_EQ(plain.shared.spinLigne, p.shared.spinLigne);
    EXPECT_EQ(plain.shared.fenetre_tampon, p.shared.fenetre_tampon);
}

TEST(History, UndoPutsBackEveryStateAndRedoMakesItAgain)
{
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Program p;
        Plain plain;
        History history;
        // states[0] is the start and states[i] the state after the i-th recorded operation.
        std::vector<Program::State> states{p.state()};
        for (int step = 0; step < 60; ++step) {
            auto op = randomOperation(p, random, step);
            // An empty operation is neither pushed nor snapshotted, which keeps the History one
            // shorter than the list of states.
            if (op->empty())
                continue;
            plain.apply(*op, Direction::Redo);
            history.push(op);
            states.push_back(p.state());
        }
        expectSamePlain(p, plain);
        ASSERT_EQ(history.size() + 1, states.size());
        for (std::size_t i = states.size() - 1; i > 0; --i) {
            ASSERT_NE(history.nextUndo(), nullptr);
            const auto op = history.takeUndo();
            p.active = op->window; // undo activates the window it was made in
            applyOperation(*op, Direction::Undo, p);
            plain.apply(*op, Direction::Undo);
            ASSERT_EQ(p.state(), states[i - 1]) << "undoing " << op->name.toStdString();
        }
        EXPECT_EQ(history.nextUndo(), nullptr);
        expectSamePlain(p, plain);
        for (std::size_t i = 1; i < states.size(); ++i) {
            const auto op = history.takeRedo();
            p.active = op->window;
            applyOperation(*op, Direction::Redo, p);
            plain.apply(*op, Direction::Redo);
            ASSERT_EQ(p.state(), states[i]) << "redoing " << op->name.toStdString();
        }
        EXPECT_EQ(history.nextRedo(), nullptr);
        expectSamePlain(p, plain);
    }
}

using Paints = std::vector<std::tuple<int, int, std::uint32_t>>;
// Lists the paints in the order replay calls back, so a test can check count, order and colour at
// once.
Paints replayed(const MarkLog &log, Direction d)
{
    Paints paints;
    log.replay(d, [&](int x, int y, std::uint32_t colour) { paints.emplace_back(x, y, colour); });
    return paints;
}

TEST(History, RecorderKeepsOneChangePerPlaceInOrder)
{
    OperationRecorder rec(3, QStringLiteral("clic"), {0, 1, 1, false, 0});
    rec.point(2, 9, {}, {40, 40.5});
    rec.point(1, 5, {7, 7}, {8, 8});
    rec.point(2, 9, {40, 40.5}, {41, 41.5}); // written again: first before, last after
    rec.point(1, 6, {3, 3}, {4, 4});
    rec.point(1, 6, {4, 4}, {3, 3}); // back as it was: left out
    rec.tampon(12, {}, {30, 0});
    rec.tampon(11, {5, 1}, {});
    rec.marque(30, 12, 0x123456, 0x008000);
    rec.marque(30, 12, 0x008000, 0xFFFFFF);
    rec.marque(2, 1, 0xFFFFFF, 0xFFFFFF);
    const Operation op = rec.finish({14, 1, 1, false, 3});
    EXPECT_EQ(op.window, 3);
    EXPECT_EQ(op.name, QStringLiteral("clic"));
    // Three places were noted; (1, 6) ended as it began and drops out. The rest are sorted by line
    // and row, so (1, 5) comes first though it was noted after (2, 9).
    ASSERT_EQ(op.lignes.size(), 2u);
    EXPECT_EQ(std::tie(op.lignes[0].ligne, op.lignes[0].rangee), std::make_tuple(1, 5));
    EXPECT_EQ(op.lignes[1].before, TableSlot{});
    EXPECT_EQ(op.lignes[1].after, (TableSlot{41, 41.5}));
    ASSERT_EQ(op.tampon.size(), 2u);
    EXPECT_EQ(op.tampon[0].rangee, 11);
    // Two paints of one pixel fold into one change, from the first colour before to the last
    // after; the paint at (2, 1) changed nothing and is gone.
    EXPECT_EQ(replayed(op.marques, Direction::Undo), (Paints{{30, 12, 0x123456u}}));
    EXPECT_EQ(replayed(op.marques, Direction::Redo), (Paints{{30, 12, 0xFFFFFFu}}));
    EXPECT_FALSE(op.empty());

    OperationRecorder nothing(1, QStringLiteral("Valider"), {0, 1, 1, false, 0});
    nothing.tampon(3, {}, {});
    EXPECT_TRUE(nothing.finish({0, 1, 1, false, 0}).empty());
    OperationRecorder lineOnly(1, QStringLiteral("Ligne suivante"), {0, 1, 1, false, 0});
    // A change of scalars alone counts as an operation, so moving to the next line can be undone.
    EXPECT_FALSE(lineOnly.finish({0, 1, 2, false, 0}).empty());
}

// Big operations (a handler may note a million places in no order) are
// sorted another way than a click's few changes: the result must be the
// same, first value before and last value after each place.
TEST(History, RecorderFoldsManyChangesAsFewOnes)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> small(1, 40), colour(0, 3);
    OperationRecorder rec(1, QStringLiteral("Tracer toutes les lignes"), {0, 1, 1, false, 0});
    std::map<std::pair<int, int>, std::pair<TableSlot, TableSlot>> points;
    // 20000 changes over 40 x 40 places give about 12 for each place, so nearly every place is
    // folded many times.
    for (int i = 0; i < 20000; ++i) {
        const int a = small(random), b = small(random);
        const TableSlot before{colour(random), 0.5}, after{colour(random), 0.5};
        rec.point(a, b, before, after);
        // try_emplace keeps the first entry and only its after value is overwritten: 0 to 2
        // followed by 3 to 1 ends as 0 to 1. The before values are random and need not continue
        // the previous after.
        points.try_emplace({a, b}, before, after).first->second.second = after;
    }
    const Operation op = rec.finish({0, 1, 1, false, 0});
    std::vector<std::tuple<int, int, TableSlot, TableSlot>> wantPoints, gotPoints;
    for (const auto &[place, values] : points)
        if (!(values.first == values.second))
            wantPoints.emplace_back(place.first, place.second, values.first, values.second);
    for (const TableChange &c : op.lignes)
        gotPoints.emplace_back(c.ligne, c.rangee, c.before, c.after);
    EXPECT_EQ(gotPoints, wantPoints);
}

TEST(History, ClosedWindowCutsTheHistoryWhereItsOperationsWere)
{
    const auto op = [](int window) {
        auto o = std::make_shared<Operation>();
        o->window = window;
        return std::shared_ptr<const Operation>(o);
    };
    const auto windows = [](const History &h, std::vector<int> &done, std::vector<int> &undone) {
        // Works on copies, because taking operations moves the position in the History. Both lists
        // come out in the order the operations were made.
        History copy = h;
        done.clear();
        undone.clear();
        while (copy.nextUndo())
            done.insert(done.begin(), copy.takeUndo()->window);
        History again = h;
        while (again.nextRedo())
            undone.push_back(again.takeRedo()->window);
    };
    // What survives is the unbroken run around the current position: back to the closed window's
    // latest done operation and forward to its first undone one. With 1 2 3 3 1 made and three
    // undone, closing 1 leaves 2 done and 3 3 to redo.
    const struct {
        std::vector<int> made;
        int undone; // how many are undone before the window closes
        int closed;
        std::vector<int> done, redoable;
    } cases[] = {
        {{1, 2, 1, 2}, 0, 1, {2}, {}},          {{1, 2, 1, 2}, 0, 2, {}, {}},
        {{1, 2, 3}, 0, 4, {1, 2, 3}, {}},       {{2, 2, 1, 3, 1, 3}, 2, 1, {3}, {}},
        {{2, 2, 3, 1, 3}, 2, 1, {2, 2, 3}, {}}, {{1, 2, 3, 3, 1}, 3, 1, {2}, {3, 3}},
        {{2, 1, 2, 3, 2}, 3, 3, {2, 1}, {2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.made));
        History h;
        for (int w : c.made)
            h.push(op(w));
        for (int i = 0; i < c.undone; ++i)
            h.takeUndo();
        h.forgetWindow(c.closed);
        std::vector<int> done, undone;
        windows(h, done, undone);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(undone, c.redoable);
    }
    History h;
    h.push(op(1));
    h.push(op(2));
    h.takeUndo();
    h.push(op(3)); // a new operation drops what was undone
    std::vector<int> done, undone;
    windows(h, done, undone);
    EXPECT_EQ(done, (std::vector<int>{1, 3}));
    EXPECT_TRUE(undone.empty());
}

} // namespace
