#pragma once
// A coordinate depends on a few of the vertex's values only (Y on the row and
// the height, X on the column and the line): its float or its text is made
// once and kept, by row or by column, for the next vertex that has the same.

#include "export/numbertext.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace exporting {

// One value per slot (a row, a column), kept with the key it was made for.
template <class Key, class Value>
class KeptValues {
public:
    explicit KeptValues(std::size_t count) : entries_(count) { }

    std::size_t size() const { return entries_.size(); }

    // The value of `slot` (below size()) for `key`; make(value) makes it
    // first unless the slot already holds it for that key.
    template <class Make>
    const Value &get(std::size_t slot, const Key &key, Make &&make)
    {
        Entry &e = entries_[slot];
        if (!e.made || !(e.key == key)) {
            make(e.value);
            e.key = key;
            e.made = true;
        }
        return e.value;
    }

private:
    struct Entry {
        bool made = false;
        Key key{};
        Value value{};
    };
    std::vector<Entry> entries_;
};

// The shortest texts cost about as much as writing them: a coordinate's
// text is kept for the next vertex that has the same one (OBJ's X depends on
// the column and the line, Y on the row and the height, Z on the column).
class TextCache {
public:
    explicit TextCache(std::size_t size) : texts_(size) { }

    // Writes the text of value() at p, made afresh unless slot already holds
    // it for this key; slots past the cache are made every time. Bytes past
    // the text, up to kShortestTextRoom, may be overwritten.
    template <class Value>
    char *put(char *p, std::size_t slot, std::int32_t key, Value &&value)
    {
        if (slot >= texts_.size())
            return putShortest(p, static_cast<double>(value()));
        const Text &t = texts_.get(slot, key, [&](Text &made) {
            made.length =
                static_cast<std::uint8_t>(putShortest(made.text, static_cast<double>(value())) - made.text);
        });
        std::memcpy(p, t.text, kShortestTextRoom);
        return p + t.length;
    }

private:
    struct Text {
        std::uint8_t length = 0;
        char text[kShortestTextRoom];
    };
    KeptValues<std::int32_t, Text> texts_;
};

} // namespace exporting
