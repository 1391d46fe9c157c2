// Food names that the searches are tried on: accents, apostrophes, a comma, parentheses, a
// picture outside the basic plane. In the order of the food lists.
#pragma once

#include <QStringList>

inline const QStringList kSearchNames{
    "Caffè",
    "Caffè d'orzo",
    "Latte di soia (bevanda)",
    "Olio d'oliva",
    "Olive verdi",
    "Pane, comune",
    "Pasta al salmone",
    "Salmone affumicato",
    "Tè verde",
    "Torta 🍰 della nonna",
    "Crème brûlée",
};
