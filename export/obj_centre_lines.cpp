/*
 * Turns points into OBJ vertex lines on two threads by way of two batches that swap roles. One
 * gathers points while the other, published through a claim word, is cut into chunks that both
 * threads take by compare-and-swap. A batch goes to the output, chunk by chunk, once its count of
 * made points reaches its size. add and finish must come from one thread, the only one that
 * writes, and finish must follow the last add.
 */
#include "export/obj_centre_lines.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <system_error>

namespace exporting {

namespace {

constexpr int kPublicationShift = 32;
constexpr int kSizeShift = 16;
constexpr std::uint64_t kFieldMask = 0xFFFF;

// The next batch comes within a batch's time: the helper waits for it awake
// that long, which spares it a wake-up (slow on a busy machine).
constexpr std::chrono::microseconds kAwake{500};

// Publication 3 with 16384 points and next point 512 gives 0x340000200.
std::uint64_t claimWord(std::uint32_t publication, std::size_t size, std::size_t next)
{
    return std::uint64_t(publication) << kPublicationShift | std::uint64_t(size) << kSizeShift
        | std::uint64_t(next);
}

int batchOf(std::uint32_t publication)
{
    return static_cast<int>((publication + 1) & 1);
}

} // namespace

ObjCentreLines::ObjCentreLines(platform::TextFile &out, const Camera &camera, std::size_t rows)
    : out_(out), camera_(camera), rows_(rows), mine_(rows)
{
    try {
        helper_ = std::thread([this] { helperLoop(); });
    } catch (const std::system_error &) {
        // No second thread: the walk's makes every line.
    }
}

ObjCentreLines::~ObjCentreLines()
{
    // The flag goes first, so that a helper that sees the new number also sees the flag; without a
    // new number its wait would not return. A helper amid a batch takes the remaining chunks
    // before it stops.
    stopping_.store(true, std::memory_order_release);
    publication_.fetch_add(1, std::memory_order_release);
    publication_.notify_one();
    if (helper_.joinable())
        helper_.join();
}

void ObjCentreLines::add(double centre, std::int32_t i, std::int32_t j, std::int32_t H)
{
    Batch &b = batches_[filling_];
    // There is room: handOver leaves an empty batch to fill each time one reaches kBatch.
    b.points[b.size++] = Point{centre, i, j, H};
    if (b.size == kBatch)
        handOver();
}

void ObjCentreLines::finish()
{
    if (batches_[filling_].size > 0)
        handOver();
    if (pending_ != kNone) {
        const int last = pending_;
        completePending();
        writeBatch(last);
    }
}

void ObjCentreLines::handOver()
{
    // The pending batch's lines come first; the full one is published
    // before they are written, so that the helper has work meanwhile.
    const int previous = pending_;
    if (previous != kNone)
        completePending();
    publish(filling_);
    filling_ ^= 1;
    if (previous != kNone)
        writeBatch(previous); // the one filled next
}

void ObjCentreLines::publish(int batch)
{
    // Only this thread changes the publication while the helper runs.
    const std::uint32_t publication = publication_.load(std::memory_order_relaxed) + 1;
    Batch &b = batches_[batch];
    // The count is cleared before a chunk can be claimed, and the number goes out last: a helper
    // that saw it ahead of the claim word would find the old publication there, take nothing and
    // wait for the next.
    b.made.store(0, std::memory_order_relaxed);
    claim_.store(claimWord(publication, b.size, 0), std::memory_order_release);
    publication_.store(publication, std::memory_order_release);
    publication_.notify_one();
    pending_ = batch;
}

void ObjCentreLines::completePending()
{
    Batch &b = batches_[pending_];
    const std::uint32_t publication = publication_.load(std::memory_order_relaxed);
    // Without a helper this loop makes the whole batch, and the wait below ends at once.
    while (makeChunk(publication, mine_)) { }
    // The helper's last chunks.
    for (std::uint32_t made = b.made.load(std::memory_order_acquire); made != b.size;
         made = b.made.load(std::memory_order_acquire))
        b.made.wait(made, std::memory_order_acquire);
    pending_ = kNone;
}

void ObjCentreLines::writeBatch(int batch)
{
    Batch &b = batches_[batch];
    for (std::size_t c = 0; c * kChunk < b.size; ++c)
        out_.write(std::string_view(b.texts[c].bytes.data(), b.texts[c].size));
    b.size = 0;
}

// A batch of 700 points is taken as 0 to 511, then 512 to 699; next is then 1024 and a third call
// returns false. Next never passes 16384, so adding kChunk does not carry into the size.
bool ObjCentreLines::makeChunk(std::uint32_t publication, Maker &maker)
{
    std::uint64_t claim = claim_.load(std::memory_order_acquire);
    std::size_t first, size;
    do {
        first = claim & kFieldMask;
        size = (claim >> kSizeShift) & kFieldMask;
        if ((claim >> kPublicationShift) != publication || first >= size)
            return false;
    } while (!claim_.compare_exchange_weak(claim, claim + kChunk, std::memory_order_acq_rel,
                                           std::memory_order_acquire));
    Batch &b = batches_[batchOf(publication)];
    const Point *const points = b.points.data();
    // first is a multiple of kChunk, so each chunk has its own Text and the threads never share
    // one.
    Text &text = b.texts[first / kChunk];
    char *const start = text.bytes.data();
    char *p = start;
    const std::size_t end = std::min(first + kChunk, size);
    for (std::size_t k = first; k < end; ++k) {
        const Point &point = points[k];
        const Vertex v = vertexAt(point.centre, point.i, point.j, point.H, camera_);
        p = putObjVertex(
            p, [&](char *q) { return putShortest(q, static_cast<double>(v.X)); },
            [&](char *q) {
                return maker.yTexts.put(q, static_cast<std::size_t>(point.j), point.H, [&] { return v.Y; });
            },
            [&](char *q) { return putShortest(q, static_cast<double>(v.Z)); });
    }
    text.size = std::size_t(p - start);
    b.made.fetch_add(static_cast<std::uint32_t>(end - first), std::memory_order_release);
    b.made.notify_one();
    return true;
}

void ObjCentreLines::helperLoop()
{
    Maker maker(rows_);
    std::uint32_t seen = 0;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + kAwake;
        while (publication_.load(std::memory_order_acquire) == seen
               && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        publication_.wait(seen, std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire))
            return;
        // The number may have moved on by more than one; the walk completed the batches in between
        // before publishing again.
        seen = publication_.load(std::memory_order_acquire);
        while (makeChunk(seen, maker)) { }
    }
}

} // namespace exporting
