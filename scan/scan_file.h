#pragma once
// A scan file (.tramivo): a scan window's work kept on disk, so that tracing
// goes on another day. It holds the photograph's identity (never its
// pixels), the line table with the centres, the trace buffer when it was
// traced in that window, the toolbar and export dialog values and the view
// scale. The layout is in docs/SCAN_FILE.md.
//
// Everything here is plain data: the scan window fills a ScanFile and takes
// one back. The loader checks every count and size against the file and
// accepts only what the writer writes, so that an accepted file saves again
// byte for byte; on any fault it throws platform::Error and returns nothing.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace scan {

inline constexpr int kScanFileVersion = 1;
inline constexpr int kScanMaxLine = 65535; // lines 1..65535
inline constexpr int kScanMaxRow = 65535;  // rows 1..65535, as pictures have at most 65535 rows
// A scan file bigger than this is refused before it is read: a table of
// 1000 lines on 6000 rows with centres takes about 54 MB.
inline constexpr std::uint64_t kScanFileMaxBytes = 256ull * 1024 * 1024;

// The messages of a refused file.
QString scanFileIncorrectMessage(); // "Fichier de scan incorrect."
QString scanFileTruncatedMessage(); // "Fichier de scan incomplet."
QString scanFileDamagedMessage();   // "Fichier de scan endommagé."
QString scanFileTooNewMessage();    // "Fichier de scan d'une version plus récente de Tramivo."

// The photograph the scan was traced on.
struct PhotoIdentity {
    QString relativePath; // from the scan file's folder
    QString absolutePath;
    std::uint64_t size = 0; // bytes
    std::array<std::uint8_t, 32> sha256{};
    std::uint32_t width = 1; // 1..65535
    std::uint32_t height = 1;
    bool operator==(const PhotoIdentity &) const = default;
};

// One point of the line table: line `line` has column `column` (never 0, as
// 0 means no point) and centre `centre` (a finite number) on row `row`.
struct TablePoint {
    std::uint16_t ligne = 0;
    std::uint16_t rangee = 0;
    std::int32_t colonne = 0;
    double centre = 0;
    bool operator==(const TablePoint &) const = default;
};

// One row of the trace buffer: its column (never 0) and the channel code of
// the step it was traced on (0, 1, 2; 3 when unknown).
struct BufferPoint {
    std::uint16_t rangee = 0;
    std::int32_t colonne = 0;
    std::uint8_t canal = 3;
    bool operator==(const BufferPoint &) const = default;
};

struct SavedBuffer {
    std::int32_t fin = 0;            // >= 0
    std::vector<BufferPoint> points; // rows strictly increasing
    bool operator==(const SavedBuffer &) const = default;
};

// The main toolbar's fields as their values read.
struct ToolbarValues {
    std::int32_t distance = 0, limite = 0, ligne = 0, zone = 0;
    bool coupe = false; // boutoncut
    bool operator==(const ToolbarValues &) const = default;
};

// The export dialog's fields and its check box.
struct ExportValues {
    std::int32_t resol = 0, distlign = 0, angle = 0;
    bool centres = false;
    bool operator==(const ExportValues &) const = default;
};

struct ScanFile {
    PhotoIdentity photo;
    // Sorted by line, then row; one point per (line, row); rows within the
    // picture's height.
    std::vector<TablePoint> lignes;
    std::int32_t ligne_courante = 1;
    std::optional<SavedBuffer> tampon; // none when last traced in another window
    ToolbarValues toolbar;
    ExportValues exportValues;
    double zoom = 0; // the view scale code, finite
    bool operator==(const ScanFile &) const = default;
};

// The file's bytes. Precondition: `scan` is what the loader could accept
// (the ordering and ranges above); checkScanFile() tells.
std::vector<std::uint8_t> encodeScanFile(const ScanFile &scan);
// Throws platform::Error with the message of the first fault found.
ScanFile decodeScanFile(std::span<const std::uint8_t> bytes);
// Throws platform::Error("Fichier de scan incorrect.") when `scan` breaks a
// rule the loader enforces; the writer calls it before writing anything.
void checkScanFile(const ScanFile &scan);

// Written safely (platform::TextFile): an existing file keeps its contents
// unless the whole new one is on disk.
void saveScanFile(const ScanFile &scan, const QString &fileName);
// Reads the file (at most kScanFileMaxBytes) and decodes it.
ScanFile loadScanFile(const QString &fileName);
// Reads the file's head alone and gives its photograph, refused as
// loadScanFile refuses a bad header or photograph; a fault in the rest of
// the file shows only when the whole file is loaded.
PhotoIdentity loadScanFilePhoto(const QString &fileName);

// The size, SHA-256 and nothing else of the photograph's file (the window
// adds the paths and the picture's size).
struct FileDigest {
    std::uint64_t size = 0;
    std::array<std::uint8_t, 32> sha256{};
    bool operator==(const FileDigest &) const = default;
};
FileDigest digestFile(const QString &fileName);

} // namespace scan
