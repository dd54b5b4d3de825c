#pragma once
// OBJ's vertex lines at the lines' centres. X and Z differ from point to
// point, so no text can be kept, and their shortest texts cost more than the
// rest of the export: the lines are made on two threads. The walk hands in
// the points; a helper makes the lines of one batch while the walk fills the
// next, the walk joins in once that one is full, and each batch is written
// whole, in the walk's order. A line is the same whichever thread makes it:
// vertexAt's values in their shortest texts.

#include "export/kept_values.h"
#include "export/numbertext.h"
#include "export/vrml_writer.h"
#include "platform/textfile/textfile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace exporting {

// "v X Y Z" and LF, with room for the texts and what a copy writes past them.
inline constexpr std::size_t kObjVertexRoom = 2 + 3 * (kShortestTextRoom + 1);

// Writes the vertex line at p: each of putX, putY, putZ writes its
// coordinate's text at the place given and returns its end. Returns the
// line's end.
template <class PutX, class PutY, class PutZ>
char *putObjVertex(char *p, PutX &&putX, PutY &&putY, PutZ &&putZ)
{
    *p++ = 'v';
    *p++ = ' ';
    p = putX(p);
    *p++ = ' ';
    p = putY(p);
    *p++ = ' ';
    p = putZ(p);
    *p++ = '\n';
    return p;
}

class ObjCentreLines {
public:
    // rows: the rows the table holds points on, for the texts kept by row.
    ObjCentreLines(platform::TextFile &out, const Camera &camera, std::size_t rows);
    ~ObjCentreLines(); // stops the helper; lines not yet written are dropped
    ObjCentreLines(const ObjCentreLines &) = delete;
    ObjCentreLines &operator=(const ObjCentreLines &) = delete;

    // The next point: its line's centre, line i, row j, height H.
    void add(double centre, std::int32_t i, std::int32_t j, std::int32_t H);
    // Writes the lines of the points added and not yet written.
    void finish();

private:
    static constexpr std::size_t kBatch = 16384;
    static constexpr std::size_t kChunk = 512; // points taken at a time
    static constexpr std::size_t kChunks = kBatch / kChunk;
    static_assert(kBatch % kChunk == 0);
    static_assert(kBatch <= 0xFFFF, "a batch's size and next point fit 16 bits");
    static constexpr int kNone = -1;
    // Apart from the other batch and the shared words: the walk adds to one
    // while the helper reads the other.
    static constexpr std::size_t kCacheLine = 64;

    struct Point {
        double centre; // as the table keeps it
        std::int32_t i, j, H;
    };
    struct Text {
        std::size_t size = 0;
        std::vector<char> bytes = std::vector<char>(kChunk * kObjVertexRoom);
    };
    struct alignas(kCacheLine) Batch {
        std::vector<Point> points = std::vector<Point>(kBatch);
        std::vector<Text> texts = std::vector<Text>(kChunks); // one per chunk
        std::size_t size = 0;
        std::atomic<std::uint32_t> made{0}; // points whose lines are made
    };
    // What each thread keeps for itself: Y's texts by row.
    struct Maker {
        explicit Maker(std::size_t rows) : yTexts(rows) { }
        TextCache yTexts;
    };

    // The filling batch is full or the last: hands it to the threads.
    void handOver();
    void publish(int batch);
    // Makes what is left of the pending batch's lines, and waits for the
    // helper's; it is then no longer pending.
    void completePending();
    void writeBatch(int batch);
    // Makes the lines of the next chunk of publication's batch, if it has
    // one left: true when it made one.
    bool makeChunk(std::uint32_t publication, Maker &maker);
    void helperLoop();

    platform::TextFile &out_;
    const Camera &camera_;
    std::size_t rows_;
    Maker mine_;
    Batch batches_[2];
    int filling_ = 0;     // the batch the walk fills
    int pending_ = kNone; // the batch published and not yet written
    // The published work: the publication's number (high 32 bits), its
    // batch's size (16 bits) and the next point to take (low 16 bits). Taken
    // with a compare-and-swap, so that a thread still holding an old
    // publication takes nothing. Publication p is batch (p + 1) % 2: they
    // alternate, the first being batch 0.
    alignas(kCacheLine) std::atomic<std::uint64_t> claim_{0};
    std::atomic<std::uint32_t> publication_{0}; // what the helper waits on
    std::atomic<bool> stopping_{false};
    std::thread helper_; // last: started once the rest is ready
};

} // namespace exporting
