// Figures for pastimo-import on large files: wall time, processor time and peak memory of the
// built tool, run as a child process on a copy of a food database, for generated CSV files of
// 100 000 and 1 000 000 rows, against the shipped database and one of 5 000 foods. Names come in
// scattered order, as from most exports, and once in alphabetical order, the easy case for the
// database's index of names.
//   import_bench                 the figures above
//   import_bench 1gb             also a file of about 1 GB (long names; needs some 4 GB in /tmp)
//   import_bench --tool PATH     runs another build of the tool (to compare with an older one)
#include "GeneratedTable.h"
#include "core/foods/Store.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Writes a food table of n generated foods; returns its names.
std::vector<std::string> writeTable(const QString &path, int n)
{
    std::vector<std::string> names;
    bench::writeGeneratedTable(path, n, [&](int i) {
        names.push_back("Cibo di casa " + std::to_string((i * 7919) % n));
        return names.back();
    });
    return names;
}

std::vector<std::string> storedNames(const QString &path)
{
    std::vector<std::string> names;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT Alimento FROM alimenti", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (const auto *text = sqlite3_column_text(stmt, 0))
            names.emplace_back(reinterpret_cast<const char *>(text));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return names;
}

struct File
{
    const char *label;
    long rows;
    int padding;    // each name this much longer
    bool sorted;    // names in alphabetical order rather than scattered
    bool brokenEnd; // a broken quote at the end makes the file fail
};

// A CSV file in the comma dialect; one row in a hundred updates a food of the database (while
// there are any), the others add one.
qint64 writeCsv(const QString &path, const File &file, const std::vector<std::string> &existing)
{
    std::FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    std::fputs("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\n", out);
    const std::string pad(static_cast<std::size_t>(file.padding), 'p');
    std::size_t nextExisting = 0;
    char buffer[512];
    for (long i = 0; i < file.rows; ++i) {
        std::string name;
        if (i % 100 == 50 && nextExisting < existing.size()) {
            name = existing[nextExisting++];
            if (name.find_first_of(",\"\n") != std::string::npos)
                continue;
        } else {
            // Scattered: a permutation of 0..rows-1.
            const long n = file.sorted ? i : (i * 7919L + 13) % file.rows;
            std::snprintf(buffer, sizeof buffer, "Prodotto %09ld", n);
            name = buffer + pad;
        }
        std::snprintf(buffer, sizeof buffer, ",%ld,%.1f,%.1f,%.1f,%.1f,%.1f\n", 50 + i % 51,
                      (i % 1000) / 10.0, (i % 300) / 10.0, (i % 200) / 10.0, (i % 700) / 10.0,
                      10 + (i % 9000) / 10.0);
        std::fputs(name.c_str(), out);
        std::fputs(buffer, out);
    }
    if (file.brokenEnd)
        std::fputs("\"Fine senza virgolette,1,2,3,4,5,6\n", out);
    std::fclose(out);
    return QFileInfo(path).size();
}

struct Run
{
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    int exitCode = -1;
    std::string lastLine;
};

// Runs the tool as a child with its output in a file: wall time, and the child's processor
// time and peak RSS.
Run runTool(const char *tool, const QString &csv, const QString &db, const QString &outPath)
{
    const QByteArray csvArg = QFile::encodeName(csv);
    const QByteArray dbArg = QFile::encodeName(db);
    const QByteArray outArg = QFile::encodeName(outPath);
    Run run;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(outArg.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execl(tool, tool, csvArg.constData(), dbArg.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    QFile out(outPath);
    if (out.open(QIODevice::ReadOnly)) {
        const QByteArray text = out.readAll().trimmed();
        run.lastLine = text.mid(text.lastIndexOf('\n') + 1).toStdString();
    }
    return run;
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::copy(from, to);
}

} // namespace

int main(int argc, char **argv)
{
    const char *tool = PASTIMO_IMPORT;
    bool big = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "1gb") == 0)
            big = true;
        else if (std::strcmp(argv[i], "--tool") == 0 && i + 1 < argc)
            tool = argv[++i];
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "import_bench: no temporary directory\n");
        return 1;
    }
    std::printf("pastimo-import: %s\n", tool);

    struct Database
    {
        const char *label;
        QString path;
        std::vector<std::string> names;
    };
    std::vector<Database> databases;
    if (QFileInfo::exists(QStringLiteral(PASTIMO_SHIPPED_DB))) {
        databases.push_back({"shipped", QStringLiteral(PASTIMO_SHIPPED_DB),
                             storedNames(QStringLiteral(PASTIMO_SHIPPED_DB))});
    }
    const QString generated = dir.filePath("foods5000.db");
    databases.push_back({"5000 foods", generated, writeTable(generated, 5000)});

    std::vector<File> files{{"100 000 rows", 100000, 0, false, false},
                            {"1 000 000 rows", 1000000, 0, false, false},
                            {"1 000 000 rows, sorted", 1000000, 0, true, false},
                            {"1 000 000 rows, broken end", 1000000, 0, false, true}};
    if (big)
        files.push_back({"~1 GB, long names", 4000000, 230, false, false});

    std::printf("%-12s %-28s %7s %7s %7s %8s %4s  %s\n", "database", "file", "MB", "wall s",
                "cpu s", "peak MB", "exit", "last line of output");
    const QString db = dir.filePath("copy.db");
    const QString csv = dir.filePath("foods.csv");
    for (const File &file : files) {
        for (const Database &database : databases) {
            const qint64 size = writeCsv(csv, file, database.names);
            copyFile(database.path, db);
            const Run run = runTool(tool, csv, db, dir.filePath("out.txt"));
            std::printf("%-12s %-28s %7.1f %7.2f %7.2f %8.1f %4d  %s\n", database.label, file.label,
                        size / 1e6, run.seconds, run.cpuSeconds, run.peakKiB / 1024.0, run.exitCode,
                        run.lastLine.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
