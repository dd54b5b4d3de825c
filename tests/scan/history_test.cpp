// The record of operations: undoing every operation of a session made in two
// windows puts back each state before it, whole, and redoing makes each
// state after it again; the plain copy the recovery writer keeps follows the
// same operations to the same table and buffer.

#include "scan/history.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <tuple>

using namespace scan;

namespace {

constexpr int kRows = 60;
// A pixel where nothing was painted shows the photograph; no 24-bit colour
// value stands for it here.
constexpr std::uint32_t kPhotograph = 0xFF000000;

// A program of two scan windows on plain data: each a table and marks, the
// trace buffer and the toolbar shared. Writes go through the recorder of the
// running operation, as the scan window's handlers do.
struct Program : OperationTarget {
    struct Window {
        std::map<std::pair<int, int>, TableSlot> table;
        std::map<std::pair<int, int>, std::uint32_t> marks;
        std::int32_t ligne_courante = 1;
        bool operator==(const Window &) const = default;
    };
    std::map<int, Window> windows{{1, {}}, {2, {}}};
    std::map<int, BufferSlot> buffer;
    TraceScalars shared{0, 0, 1, false, 0}; // ligne_courante unused here
    int active = 1;                         // the window an apply works on

    struct State {
        std::map<int, Window> windows;
        std::map<int, BufferSlot> buffer;
        TraceScalars shared;
        bool operator==(const State &) const = default;
    };
    State state() const { return {windows, buffer, shared}; }

    // OperationTarget
    void setTable(int line, int row, const TableSlot &slot) override
    {
        put(windows[active].table, std::pair{line, row}, slot);
    }
    void setBuffer(int row, const BufferSlot &slot) override { put(buffer, row, slot); }
    void setMark(int x, int y, std::uint32_t colour) override
    {
        if (colour == kPhotograph)
            windows[active].marks.erase({x, y});
        else
            windows[active].marks[{x, y}] = colour;
    }
    void setScalars(const TraceScalars &s) override
    {
        windows[active].ligne_courante = s.ligne_courante;
        shared = s;
        shared.ligne_courante = 0;
    }

    template <class Map, class Key, class Slot>
    static void put(Map &map, const Key &key, const Slot &slot)
    {
        if (slot.column == 0)
            map.erase(key);
        else
            map[key] = slot;
    }
    template <class Map, class Key>
    static auto get(const Map &map, const Key &key)
    {
        const auto it = map.find(key);
        return it == map.end() ? typename Map::mapped_type{} : it->second;
    }

    TraceScalars scalars() const
    {
        TraceScalars s = shared;
        s.ligne_courante = windows.at(active).ligne_courante;
        return s;
    }

