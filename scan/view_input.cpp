#include "scan/Childwin.h"

namespace scan {

void TMDIChild::clic_image(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TMDIChild::on_click() {}
void TMDIChild::cut(std::int32_t) {}
void TMDIChild::lignesuivante1Click() {}
void TMDIChild::couper1Click() {}
void TMDIChild::Rescale() {}
void TMDIChild::N121Click() {}
void TMDIChild::N111Click() {}
void TMDIChild::N211Click() {}
void TMDIChild::deplace_souris(Qt::KeyboardModifiers, int, int) {}
void TMDIChild::FormKeyPress(QChar &) {}

} // namespace scan
