// Figures for pastimo-import on generated exports of packaged products: wall time, processor
// time and peak memory of the built tool, run as a child process on a copy of the shipped
// database, for 1 000 000 products (compressed and plain; products of Italy, then of every
// country), and a second import of the same file (every product found by barcode).
//   off_import_bench            1 000 000 products
//   off_import_bench N          N products
#include "OffGenerator.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run
{
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0;
    int exitCode = -1;
};

// Forks, sends the child's standard output to outPath and replaces the child with the tool.
// Standard error is not redirected, so the tool's messages there still reach the terminal.
Run runTool(const std::vector<std::string> &arguments, const std::string &outPath)
{
    std::vector<std::string> args{PASTIMO_IMPORT};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // These pointers refer to the strings inside args, so args must be complete before this loop
    // and stay unchanged until execv.
    for (std::string &argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The child inherits a copy of any text still buffered, and freopen would flush it there,
    // printing it a second time.
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit ends the child without running the exit handlers or flushing the buffers copied
        // from the parent. Code 126 means the output file could not be opened, 127 that execv
        // failed.
        if (!std::freopen(outPath.c_str(), "w", stdout))
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    // wait4 gives the usage of this one child, whereas getrusage with RUSAGE_CHILDREN would mix in
    // the earlier cases.
    wait4(pid, &status, 0, &usage);
    Run run;
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    // User plus system time: 2 s + 1 s and 700000 + 600000 microseconds give 3 + 1.3 = 4.3 s.
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    // A child ended by a signal has no exit status and gets -1, which the table marks as failed.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    const long long products = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::string packed = QFile::encodeName(dir.filePath("export.tsv.gz")).toStdString();
    const std::string plain = QFile::encodeName(dir.filePath("export.tsv")).toStdString();
    std::printf("Generating %lld products...\n", products);
    std::fflush(stdout);
    if (!pastimo::offgen::write(packed, {products, 1, true}) ||
        !pastimo::offgen::write(plain, {products, 1, false}))
        return 1;
    std::printf("export: %.0f MB compressed, %.0f MB plain\n",
                static_cast<double>(QFile(dir.filePath("export.tsv.gz")).size()) / 1e6,
                static_cast<double>(QFile(dir.filePath("export.tsv")).size()) / 1e6);

    struct Case
    {
        const char *label;
        const std::string *file;
        const char *country;
        // Makes the order of the cases matter: such a case must directly follow the one whose
        // database it reuses.
        bool again; // on the database of the case before
    };
    const Case cases[] = {
        {"gzip, Italy", &packed, "en:italy", false},
        {"plain, Italy", &plain, "en:italy", false},
        {"gzip, every country", &packed, "tutti", false},
        {"gzip, every country, again", &packed, "tutti", true},
    };
    const QString db = dir.filePath("alimenti.db");
    const std::string out = QFile::encodeName(dir.filePath("out.txt")).toStdString();
    std::printf("%-28s %8s %8s %10s  summary\n", "case", "wall s", "cpu s", "peak MB");
    for (const Case &c : cases) {
        if (!c.again) {
            // QFile::copy does not overwrite, so the previous case's database has to go first.
            QFile::remove(db);
            if (!QFile::copy(PASTIMO_SHIPPED_DB, db))
                return 1;
            // The copy takes over the source's permissions, and a read-only source would leave a
            // database the tool cannot write to.
            QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        const Run run =
            runTool({"--paese", c.country, *c.file, QFile::encodeName(db).toStdString()}, out);
        QFile summary(QString::fromStdString(out));
        QString line;
        // Joins the first two lines of output: "a\nb\nc" becomes "a b".
        if (summary.open(QIODevice::ReadOnly))
            line = QString::fromUtf8(summary.readAll()).split(u'\n').mid(0, 2).join(u' ');
        std::printf("%-28s %8.2f %8.2f %10.1f  %s%s\n", c.label, run.wall, run.cpu,
                    static_cast<double>(run.peakKiB) / 1024, qPrintable(line),
                    run.exitCode == 0 ? "" : " (FAILED)");
        std::fflush(stdout);
    }
    return 0;
}
