#pragma once
// The export dialog "Paramètres": evaluation of the mesh and the VRML 1.0 writer.

#include <QDialog>
#include <functional>

namespace scan {
class TMDIChild;
}

namespace exporting {

class Tsaveasbox : public QDialog {
    Q_OBJECT

public:
    // currentChild gives the scan window the export works on (or nullptr).
    explicit Tsaveasbox(std::function<scan::TMDIChild *()> currentChild, QWidget *parent = nullptr);
    ~Tsaveasbox() override;

private:
    std::function<scan::TMDIChild *()> currentChild_;
};

} // namespace exporting
