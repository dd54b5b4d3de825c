#include "scan/operation_capture.h"

namespace scan {

OperationCapture::OperationCapture(int window, QString name, const LineTable &lignes,
                                   const TraceBuffer &tampon, const TraceScalars &before)
    : rec_(window, std::move(name), before), window_(window), lignesAvant_(lignes), tamponAvant_(tampon),
      finAvant_(tampon.fin)
{ }

Operation OperationCapture::finish(const LineTable &lignes, const TraceBuffer &tampon, TraceScalars after)
{
    for (int ligne = 1; ligne <= kLineCount; ++ligne)
        for (int rangee = 1; rangee <= kTableRows; ++rangee) {
            const std::int32_t avant = lignesAvant_.at(ligne, rangee).x, apres = lignes.at(ligne, rangee).x;
            if (avant != apres)
                rec_.point(ligne, rangee, {avant, double(avant)}, {apres, double(apres)});
        }
    bool tamponChange = tampon.fin != finAvant_;
    for (int rangee = 1; rangee <= kBufferRows; ++rangee) {
        const std::int32_t avant = tamponAvant_.pts_ligne[std::size_t(rangee)];
        const std::int32_t apres = tampon.pts_ligne[std::size_t(rangee)];
        if (avant != apres) {
            rec_.tampon(rangee, {avant, 3}, {apres, 3});
            tamponChange = true;
        }
    }
    for (const MarkChange &m : marques_)
        rec_.marque(m.x, m.y, m.before, m.after);
    if (tamponChange)
        after.fenetre_tampon = window_;
    return rec_.finish(after);
}

} // namespace scan
