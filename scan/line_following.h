#pragma once
// Following ridges from row to row into pieces of lines: a piece goes on as
// long as one ridge continues it and no other piece claims that ridge.

#include "scan/ridge_detection.h"

#include <memory>
#include <vector>

namespace scan {

// A stretch of one line: its centre on each row from `haut` down, negative
// on the rows of a short gap it was followed across.
struct Morceau {
    int haut = 0;
    std::vector<float> x;
    std::vector<float> contraste; // the ridge's height on each of those rows (0 in gaps)
    float largeur = 0;            // mean span width
    int points = 0;               // rows where the ridge was seen
    float contraste_median = 0;   // the height of its ridge on most rows
    // Born where two pieces met in one span too wide for either: two lines
    // touching or crossing, which cannot be told apart there.
    bool fusion = false;
    int bas() const { return haut + int(x.size()) - 1; }
    float at(int y) const { return y < haut || y > bas() ? -1.0f : x[std::size_t(y - haut)]; }
};

// The pieces made of the ridges of every row (`cretes[y]`, left to right),
// top to bottom; pieces with fewer than `points_min` points are left out,
// and so are pieces born of a fusion.
std::vector<Morceau> suit_cretes(const std::vector<std::vector<Crete>> &cretes, int points_min);

// The same following fed one row at a time, top to bottom, so that it can
// go on while the rows below are still being read.
class SuiviCretes {
public:
    explicit SuiviCretes(int points_min);
    ~SuiviCretes();
    SuiviCretes(const SuiviCretes &) = delete;
    SuiviCretes &operator=(const SuiviCretes &) = delete;
    // The next row's ridges, left to right.
    void rangee(const std::vector<Crete> &cretes);
    // The pieces, once every row is in.
    std::vector<Morceau> morceaux();

private:
    struct Etat;
    std::unique_ptr<Etat> etat_;
};

} // namespace scan
