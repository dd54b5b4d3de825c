#pragma once
// The line tracer on plain data: the zone search of a click, the trace down
// the image into the trace buffer, the commit of the buffer into the line
// table, the cut, and the commands built on them ("Effacer la ligne",
// "Valider", "Tracer toutes les lignes"). Marks go on the working bitmap; the
// reference bitmap is only read.

#include "platform/codecs/bitmap.h"
#include "scan/detector.h"
#include "scan/history.h"
#include "scan/line_finder.h"
#include "scan/line_table.h"
#include "scan/trace_buffer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace scan {

// Mark colours painted on the working image (colour values, red in bits 0-7).
inline constexpr platform::Colour kMarqueRouge = 0x008000;    // trace of a red step
inline constexpr platform::Colour kMarqueVert = 0xFF0000;     // trace of a green step
inline constexpr platform::Colour kMarqueBleu = 0x0000FF;     // trace of a blue step
inline constexpr platform::Colour kMarqueRemplace = 0x000000; // point replaced on its row
inline constexpr platform::Colour kMarqueValide = 0xFFFFFF;   // point committed
inline constexpr platform::Colour kMarqueCoupe = 0x808080;    // point removed by a cut

// The toolbar values held in plain fields, for work without a window.
struct PlainSettings : TracerSettings {
    std::int32_t SpinDistance = 5;
    std::int32_t SpinLimite = 10;
    std::int32_t SpinLigne = 1;
    std::int32_t Spinzone = 3;
    std::int32_t distance() const override { return SpinDistance; }
    std::int32_t limite() const override { return SpinLimite; }
    std::int32_t ligne() const override { return SpinLigne; }
    std::int32_t zone() const override { return Spinzone; }
    void setLigne(std::int64_t v) override;
};

// What the tracer works on. The working bitmap is asked for only when a mark
// is painted: a scan window's working image shares its pixels with the
// reference until then.
struct TraceContext {
    const platform::Bitmap &reference;
    std::function<platform::Bitmap &()> travail;
    TraceBuffer &buffer;
    LineTable &lignes;
    std::int32_t &ligne_courante;
    std::int32_t &x_courant;
    std::int32_t &y_courant;
    TracerSettings &settings;
    // Where each mark painted on the working bitmap goes with the colour it
    // replaces, for undo; none when null (trial traces paint on nothing).
    MarkLog *marques = nullptr;
};

class Tracer {
public:
    explicit Tracer(const TraceContext &context);

    // The detector's code at (x, y), with the threshold read now.
    Canal detect_difference(std::int32_t x, std::int32_t y) const;
    // A left click outside cut mode at (x, y): the zone search, then the trace
    // from one row above the step found.
    void select_zone(std::int32_t x, std::int32_t y);
    // The trace from `depart`, the current point the zone search has just
    // set (kept in 64 bits, which x_courant and y_courant are not), run to
    // its end; commits first when the line number has changed.
    void suivi_ligne(Canal canal, Point64 depart);
    // The buffer into the line table under ligne_courante, each point with
    // its line's centre, points painted white.
    void recopiepreced();
    // The buffer's points from row y down are removed and painted grey; fin = y.
    void cut(std::int32_t y);

    // One trace step from `courant`: bands of 2i + 5 columns at depths
    // 1, 2, ... below it; the shallowest band wins, and in it the left-most
    // probe. Clears `continuer` when no band holds a step.
    void pas(Canal canal, Point64 &courant, bool &continuer);
    // A match at depth i, offset j from `courant`: the skipped rows get
    // interpolated columns, then the probed row its own; `courant` moves there.
    void place_trouve(Canal canal, Point64 &courant, std::int64_t i, std::int64_t j, bool &continuer);

    // "Effacer la ligne": line SpinLigne of the table back to 0 (and the
    // buffer emptied when it holds that line), its pixels back from the
    // reference.
    void efface_ligne();
    // "Valider": the buffer committed as a new trace would, then the line
    // number one past the highest line holding a point.
    void valide();
    // The buffer's points back to 0 and their pixels back from the reference:
    // a trace undone. fin is left as it stands.
    void annule_trace();

    // "Tracer toutes les lignes", with the mouse on row y: the hand trace
    // committed under its number, then every line the line finder sees on the
    // reference image that the table does not hold already, left to right,
    // numbered from SpinLigne upward past the numbers held, its points at
    // their centres rounded to the nearest column and painted as committed;
    // then "Valider". Returns the number of lines committed.
    int trace_toutes(std::int32_t y);

private:
    // Whether one of the lines `tenues` of the table follows `l` (half its
    // points or more).
    bool tenue(const LigneTrouvee &l, const std::vector<int> &tenues) const;
    bool ligne_libre(int ligne) const;

    void place(std::int64_t colonne, std::int64_t rangee, platform::Colour marque, Canal canal);
    void peint(std::int64_t colonne, std::int64_t rangee, platform::Colour marque);
    // peint on every point of buffer rows premiere..derniere.
    void peint_tampon(std::int64_t premiere, std::int64_t derniere, platform::Colour marque);
    void restaure(std::int64_t colonne, std::int64_t rangee);
    // The one write to the working bitmap, noted in the context's marks.
    void marque_pixel(std::int64_t colonne, std::int64_t rangee, platform::Colour couleur);
    void vide_tampon();
    std::int64_t seuil() const;
    platform::Bitmap &travail();

    TraceContext c_;
    Detector detecteur_;
    platform::Bitmap *travail_ = nullptr;
};

} // namespace scan
