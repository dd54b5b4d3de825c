#pragma once
// The record of the operations on the traces, which undo and recovery both
// rest on. An Operation is what one user operation (a click, a cut, "Ligne
// suivante", "Tracer toutes les lignes", "Effacer la ligne", "Valider")
// changed, each place with its value before and after: applied backwards it
// puts back exactly the state before it, applied forwards it makes it again.
// The History keeps them for the whole program in the order they were made,
// whatever window each was made in, since the trace buffer and the toolbar
// are shared.
//
// Everything here is plain data: the scan window records the places its
// handlers write and applies an operation through OperationTarget; the
// recovery writer applies the same operations to a plain copy of the scan.

#include "scan/line_table.h"
#include "scan/mark_log.h"
#include "scan/scan_file.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace scan {

// A (line, row) place of the line table; column 0 is no point.
struct TableSlot {
    std::int32_t colonne = 0;
    double centre = 0;
    bool operator==(const TableSlot &) const = default;
};
// A row of the trace buffer; column 0 is no point.
struct BufferSlot {
    std::int32_t colonne = 0;
    std::uint8_t canal = 3;
    bool operator==(const BufferSlot &) const = default;
};

struct TableChange {
    std::uint16_t ligne = 0, rangee = 0;
    TableSlot before, after;
};
struct BufferChange {
    std::uint16_t rangee = 0;
    BufferSlot before, after;
};
// A whole line of the table: its entries before and after.
struct LineChange {
    std::uint16_t ligne = 0;
    SharedLine before, after;
};
// The single values an operation may change. bufferWindow is the window the
// shared buffer was last traced in (0 for none).
struct TraceScalars {
    std::int32_t fin = 0;
    std::int32_t ligne_courante = 0; // of the operation's window
    std::int32_t spinLigne = 0;
    bool coupe = false; // boutoncut
    int fenetre_tampon = 0;
    bool operator==(const TraceScalars &) const = default;
};

struct Operation {
    int window = 0; // the scan window it was made in
    QString name;   // the command, as its menu item says it
    // Lines changed whole, sorted by line; their entries are shared with the
    // table, not copied.
    std::vector<LineChange> lignesEntieres;
    // Single places of the other lines, sorted by line, then row; one per place.
    std::vector<TableChange> lignes;
    std::vector<BufferChange> tampon; // sorted by row; one per row
    MarkLog marques;
    TraceScalars before, after;
    // Whether it changed nothing at all.
    bool empty() const;
    // The bytes it keeps that nothing else does: its lists, its marks and
    // the lines' entries before it (those after it are the table's).
    std::size_t bytes() const;
};

// What applying an operation writes through.
class OperationTarget {
public:
    virtual ~OperationTarget() = default;
    virtual void setLigne(int ligne, const SharedLine &entries) = 0;
    virtual void setPoint(int ligne, int rangee, const TableSlot &slot) = 0;
    virtual void setTampon(int rangee, const BufferSlot &slot) = 0;
    virtual void setMarque(int x, int y, std::uint32_t colour) = 0;
    virtual void setScalars(const TraceScalars &scalars) = 0;
};

// Writes the operation's values before it (Undo) or after it (Redo).
void applyOperation(const Operation &op, Direction direction, OperationTarget &target);

// Collects an operation while a handler runs: every write to a place (or a
// whole line) is noted with the value it replaces and the value it puts; the
// first value seen at a place is its value before, the last its value after,
// and the places that end as they began are left out.
class OperationRecorder {
public:
    OperationRecorder(int window, QString name, const TraceScalars &before);
    // A whole line; its places are not noted one by one.
    void ligne(int ligne, SharedLine before, SharedLine after);
    void point(int ligne, int rangee, const TableSlot &before, const TableSlot &after);
    void tampon(int rangee, const BufferSlot &before, const BufferSlot &after);
    void marque(int x, int y, std::uint32_t before, std::uint32_t after)
    {
        op_.marques.note(x, y, before, after);
    }
    // Where the marks are noted as they are painted.
    MarkLog &marques() { return op_.marques; }
    Operation finish(const TraceScalars &after);

private:
    Operation op_;
};

// The operations of the whole program, in the order they were made, and the
// point up to which they are done.
class History {
public:
    // A new operation (not empty); the undone ones after the point go.
    void push(std::shared_ptr<const Operation> op);
    // The next operation to undo or redo, or null.
    const Operation *nextUndo() const;
    const Operation *nextRedo() const;
    // Moves the point and gives the operation to apply (backwards for
    // takeUndo, forwards for takeRedo). Precondition: nextUndo()/nextRedo().
    std::shared_ptr<const Operation> takeUndo();
    std::shared_ptr<const Operation> takeRedo();
    // A window closed: its operations and every earlier one can no longer
    // be undone, nor its undone ones and every later one be redone.
    void forgetWindow(int window);
    std::size_t doneCount() const { return done_; }
    std::size_t size() const { return ops_.size(); }

private:
    std::vector<std::shared_ptr<const Operation>> ops_;
    std::size_t done_ = 0; // ops_[0, done_) are done, the rest undone
};

// The state one window's operations change, on plain data: its table and
// ligne_courante, and the program-wide buffer and toolbar values. The
// recovery writer keeps one per window, with the buffer shared.
struct PlainTrace {
    std::vector<TablePoint> lignes; // as in ScanFile
    std::int32_t ligne_courante = 1;
};
struct PlainShared {
    SavedBuffer tampon; // points sorted by row
    std::int32_t spinLigne = 1;
    bool coupe = false;
    int fenetre_tampon = 0;
};
// Applies the operation's table and ligne_courante to `trace` and the rest
// (but the marks) to `shared`, merging in one pass over each.
void applyOperation(const Operation &op, Direction direction, PlainTrace &trace, PlainShared &shared);

} // namespace scan
