#pragma once
// The filters of the export's file-save dialog, the format each one writes
// and the rule that completes a typed name with its extension.

#include <QString>
#include <QStringList>

namespace exporting {

// In the order the dialog lists them.
enum class SaveFilter { Vrml, Ply, Obj, Stl, AllFiles };

// "fichiers 3D vrml (*.wrl)", "fichiers PLY (*.ply)", ..., "tous les fichiers (*)".
QStringList saveFilterTexts();
QString saveFilterText(SaveFilter filter);

// The filter a file dialog reports as selected, with or without its pattern;
// the VRML one for a text that names none.
SaveFilter saveFilterNamed(const QString &text);

// The name written for a name chosen under a filter. VRML and "tous les
// fichiers" write VRML and append ".wrl" unless the path holds it anywhere
// (an exact, case-sensitive test); the other filters append their extension
// unless the name ends with it, in any letter case.
QString exportFileName(const QString &chosen, SaveFilter filter);

// The filter selected at the next showing after an export under this one:
// the PLY, OBJ and STL filters stay, the VRML one is selected otherwise.
SaveFilter nextSaveFilter(SaveFilter used);

} // namespace exporting
