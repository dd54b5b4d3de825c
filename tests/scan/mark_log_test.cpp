// The marks an operation paints, kept for undo: replayed backwards they give
// the image before them, forwards the image after them, in little room.

#include "scan/mark_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

using namespace scan;

namespace {

// The marks of an operation, painted on an image, replayed: undone, they
// give back the image before them pixel for pixel, redone the image after
// them, whatever the marks: a trace down the rows painted twice at once (the
// log's usual marks, 4 bytes each), marks far apart, beyond column 65535 or
// at negative places, colours of 32 bits, more colours than the palette
// holds, pixels painted again later or painted back as they were.
TEST(MarkLog, UndoAndRedoGiveTheImageBeforeAndAfter)
{
    using Image = std::map<std::pair<int, int>, std::uint32_t>;
    const auto photograph = [](int x, int y) {
        return (std::uint32_t(x) * 7919u + std::uint32_t(y) * 104729u) & 0xFFFFFFu;
    };
    struct Painter {
        Image image;
        MarkLog log;
        std::size_t paints = 0;
        std::function<std::uint32_t(int, int)> photograph;
        void paint(int x, int y, std::uint32_t colour)
        {
            const auto it = image.find({x, y});
            log.note(x, y, it == image.end() ? photograph(x, y) : it->second, colour);
            image[{x, y}] = colour;
            ++paints;
        }
    };
    const struct {
        const char *name;
        std::function<void(Painter &, std::mt19937 &)> paint;
        bool usual; // every mark one entry of 4 bytes
    } cases[] = {
        {"a trace down 300000 rows, each mark painted over at once",
         [](Painter &p, std::mt19937 &) {
             for (int line = 0; line < 5; ++line)
                 for (int y = 0; y < 60000; ++y) {
                     const int x = 100 + 40 * line + (y / 9) % 31 - 15;
                     p.paint(x, y, 0x008000);
                     p.paint(x, y, 0xFFFFFF);
                 }
         },
         true},
        {"marks far apart, wide places and colours, many colours",
         [](Painter &p, std::mt19937 &random) {
             std::uniform_int_distribution<int> place(-3, 70000), colour(0, 20);
             for (int i = 0; i < 5000; ++i) {
                 const int x = place(random), y = place(random) % 3000;
                 const int c = colour(random);
                 p.paint(x, y, c == 20 ? 0xFF000000u + std::uint32_t(i) : std::uint32_t(c) * 0x10101);
             }
         },
         false},
        {"a small patch painted over and over, at once and later",
         [&](Painter &p, std::mt19937 &random) {
             std::uniform_int_distribution<int> place(0, 6), colour(0, 4);
             for (int i = 0; i < 5000; ++i) {
                 const int x = place(random), y = place(random);
                 const int c = colour(random);
                 p.paint(x, y, c == 4 ? photograph(x, y) : 0x404040 * std::uint32_t(c));
                 if (i % 3 == 0)
                     p.paint(x, y, 0x808080);
             }
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        Painter p{{}, {}, 0, photograph};
        c.paint(p, random);
        const Image after = p.image;
        Image image = after;
        p.log.replay(Direction::Undo, [&](int x, int y, std::uint32_t colour) { image[{x, y}] = colour; });
        for (const auto &[place, colour] : image)
            ASSERT_EQ(colour, photograph(place.first, place.second)) << place.first << ", " << place.second;
        p.log.replay(Direction::Redo, [&](int x, int y, std::uint32_t colour) { image[{x, y}] = colour; });
        EXPECT_EQ(image, after);
        EXPECT_LE(p.log.size(), p.paints);
        if (c.usual) {
            EXPECT_EQ(p.log.size(), after.size());
            p.log.compact();
            EXPECT_LT(double(p.log.bytes()), 4.1 * double(p.log.size()));
        }
    }
    MarkLog unchanged;
    unchanged.note(5, 5, 0x123456, 0x123456);
    unchanged.note(6, 6, 0x123456, 0xFFFFFF);
    unchanged.note(6, 6, 0xFFFFFF, 0x123456); // painted back at once
    EXPECT_TRUE(unchanged.empty());
}

} // namespace
