#include "scan/Childwin.h"

namespace scan {

Canal TMDIChild::detect_difference(std::int32_t, std::int32_t) const { return CanalAucun; }
void TMDIChild::select_zone(std::int32_t, std::int32_t) {}
void TMDIChild::suivi_ligne(Canal) {}
void TMDIChild::triangle(Canal, bool &continuer) { continuer = false; }
void TMDIChild::cree_pts(Canal, Canal, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool &) {}
void TMDIChild::recopiepreced() {}

} // namespace scan
