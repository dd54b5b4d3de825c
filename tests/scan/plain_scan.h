#pragma once
// The tracer on plain data, without any window: the two bitmaps, the trace
// buffer, the line table, the tracer's state and the toolbar values in fields.

#include "scan/tracer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

namespace scan_test {

struct Plateau {
    platform::Bitmap reference;
    platform::Bitmap travail;
    scan::TraceBuffer tampon;
    scan::LineTable lignes;
    std::int32_t ligne_courante = 1; // as a new scan window sets it
    std::int32_t x_courant = 0;
    std::int32_t y_courant = 0;
    scan::PlainSettings reglages;

    explicit Plateau(const QImage &image)
        : reference(platform::Bitmap::fromImage(image)), travail(platform::Bitmap::fromImage(image))
    { }

    scan::Tracer tracer()
    {
        return scan::Tracer({reference, [this]() -> platform::Bitmap & { return travail; }, tampon, lignes,
                             ligne_courante, x_courant, y_courant, reglages});
    }
};

} // namespace scan_test
