#pragma once
// A coordinate depends on a few of the vertex's values only (Y on the row and
// the height, X on the column and the line): its float or its text is made
// once and kept, by row or by column, for the next vertex that has the same.

#include <cstddef>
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

} // namespace exporting
