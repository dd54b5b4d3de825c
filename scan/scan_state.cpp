#include "scan/scan_state.h"

#include "scan/tracer.h"

namespace scan {

namespace {

// The mark of a buffer point, from the channel code of its step.
platform::Colour marqueDuCanal(std::uint8_t canal)
{
    switch (canal) {
    case 1:
        return kMarqueVert;
    case 2:
        return kMarqueBleu;
    default:
        return kMarqueRouge;
    }
}

} // namespace

std::vector<TablePoint> pointsOf(const LineTable &lignes)
{
    std::vector<TablePoint> points;
    for (int ligne = 1; ligne <= kLineCount; ++ligne)
        for (int rangee = 1; rangee <= kTableRows; ++rangee) {
            const std::int32_t colonne = lignes.at(ligne, rangee).x;
            if (colonne != 0)
                points.push_back({std::uint16_t(ligne), std::uint16_t(rangee), colonne, double(colonne)});
        }
    return points;
}

SavedBuffer savedBuffer(const TraceBuffer &tampon)
{
    SavedBuffer saved;
    saved.fin = std::max(tampon.fin, 0);
    for (int rangee = 1; rangee <= kBufferRows; ++rangee)
        if (tampon.pts_ligne[std::size_t(rangee)] != 0)
            saved.points.push_back({std::uint16_t(rangee), tampon.pts_ligne[std::size_t(rangee)], 3});
    return saved;
}

bool fitsTables(const ScanFile &scan)
{
    for (const TablePoint &p : scan.lignes)
        if (!LineTable::contains(p.ligne, p.rangee))
            return false;
    return !scan.tampon || scan.tampon->points.empty() || scan.tampon->points.back().rangee <= kBufferRows;
}

QString tablesTooSmallMessage()
{
    return QStringLiteral("Ce scan a des points au-delà de la ligne %1 ou de la rangée %2, "
                          "que ce programme ne peut pas tenir.")
        .arg(kLineCount)
        .arg(kBufferRows);
}

void fillTable(LineTable &lignes, const std::vector<TablePoint> &points)
{
    for (const TablePoint &p : points)
        lignes.at(p.ligne, p.rangee).x = p.colonne;
}

void fillBuffer(TraceBuffer &tampon, const SavedBuffer &saved)
{
    tampon.pts_ligne.fill(0);
    for (const BufferPoint &p : saved.points)
        tampon.pts_ligne[p.rangee] = p.colonne;
    tampon.fin = saved.fin;
}

void paintMarks(platform::Bitmap &travail, const std::vector<TablePoint> &points,
                const std::optional<SavedBuffer> &tampon)
{
    for (const TablePoint &p : points)
        travail.setPixel(p.colonne, p.rangee, kMarqueValide);
    if (tampon)
        for (const BufferPoint &p : tampon->points)
            travail.setPixel(p.colonne, p.rangee, marqueDuCanal(p.canal));
}

} // namespace scan
