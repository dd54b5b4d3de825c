#include "export/saveas.h"

namespace exporting {

Tsaveasbox::Tsaveasbox(std::function<scan::TMDIChild *()> currentChild, QWidget *parent)
    : QDialog(parent), currentChild_(std::move(currentChild))
{
    setWindowTitle(QStringLiteral("Paramètres"));
}

Tsaveasbox::~Tsaveasbox() = default;

} // namespace exporting
