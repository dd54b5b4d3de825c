#include "platform/metafile/metafile.h"

#include "platform/codecs/bytereader.h"
#include "platform/codecs/dib.h"
#include "platform/codecs/error.h"
#include "platform/codecs/filehead.h"
#include "platform/metafile/emf.h"
#include "platform/metafile/paintcost.h"
#include "platform/metafile/paintercanvas.h"
#include "platform/metafile/player.h"
#include "platform/metafile/wmf.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

namespace {

using metafile::MetafileFailure;

[[noreturn]] void failToLoad()
{
    throw Error(QStringLiteral("MetaFichier incorrect"));
}

metafile::NaturalSize naturalSize(std::span<const std::uint8_t> file, MetafileKind kind)
{
    return kind == MetafileKind::Enhanced ? metafile::emfNaturalSize(file) : metafile::wmfNaturalSize(file);
}

void play(std::span<const std::uint8_t> file, MetafileKind kind, metafile::Player &player)
{
    if (kind == MetafileKind::Enhanced)
        metafile::playEmf(file, player);
    else
        metafile::playWmf(file, player);
}

// Runs one step of the player and turns every fault it finds into the
// metafile message.
template <class Step>
auto guarded(Step step)
{
    try {
        return step();
    } catch (const MetafileFailure &) {
        failToLoad();
    } catch (const raster::DecodeFailure &) {
        failToLoad();
    }
}

// Where a metafile's records end, found by walking their sizes as the
// players do, resumed where it stopped each time more bytes are read. A
// record the players refuse ends the walk: they fail there.
class RecordExtent {
public:
    explicit RecordExtent(MetafileKind kind) : kind_(kind) { }

    std::uint64_t operator()(std::span<const std::uint8_t> head)
    {
        if (!position_) {
            const std::optional<std::uint64_t> first = firstRecord(head);
            if (!first)
                return kHeadBytes;
            position_ = *first;
        }
        const bool enhanced = kind_ == MetafileKind::Enhanced;
        const std::uint64_t recordHeader = enhanced ? 8 : 6;
        for (;;) {
            if (head.size() < *position_ + recordHeader)
                return *position_ + recordHeader;
            const std::uint8_t *record = head.data() + *position_;
            const std::uint32_t type = enhanced ? qFromLittleEndian<std::uint32_t>(record)
                                                : qFromLittleEndian<std::uint16_t>(record + 4);
            const std::uint64_t size = enhanced ? qFromLittleEndian<std::uint32_t>(record + 4)
                                                : std::uint64_t(qFromLittleEndian<std::uint32_t>(record)) * 2;
            if (size < recordHeader || (enhanced && size % 4 != 0))
                return head.size();
            if (type == (enhanced ? kEmfEnd : kWmfEnd))
                return *position_ + size;
            *position_ += size;
        }
    }

private:
    // Enough for either kind's headers: the players check them against the
    // file's size before the first record.
    static constexpr std::uint64_t kHeadBytes = 128;
    static constexpr std::uint32_t kEmfEnd = 14;
    static constexpr std::uint32_t kWmfEnd = 0;
    static constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
    static constexpr std::uint64_t kPlaceableSize = 22;
    static constexpr std::uint64_t kWmfHeaderSize = 18;
    static constexpr std::uint64_t kEmfMinHeaderSize = 88;

    std::optional<std::uint64_t> firstRecord(std::span<const std::uint8_t> head) const
    {
        if (head.size() < kHeadBytes)
            return std::nullopt;
        if (kind_ == MetafileKind::Enhanced)
            return std::max(kEmfMinHeaderSize,
                            std::uint64_t(qFromLittleEndian<std::uint32_t>(head.data() + 4)));
        const bool placeable = qFromLittleEndian<std::uint32_t>(head.data()) == kPlaceableKey;
        return (placeable ? kPlaceableSize : 0) + kWmfHeaderSize;
    }

    MetafileKind kind_;
    std::optional<std::uint64_t> position_;
};

class MetafilePicture final : public Picture {
public:
    MetafilePicture(std::vector<std::uint8_t> bytes, MetafileKind kind, int width, int height)
        : bytes_(std::move(bytes)), kind_(kind), width_(width), height_(height)
    { }

    int width() const override { return width_; }
    int height() const override { return height_; }

    void draw(Bitmap &target, int x, int y) override
    {
        if (target.isNull())
            return;
        guarded([&] {
            metafile::PainterCanvas canvas(target.image(), QPoint(x, y), QSize(width_, height_));
            metafile::Player player(canvas);
            player.setPictureArea(QRect(0, 0, width_, height_));
            play(bytes_, kind_, player);
            canvas.finish();
        });
    }

private:
    std::vector<std::uint8_t> bytes_;
    MetafileKind kind_;
    int width_;
    int height_;
};

} // namespace

std::unique_ptr<Picture> loadMetafile(std::span<const std::uint8_t> file, MetafileKind kind)
{
    const metafile::NaturalSize size = guarded([&] { return naturalSize(file, kind); });
    // No bitmap is made for a picture of an absurd size, whatever its kind.
    if (size.width <= 0 || size.height <= 0
        || raster::isAbsurdSize(static_cast<std::uint64_t>(size.width),
                                static_cast<std::uint64_t>(size.height)))
        failToLoad();
    // Every record is read once now, so that a damaged file fails while it
    // is being opened rather than half drawn, and so that a file that would
    // paint for minutes is refused before it starts.
    guarded([&] {
        metafile::PaintCostCanvas canvas(QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
        metafile::Player player(canvas);
        player.setPictureArea(QRect(0, 0, static_cast<int>(size.width), static_cast<int>(size.height)));
        play(file, kind, player);
    });
    return std::make_unique<MetafilePicture>(std::vector<std::uint8_t>(file.begin(), file.end()), kind,
                                             static_cast<int>(size.width), static_cast<int>(size.height));
}

std::unique_ptr<Picture> loadMetafile(FileHead &file, MetafileKind kind)
{
    file.readAsAsked(RecordExtent(kind));
    return loadMetafile(file.bytes(), kind);
}

} // namespace platform
