#pragma once
// The line finder's lines as a scan window's table holds them, and their
// score against the generator's truth.

#include "scan/line_finder.h"
#include "scan/line_table.h"
#include "tools/scangen/scangen.h"

#include <cmath>
#include <memory>
#include <vector>

namespace scan_test {

// Lines numbered from 1, each point at its centre rounded to the nearest
// column, halves to even.
inline std::unique_ptr<scan::LineTable> table_des(const std::vector<scan::LigneTrouvee> &lignes)
{
    auto table = std::make_unique<scan::LineTable>();
    for (std::size_t l = 0; l < lignes.size() && l < std::size_t(scan::kLineCount); ++l)
        for (int y = std::max(lignes[l].haut, 1); y <= std::min(lignes[l].bas(), scan::kTableRows); ++y)
            if (const float c = lignes[l].at(y); c >= 0)
                table->at(int(l) + 1, y).x = std::max(1, int(std::nearbyint(c)));
    return table;
}

// How the lines found meet the truth.
struct Bilan {
    int justes = 0, rangees = 0; // rows right, as the scorer counts them
    int surplus = 0;             // rows with more points than lines
    int points = 0;              // points within 5 pixels of a truth band
    double carres = 0;           // their squared errors against the band's centre
    std::vector<double> erreurs;
    int numeros_faux = 0; // truth lines whose points carry several numbers, or numbers out of step
    int lignes = 0;
    void ajoute(const Bilan &b)
    {
        justes += b.justes;
        surplus += b.surplus;
        rangees += b.rangees;
        points += b.points;
        carres += b.carres;
        erreurs.insert(erreurs.end(), b.erreurs.begin(), b.erreurs.end());
        numeros_faux += b.numeros_faux;
        lignes += b.lignes;
    }
    double fraction() const { return rangees ? double(justes) / rangees : 0; }
    double rms() const { return points ? std::sqrt(carres / points) : 0; }
    double p95()
    {
        if (erreurs.empty())
            return 0;
        std::sort(erreurs.begin(), erreurs.end());
        return erreurs[std::size_t(0.95 * double(erreurs.size() - 1))];
    }
};

inline Bilan bilan(const scangen::Scan &scan, const std::vector<scan::LigneTrouvee> &lignes)
{
    Bilan b;
    const auto table = table_des(lignes);
    const scangen::Score score = scangen::score(scan, *table, 1, int(lignes.size()));
    b.justes = score.right();
    b.rangees = int(score.rows.size());
    b.surplus = int(std::count_if(score.rows.begin(), score.rows.end(),
                                  [](const scangen::RowScore &r) { return r.kept > r.expected; }));
    b.lignes = int(lignes.size());
    constexpr double kTolerance = 5;
    // The number each truth line's points carry, in truth order.
    int precedent = 0;
    for (const scangen::LineTruth &verite : scan.lines) {
        std::vector<int> numeros;
        for (std::size_t l = 0; l < lignes.size(); ++l)
            for (int y = std::max(lignes[l].haut, 0); y <= lignes[l].bas(); ++y) {
                const float c = lignes[l].at(y);
                if (c < 0 || std::size_t(y) >= verite.rows.size() || !verite.rows[std::size_t(y)].present)
                    continue;
                const scangen::Band &band = verite.rows[std::size_t(y)];
                if (c < band.left - kTolerance || c > band.right + kTolerance)
                    continue;
                const double e = c - 0.5 * (band.left + band.right);
                b.points++;
                b.carres += e * e;
                b.erreurs.push_back(std::abs(e));
                if (std::find(numeros.begin(), numeros.end(), int(l) + 1) == numeros.end())
                    numeros.push_back(int(l) + 1);
            }
        if (numeros.empty())
            continue;
        if (numeros.size() != 1 || (precedent && numeros[0] != precedent + 1))
            b.numeros_faux++;
        precedent = numeros.back();
    }
    return b;
}

} // namespace scan_test
