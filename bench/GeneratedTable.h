// Food tables of generated foods for the benchmarks.
#pragma once

#include "core/foods/Store.h"

#include <QFile>
#include <QString>
#include <functional>
#include <sqlite3.h>
#include <string>

namespace bench {

// Writes a food table of n foods, the i-th named name(i), in one transaction.
inline void writeGeneratedTable(const QString &path, int n,
                                const std::function<std::string(int)> &name)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, pastimo::Store::createTableSql(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO alimenti (Alimento, \"%edibile\", Acqua, Proteine, Lipidi, "
                       "Carboidrati, kcal100) VALUES (?, 100, 50, 5, 5, 20, ?)",
                       -1, &stmt, nullptr);
    for (int i = 0; i < n; ++i) {
        const std::string text = name(i);
        sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 2, 10 + (i % 900) + 0.5);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace bench
