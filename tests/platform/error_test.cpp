#include "platform/error.h"

#include <gtest/gtest.h>

TEST(ErrorBoxText, AppendsPeriodOnlyAfterCharactersSortingAfterIt)
{
    struct Case { const char *message; const char *shown; };
    const Case cases[] = {
        {"Image bitmap incorrecte", "Image bitmap incorrecte."},
        {"Erreur JPEG #42", "Erreur JPEG #42."},
        {"Extension de fichier graphique inconnue (.png)", "Extension de fichier graphique inconnue (.png)"},
        {"Fin.", "Fin."},
        {"Attention!", "Attention!"},
        {"blanc ", "blanc "},
        {"", ""},
        {"chemin/", "chemin/."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}
