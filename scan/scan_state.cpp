/*
 * Converts between the live line table and trace buffer and the flat point lists of a scan file.
 * Saving walks the tables and drops empty cells, marked by column 0. Reopening has to pass
 * fitsTables before fillTable and fillBuffer write anything, while paintMarks works from the lists
 * alone.
 */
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
    for (int ligne = 1, derniere = lignes.lastLine(); ligne <= derniere; ++ligne) {
        // Entry k stands for row premiere + k: with premiere 40, entry 2 is row 42.
        const int premiere = lignes.firstRow(ligne);
        const std::span<const point_ligne> entrees = lignes.entries(ligne);
        for (std::size_t k = 0; k < entrees.size(); ++k)
            if (const point_ligne &p = entrees[k]; p.x != 0)
                points.push_back({std::uint16_t(ligne), std::uint16_t(premiere + int(k)), p.x, p.centre});
    }
    return points;
}

SavedBuffer savedBuffer(const TraceBuffer &tampon)
{
    SavedBuffer saved;
    // Tracer::cut can leave fin negative, which a scan file does not accept: -1 is saved as 0.
    saved.fin = std::max(tampon.fin, 0);
    for (std::int64_t rangee = 1; rangee <= tampon.derniere(); ++rangee)
        if (const std::int32_t colonne = tampon.pts_ligne[std::size_t(rangee)]; colonne != 0)
            saved.points.push_back({std::uint16_t(rangee), colonne,
                                    std::min(tampon.canaux[std::size_t(rangee)], std::uint8_t(3))});
    return saved;
}

bool fitsTables(const ScanFile &scan)
{
    for (const TablePoint &p : scan.lignes)
        if (!LineTable::contains(p.ligne, p.rangee))
            return false;
    return true; // the buffer holds every row a scan file can name
}

QString tablesTooSmallMessage()
{
    return QStringLiteral("Ce scan a des points au-delà de la ligne %1 ou de la rangée %2, "
                          "que ce programme ne peut pas tenir.")
        .arg(kLignesMax)
        .arg(kRangeesMax);
}

void fillTable(LineTable &lignes, const std::vector<TablePoint> &points)
{
    for (const TablePoint &p : points)
        lignes.pose(p.ligne, p.rangee, p.colonne, p.centre);
}

void fillBuffer(TraceBuffer &tampon, const SavedBuffer &saved)
{
    // Rows increase, so the last point has the highest row. The buffer must grow to it before the
    // unchecked writes below: a last row of 3000 needs 3001 entries, index 0 being unused.
    if (!saved.points.empty())
        tampon.couvre(saved.points.back().rangee);
    tampon.vide();
    for (const BufferPoint &p : saved.points) {
        tampon.pts_ligne[p.rangee] = p.colonne;
        tampon.canaux[p.rangee] = p.canal;
    }
    // The commit copies rows only up to fin, so the points alone would not be enough.
    tampon.fin = saved.fin;
}

void paintMarks(platform::Bitmap &travail, const std::vector<TablePoint> &points,
                const std::optional<SavedBuffer> &tampon)
{
    for (const TablePoint &p : points)
        travail.setPixel(p.colonne, p.rangee, kMarqueValide);
    // Painted after the committed points, so the trace colour wins on a shared pixel.
    if (tampon)
        for (const BufferPoint &p : tampon->points)
            travail.setPixel(p.colonne, p.rangee, marqueDuCanal(p.canal));
}

} // namespace scan
