#include "scan/operation_capture.h"

#include <algorithm>
#include <utility>

namespace scan {

OperationCapture::OperationCapture(int window, QString name, const LineTable &lignes,
                                   const TraceBuffer &tampon, const TraceScalars &before)
    : rec_(window, std::move(name), before), window_(window), lignesAvant_(lignes), tamponAvant_(tampon),
      finAvant_(tampon.fin)
{ }

Operation OperationCapture::finish(const LineTable &lignes, const TraceBuffer &tampon, TraceScalars after)
{
    const int lignesMax = std::max(lignesAvant_.lastLine(), lignes.lastLine());
    const auto rangees = [&](int ligne) {
        return std::pair(std::max(std::min(lignesAvant_.firstRow(ligne), lignes.firstRow(ligne)), 1),
                         std::max(lignesAvant_.lastRow(ligne), lignes.lastRow(ligne)));
    };
    std::size_t places = 0;
    for (int ligne = 1; ligne <= lignesMax; ++ligne) {
        const auto [premiere, derniere] = rangees(ligne);
        places += std::size_t(std::max(derniere - premiere + 1, 0));
    }
    rec_.reservePoints(places);
    for (int ligne = 1; ligne <= lignesMax; ++ligne) {
        const auto [premiere, derniere] = rangees(ligne);
        for (int rangee = premiere; rangee <= derniere; ++rangee) {
            const point_ligne &avant = lignesAvant_.at(ligne, rangee), &apres = lignes.at(ligne, rangee);
            if (avant.x != apres.x || avant.centre != apres.centre)
                rec_.point(ligne, rangee, {avant.x, avant.centre}, {apres.x, apres.centre});
        }
    }
    bool tamponChange = tampon.fin != finAvant_;
    const std::int64_t rangeesTampon = std::max(tamponAvant_.derniere(), tampon.derniere());
    const auto slot = [](const TraceBuffer &t, std::int64_t r) {
        if (r > t.derniere())
            return BufferSlot{0, 0};
        return BufferSlot{t.pts_ligne[std::size_t(r)], t.canaux[std::size_t(r)]};
    };
    for (std::int64_t rangee = 1; rangee <= rangeesTampon; ++rangee) {
        const BufferSlot avant = slot(tamponAvant_, rangee), apres = slot(tampon, rangee);
        if (!(avant == apres)) {
            rec_.tampon(int(rangee), avant, apres);
            tamponChange = true;
        }
    }
    rec_.marques(std::move(marques_));
    if (tamponChange)
        after.fenetre_tampon = window_;
    return rec_.finish(after);
}

} // namespace scan
