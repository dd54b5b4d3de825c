#include "scan/line_finder.h"

#include "scan/line_numbering.h"
#include "scan/ridge_detection.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace scan {

namespace {

// A piece of fewer points is a blob (a glint, a letter), not a line.
constexpr int kPointsMin = 8;
constexpr int kHauteurParPoint = 80; // ...nor one shorter than this fraction of the picture's height
constexpr int kRangeesParTache = 64; // rows each thread takes at a time
constexpr unsigned kTachesMax = 8;   // threads at most

// The rows are followed by the ridges' steady centres; each point then takes
// its ridge's finer centre, the one the table keeps (points bridging a gap
// have no ridge and keep theirs).
void centres_fins(std::vector<Morceau> &morceaux, const std::vector<std::vector<Crete>> &cretes)
{
    for (Morceau &m : morceaux) {
        std::size_t i = 0; // where the piece's ridge was on the row before: about there again
        for (std::size_t k = 0; k < m.x.size(); ++k) {
            const std::vector<Crete> &rangee = cretes[std::size_t(m.haut) + k];
            const float x = m.x[k];
            if (x < 0 || rangee.empty())
                continue;
            i = std::min(i, rangee.size() - 1);
            while (i > 0 && rangee[i].centre > x)
                --i;
            while (i + 1 < rangee.size() && rangee[i].centre < x)
                ++i;
            if (rangee[i].centre == x)
                m.x[k] = rangee[i].centre_fin;
        }
    }
}

// The pieces of the picture's ridges. Every core reads rows, a task of
// kRangeesParTache at a time from the top; the rows are followed in order
// as soon as every task above them is read, by whichever thread finds the
// following free, so that following and reading overlap.
std::vector<Morceau> morceaux_de_l_image(const platform::Bitmap &image, Reponse reponse, float seuil,
                                         int points_min)
{
    const int h = std::max(image.height(), 0);
    const int taches = (h + kRangeesParTache - 1) / kRangeesParTache;
    std::vector<std::vector<Crete>> cretes(static_cast<std::size_t>(h));
    // Whether each task's rows are read.
    std::vector<std::atomic<bool>> lues(static_cast<std::size_t>(taches));
    std::atomic<int> suivante{0};
    std::atomic<bool> occupe{false}; // a thread is following
    int suivies = 0;                 // tasks followed, by the thread that holds `occupe`
    SuiviCretes suivi(points_min);
    auto suit = [&]() {
        while (!occupe.exchange(true)) {
            for (; suivies < taches && lues[std::size_t(suivies)].load(); ++suivies)
                for (int y = suivies * kRangeesParTache; y < std::min(h, (suivies + 1) * kRangeesParTache);
                     ++y)
                    suivi.rangee(cretes[std::size_t(y)]); // kept for the pieces' fine centres
            const int prochaine = suivies;
            occupe.store(false);
            // A task finished while this thread was following finds the
            // following taken: this thread takes it on.
            if (prochaine == taches || !lues[std::size_t(prochaine)].load())
                return;
        }
    };
    auto travail = [&]() {
        DetecteurCretes detecteur(image, reponse, seuil);
        std::vector<Crete> rangee;
        for (int t; (t = suivante.fetch_add(1)) < taches;) {
            for (int y = t * kRangeesParTache; y < std::min(h, (t + 1) * kRangeesParTache); ++y) {
                detecteur.cretes(y, rangee);
                cretes[std::size_t(y)].assign(rangee.begin(), rangee.end());
            }
            lues[std::size_t(t)].store(true);
            suit();
        }
    };
    const unsigned fils_max = std::clamp(processeurs(), 1u, kTachesMax) - 1;
    std::vector<std::thread> fils;
    for (unsigned i = 0; i < fils_max; ++i)
        fils.emplace_back(travail);
    travail();
    for (std::thread &f : fils)
        f.join();
    suit(); // every row is read now
    std::vector<Morceau> morceaux = suivi.morceaux();
    centres_fins(morceaux, cretes);
    return morceaux;
}

} // namespace

std::vector<LigneTrouvee> trouve_lignes(const platform::Bitmap &image, int rangee)
{
    if (image.isNull())
        return {};
    const Reponse reponse(lumiere_des_lignes(image));
    const float seuil = seuil_cretes(bruit_reponse(image, reponse));
    const std::vector<Morceau> morceaux =
        morceaux_de_l_image(image, reponse, seuil, std::max(kPointsMin, image.height() / kHauteurParPoint));
    std::vector<LigneTrouvee> lignes;
    for (const std::vector<int> &pieces : numerote(morceaux, image.height(), rangee)) {
        LigneTrouvee l;
        l.haut = image.height();
        int bas = -1;
        for (int i : pieces) {
            l.haut = std::min(l.haut, morceaux[std::size_t(i)].haut);
            bas = std::max(bas, morceaux[std::size_t(i)].bas());
        }
        l.centres.assign(std::size_t(bas - l.haut + 1), -1.0f);
        // Where two pieces overlap, the one farther from the row read first
        // holds: the nearer one ran on past its line's break.
        std::vector<int> ordre = pieces;
        auto distance = [&](int i) {
            const Morceau &m = morceaux[std::size_t(i)];
            return std::max({0, m.haut - rangee, rangee - m.bas()});
        };
        std::sort(ordre.begin(), ordre.end(), [&](int a, int b) { return distance(a) < distance(b); });
        for (int i : ordre) {
            const Morceau &m = morceaux[std::size_t(i)];
            for (std::size_t k = 0; k < m.x.size(); ++k)
                if (m.x[k] >= 0)
                    l.centres[std::size_t(m.haut - l.haut) + k] = m.x[k];
        }
        lignes.push_back(std::move(l));
    }
    return lignes;
}

} // namespace scan
