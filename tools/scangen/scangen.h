// Synthetic scans: pictures of an object crossed by projected laser lines, as
// a home-made scanner photographs them, with the truth of where each line is,
// and a scorer that compares a line table with that truth.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

#include "scan/line_table.h"

namespace scangen {

enum class Laser { Red, Green, Blue, White };

struct Options {
    Laser laser = Laser::Red;
    int width = 1600;
    int height = 1200;
    int lineCount = 30;
    std::uint32_t seed = 1;
    double noiseSigma = 4.0; // Gaussian noise on every channel, in levels
    int jpegQuality = 85;
    bool subsample420 = true; // 4:2:0 chroma, else 4:4:4
    int minWidth = 2;         // band widths in pixels, drawn per line
    int maxWidth = 12;
    int minContrast = 60; // peak levels above the background in the laser's channel(s)
    int minGap = 15;      // least distance in pixels between neighbouring bands on a row
    // Some lines (about 3 in 10) start below the top of the picture or end
    // above its bottom, as with a projector that does not cover the whole
    // field. Otherwise every line crosses the picture from top to bottom,
    // hidden only where the object hides it. The scene is the same either way.
    bool shortLines = false;
    // The object's pieces stand on each other with walls: a line jumps
    // sideways where it climbs onto a higher piece and is hidden in the
    // shadow beyond it. Otherwise every piece rises from nothing at its
    // outline and the heights add up, so lines bend over the object but never
    // break; the outlines still show as dark rims. Same scene either way.
    bool steppedObject = false;
    // Overexposed lines: the laser's channel flat at 255 across the band and
    // a white core, every channel at 255, with the laser's colour around it.
    bool saturated = false;
};

// The columns a line covers on one image row. Its light is symmetric about
// its centre, in pixel coordinates (pixel x covers x - 0.5 .. x + 0.5).
struct Band {
    double left = 0, right = 0;
    bool present = false;
    double centre() const { return (left + right) / 2; }
    double width() const { return right - left; }
};

struct LineTruth {
    std::vector<Band> rows; // indexed by image row 0..height-1
};

struct Scan {
    QImage image;                 // the picture after JPEG decoding, Format_RGB32
    QByteArray jpeg;              // the JPEG file
    std::vector<LineTruth> lines; // left to right
    QRect object;                 // the object's bounding box
};

// Deterministic for a given Options (the seed included).
Scan generate(const Options &options);

struct RowScore {
    int row;      // image row
    int expected; // truth lines crossing the row
    int kept;     // table points of the scored lines on the row
    bool right;
};

// How far measured centres lie from the truth: each point within 5 pixels
// of a band on its row is compared with that band's centre; the others are
// counted apart.
struct CentreScore {
    std::vector<double> errors; // measured minus true, in pixels
    std::vector<double> widths; // the true band's width, for each error
    int outside = 0;            // points within 5 pixels of no band
    double mean() const;
    double rms() const;
    double p95() const; // of the absolute errors
    // The errors of the bands at least `from` and less than `to` wide.
    CentreScore ofWidths(double from, double to) const;
};

struct Score {
    std::vector<RowScore> rows;
    CentreScore centres; // of the scored lines' points on the scored rows
    int right() const;
    double fraction() const; // right() / rows.size(); 0 when no row is scored
};

// A measured point: its image row and the centre found there.
struct MeasuredPoint {
    int row = 0;
    double centre = 0;
};

CentreScore scoreCentres(const Scan &scan, const std::vector<MeasuredPoint> &points);

// Scores every rowStep-th image row crossing scan.object (from row 1): a row is right when the table's points
// of lines firstLine..lastLine on it, in line order, match the truth lines crossing it one to one, left to
// right, each point within 5 pixels of its line's band. The centres are scored from the table's centres.
Score score(const Scan &scan, const scan::LineTable &table, int firstLine, int lastLine, int rowStep = 5);

// The truth as tab-separated text: one row per (line, image row) where the
// line is present: line (1-based, left to right), row, left, right, centre.
QByteArray truthTsv(const Scan &scan);

} // namespace scangen