    // ---- the operations, as the handlers make them
    std::optional<OperationRecorder> rec;
    void begin(int window, const char *name)
    {
        active = window;
        rec.emplace(window, QString::fromLatin1(name), scalars());
    }
    std::shared_ptr<const Operation> end()
    {
        auto op = std::make_shared<const Operation>(rec->finish(scalars()));
        rec.reset();
        return op;
    }
    void writeBuffer(int row, BufferSlot slot)
    {
        rec->buffer(row, get(buffer, row), slot);
        put(buffer, row, slot);
    }
    void paint(int x, int y, std::uint32_t colour)
    {
        auto &marks = windows[active].marks;
        const auto it = marks.find({x, y});
        rec->mark(x, y, it == marks.end() ? kPhotograph : it->second, colour);
        marks[{x, y}] = colour;
    }
    void commit() // the buffer into the table under ligne_courante, painted white
    {
        Window &w = windows[active];
        for (int r = 1; r <= shared.fin; ++r) {
            const BufferSlot b = get(buffer, r);
            if (b.column == 0)
                continue;
            const TableSlot slot{b.column, b.column + 0.25 * (r % 4)};
            rec->table(w.ligne_courante, r, get(w.table, std::pair{w.ligne_courante, r}), slot);
            put(w.table, std::pair{w.ligne_courante, r}, slot);
            paint(b.column, r, 0xFFFFFF);
            writeBuffer(r, {});
        }
    }
    void trace(int column, int firstRow, int lastRow) // a click
    {
        Window &w = windows[active];
        if (w.ligne_courante != shared.spinLigne || shared.bufferWindow != active) {
            commit();
            w.ligne_courante = shared.spinLigne;
        }
        for (int r = firstRow; r <= lastRow; ++r) {
            const BufferSlot old = get(buffer, r);
            if (old.column != 0)
                paint(old.column, r, 0); // replaced
            writeBuffer(r, {column + r / 5, std::uint8_t(r % 3)});
            paint(column + r / 5, r, 0x008000);
        }
        shared.fin = lastRow + 2;
        shared.bufferWindow = active;
    }
    void cut(int fromRow)
    {
        for (int r = fromRow; r <= shared.fin; ++r) {
            const BufferSlot old = get(buffer, r);
            if (old.column != 0)
                paint(old.column, r, 0x808080);
            writeBuffer(r, {});
        }
        shared.fin = fromRow;
        shared.cut = false;
    }
    void effacer(int line) // every point of a line goes
    {
        Window &w = windows[active];
        for (int r = 1; r <= kRows; ++r) {
            const TableSlot old = get(w.table, std::pair{line, r});
            if (old.column != 0) {
                rec->table(line, r, old, {});
                put(w.table, std::pair{line, r}, TableSlot{});
            }
        }
    }
};

// One random operation of each kind in turn, in a random window.
std::shared_ptr<const Operation> randomOperation(Program &p, std::mt19937 &random, int step)
{
    const int window = 1 + int(random() % 2);
    const auto pick = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    switch (step % 6) {
    case 0:
        p.begin(window, "clic");
        p.trace(pick(10, 200), pick(1, 10), pick(20, kRows - 2));
        break;
    case 1:
        p.begin(window, "Couper");
        p.shared.cut = true;
        p.cut(pick(5, kRows));
        break;
    case 2:
        p.begin(window, "Ligne suivante");
        ++p.shared.spinLigne;
        break;
    case 3:
        p.begin(window, "Tracer toutes les lignes");
        for (int l = 0; l < 3; ++l) {
            p.trace(pick(10, 200), 1, pick(10, kRows - 2));
            ++p.shared.spinLigne;
        }
        p.commit();
        break;
    case 4:
        p.begin(window, "Effacer la ligne");
        p.effacer(pick(1, p.shared.spinLigne));
        break;
    default:
        p.begin(window, "Valider");
        p.commit();
        break;
    }
    return p.end();
}

// The plain copy of every window, as the recovery writer keeps them.
struct Plain {
    std::map<int, PlainTrace> traces{{1, {}}, {2, {}}};
    PlainShared shared;
    void apply(const Operation &op, Direction d) { applyOperation(op, d, traces[op.window], shared); }
};

void expectSamePlain(const Program &p, const Plain &plain)
{
    for (const auto &[id, w] : p.windows) {
        std::vector<TablePoint> table;
        for (const auto &[place, slot] : w.table)
            table.push_back(
                {std::uint16_t(place.first), std::uint16_t(place.second), slot.column, slot.centre});
        EXPECT_EQ(plain.traces.at(id).table, table);
        EXPECT_EQ(plain.traces.at(id).ligne_courante, w.ligne_courante);
    }
    std::vector<BufferPoint> buffer;
    for (const auto &[row, slot] : p.buffer)
        buffer.push_back({std::uint16_t(row), slot.column, slot.canal});
    EXPECT_EQ(plain.shared.buffer.points, buffer);
    EXPECT_EQ(plain.shared.buffer.fin, p.shared.fin);
    EXPECT_EQ(plain.shared.spinLigne, p.shared.spinLigne);
    EXPECT_EQ(plain.shared.bufferWindow, p.shared.bufferWindow);
}

TEST(History, UndoPutsBackEveryStateAndRedoMakesItAgain)
{
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Program p;
        Plain plain;
        History history;
        std::vector<Program::State> states{p.state()};
        for (int step = 0; step < 60; ++step) {
            auto op = randomOperation(p, random, step);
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

TEST(History, RecorderKeepsOneChangePerPlaceInOrder)
{
    OperationRecorder rec(3, QStringLiteral("clic"), {0, 1, 1, false, 0});
    rec.table(2, 9, {}, {40, 40.5});
    rec.table(1, 5, {7, 7}, {8, 8});
    rec.table(2, 9, {40, 40.5}, {41, 41.5}); // written again: first before, last after
    rec.table(1, 6, {3, 3}, {4, 4});
    rec.table(1, 6, {4, 4}, {3, 3}); // back as it was: left out
    rec.buffer(12, {}, {30, 0});
    rec.buffer(11, {5, 1}, {});
    rec.mark(30, 12, 0x123456, 0x008000);
    rec.mark(30, 12, 0x008000, 0xFFFFFF);
    rec.mark(2, 1, 0xFFFFFF, 0xFFFFFF);
    const Operation op = rec.finish({14, 1, 1, false, 3});
    EXPECT_EQ(op.window, 3);
    EXPECT_EQ(op.name, QStringLiteral("clic"));
    ASSERT_EQ(op.table.size(), 2u);
    EXPECT_EQ(std::tie(op.table[0].line, op.table[0].row), std::make_tuple(1, 5));
    EXPECT_EQ(op.table[1].before, TableSlot{});
    EXPECT_EQ(op.table[1].after, (TableSlot{41, 41.5}));
    ASSERT_EQ(op.buffer.size(), 2u);
    EXPECT_EQ(op.buffer[0].row, 11);
    ASSERT_EQ(op.marks.size(), 1u);
    EXPECT_EQ(op.marks[0].before, 0x123456u);
    EXPECT_EQ(op.marks[0].after, 0xFFFFFFu);
    EXPECT_FALSE(op.empty());

    OperationRecorder nothing(1, QStringLiteral("Valider"), {0, 1, 1, false, 0});
    nothing.buffer(3, {}, {});
    EXPECT_TRUE(nothing.finish({0, 1, 1, false, 0}).empty());
    OperationRecorder lineOnly(1, QStringLiteral("Ligne suivante"), {0, 1, 1, false, 0});
    EXPECT_FALSE(lineOnly.finish({0, 1, 2, false, 0}).empty());
}

TEST(History, ClosedWindowCutsTheHistoryWhereItsOperationsWere)
{
    const auto op = [](int window) {
        auto o = std::make_shared<Operation>();
        o->window = window;
        return std::shared_ptr<const Operation>(o);
    };
    const auto windows = [](const History &h, std::vector<int> &done, std::vector<int> &undone) {
        History copy = h;
        done.clear();
        undone.clear();
        while (copy.nextUndo())
            done.insert(done.begin(), copy.takeUndo()->window);
        History again = h;
        while (again.nextRedo())
            undone.push_back(again.takeRedo()->window);
    };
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
