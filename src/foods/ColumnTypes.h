// The kind of value a column of the food table holds, by its declared type: what the store and
// the importer accept for each field.
#pragma once

#include <QString>

namespace pastimo {

enum class ColumnKind { Text, Number, Other };

struct ColumnType
{
    ColumnKind kind;
    const char *typeName; // as the type mismatch message names it
};

// By the declared type, with SQLite's own affinity rules first: a type naming INT is stored as
// an integer whatever else it says.
ColumnType classifyColumn(const QString &declared);

} // namespace pastimo
