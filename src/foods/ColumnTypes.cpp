/*
 * Matches substrings of a column's declared type in a fixed order, and the first hit decides its
 * kind and name.
 */
#include "ColumnTypes.h"

namespace pastimo {

ColumnType classifyColumn(const QString &declared)
{
    const QString t = declared.toUpper();
    // FLOATING POINT ends here as Integer, because POINT contains INT.
    if (t.contains(u"INT"))
        return {ColumnKind::Other, "Integer"};
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return {ColumnKind::Text, "WideString"};
    // A column declared without a type counts as Blob, as in SQLite.
    if (t.isEmpty() || t.contains(u"BLOB"))
        return {ColumnKind::Other, "Blob"};
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return {ColumnKind::Number, "Float"};
    // SQLite gives all the remaining types numeric affinity; only these and the next pair become
    // Number.
    if (t.contains(u"CURRENCY") || t.contains(u"MONEY"))
        return {ColumnKind::Number, "Currency"};
    if (t.contains(u"NUMERIC") || t.contains(u"DECIMAL"))
        return {ColumnKind::Number, "BCD"};
    if (t.contains(u"BOOL"))
        return {ColumnKind::Other, "Boolean"};
    if (t.contains(u"DATE") || t.contains(u"TIME"))
        return {ColumnKind::Other, "DateTime"};
    return {ColumnKind::Other, "Unknown"};
}

} // namespace pastimo
