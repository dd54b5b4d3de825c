#pragma once
// JPEG files made in memory with libjpeg, as a camera or another program
// writes them: for the tests, the fuzz seeds, the benchmarks and the scan
// generator. The program itself only decodes (platform/codecs).

#include <QByteArray>

#include <cstdio> // jpeglib.h uses FILE and size_t without including their headers
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace jpeg_encoder {

struct Settings {
    int width = 0;
    int height = 0;
    int components = 3;                  // of each pixel given
    J_COLOR_SPACE colourSpace = JCS_RGB; // of the pixels given
    int quality = 90;
    bool optimize = false;              // tuned Huffman codes
    std::vector<jpeg_scan_info> scans;  // a scan script; empty: baseline or `progressive`
    J_COLOR_SPACE stored = JCS_UNKNOWN; // as stored; JCS_UNKNOWN: libjpeg's choice for colourSpace
    // The first component's sampling when stored as YCbCr (the others are
    // 1x1): 2x2 is 4:2:0, 2x1 4:2:2, 1x1 4:4:4.
    int hSample = 2, vSample = 2;
    bool progressive = false; // libjpeg's simple progression
    bool arithmetic = false;  // arithmetic coding instead of Huffman
    int restartRows = 0;      // a restart marker every that many rows; 0: none
};

// Writes the samples of row y, width * components of them.
using FillRow = std::function<void(int y, unsigned char *samples)>;

// The file of the rows fillRow writes, top row first; libjpeg's defaults do
// the rest. Empty when libjpeg refuses the settings.
QByteArray encode(const Settings &settings, const FillRow &fillRow);

} // namespace jpeg_encoder
