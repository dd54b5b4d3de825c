/*
 * One table holds the filters of the save dialog; the texts listed, the lookup of the text the
 * dialog reports and the completion of a chosen name all read it, so they agree.
 */
#include "export/save_filters.h"

#include <array>

namespace exporting {

namespace {

struct FilterInfo {
    const char *text;
    const char *extension; // appended by the name rule
};

// Entries stand in the order of SaveFilter's enumerators: infoOf indexes by the enumerator and
// saveFilterNamed casts the index back, so a new filter needs the same place in both.
constexpr std::array<FilterInfo, 5> kFilters = {{
    {"fichiers 3D vrml (*.wrl)", ".wrl"},
    {"fichiers PLY (*.ply)", ".ply"},
    {"fichiers OBJ (*.obj)", ".obj"},
    {"fichiers STL (*.stl)", ".stl"},
    {"tous les fichiers (*)", ".wrl"},
}};

const FilterInfo &infoOf(SaveFilter filter)
{
    return kFilters[static_cast<std::size_t>(filter)];
}

} // namespace

QStringList saveFilterTexts()
{
    QStringList texts;
    for (const FilterInfo &f : kFilters)
        texts << QString::fromUtf8(f.text);
    return texts;
}

QString saveFilterText(SaveFilter filter)
{
    return QString::fromUtf8(infoOf(filter).text);
}

SaveFilter saveFilterNamed(const QString &text)
{
    for (std::size_t k = 0; k < kFilters.size(); ++k) {
        const QString full = QString::fromUtf8(kFilters[k].text);
        // A dialog that hides the patterns reports the text before them.
        if (text == full || text == full.left(full.indexOf(QStringLiteral(" ("))))
            return static_cast<SaveFilter>(k);
    }
    return SaveFilter::Vrml;
}

QString exportFileName(const QString &chosen, SaveFilter filter)
{
    const QString extension = QString::fromUtf8(infoOf(filter).extension);
    // "a.wrl.bak" is left alone, while "a.WRL" becomes "a.WRL.wrl".
    if (filter == SaveFilter::Vrml || filter == SaveFilter::AllFiles)
        return chosen.contains(extension) ? chosen : chosen + extension;
    // Under the PLY filter "part.PLY" stays as it is, and "part.ply.old" becomes
    // "part.ply.old.ply".
    return chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension;
}

SaveFilter nextSaveFilter(SaveFilter used)
{
    return used == SaveFilter::AllFiles ? SaveFilter::Vrml : used;
}

} // namespace exporting
