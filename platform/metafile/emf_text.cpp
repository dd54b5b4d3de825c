// The text records of enhanced metafiles.

#include "platform/metafile/ansi.h"
#include "platform/metafile/emf_records.h"

#include <optional>
#include <vector>

namespace platform::metafile::emf {

namespace {

QString decodeUtf16(std::span<const std::uint8_t> bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() / 2));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(bytes[i] | (bytes[i + 1] << 8))));
    return text;
}

// One emrtext structure (at the reader's position); its offsets count from
// the record's start.
void playEmrText(Fields &f, Player &player, bool wide)
{
    const QPointF reference = f.pointL();
    const std::uint32_t count = f.u32();
    const std::uint32_t offString = f.u32();
    const std::uint32_t options = f.u32();
    const QRectF rect = f.rectL();
    const std::uint32_t offDx = f.u32();

    QString text;
    if (count > 0) {
        const auto chars = f.at(offString, count, wide ? 2 : 1);
        text = wide ? decodeUtf16(chars) : fromWindows1252(chars);
    }
    std::vector<double> advances;
    if (count > 0 && offDx != 0) {
        // With ETO_PDY each character has a horizontal and a vertical advance.
        const std::uint64_t perChar = (options & kEtoPdy) ? 2 : 1;
        const auto dx = f.at(offDx, count, 4 * perChar);
        advances.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            advances.push_back(i32At(dx, i * 4 * perChar));
    }
    // Glyph indexes name glyphs of the font, not characters: nothing
    // readable can be drawn from them, only the opaque box.
    if (options & kEtoGlyphIndex) {
        text.clear();
        advances.clear();
    }

    TextOptions textOptions;
    textOptions.opaque = (options & kEtoOpaque) != 0;
    textOptions.clipped = (options & kEtoClipped) != 0;
    if ((textOptions.opaque || textOptions.clipped) && !(options & kEtoNoRect))
        textOptions.rect = rect;
    player.textOut(reference, text, advances, textOptions);
}

} // namespace

void playExtTextOut(Fields &f, Player &player, bool wide)
{
    f.rectL(); // bounds
    f.u32();   // graphics mode
    f.skip(8); // x and y scales of the compatible graphics mode
    playEmrText(f, player, wide);
}

void playPolyTextOut(Fields &f, Player &player, bool wide)
{
    f.rectL();
    f.u32();
    f.skip(8);
    const std::uint32_t strings = f.u32();
    constexpr std::uint64_t kEmrTextSize = 40;
    f.expect(strings, kEmrTextSize);
    for (std::uint32_t i = 0; i < strings; ++i)
        playEmrText(f, player, wide);
}

void playSmallTextOut(Fields &f, Player &player)
{
    const QPointF reference = f.pointL();
    const std::uint32_t count = f.u32();
    const std::uint32_t options = f.u32();
    f.u32();
    f.skip(8);
    std::optional<QRectF> rect;
    if (!(options & kEtoNoRect))
        rect = f.rectL();
    const bool small = (options & kEtoSmallChars) != 0;
    f.expect(count, small ? 1 : 2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(small ? count : std::size_t(count) * 2);
    for (std::uint32_t i = 0; i < (small ? count : count * 2); ++i)
        bytes.push_back(f.u8());
    QString text = small ? fromWindows1252(bytes) : decodeUtf16(bytes);
    if (options & kEtoGlyphIndex)
        text.clear();
    TextOptions textOptions;
    textOptions.opaque = (options & kEtoOpaque) != 0;
    textOptions.clipped = (options & kEtoClipped) != 0;
    if (textOptions.opaque || textOptions.clipped)
        textOptions.rect = rect;
    player.textOut(reference, text, {}, textOptions);
}

} // namespace platform::metafile::emf
