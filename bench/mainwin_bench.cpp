// Figures for the main window: the per-keystroke row update, start-up time and peak memory,
// each against tables of 300, 10 000 and 100 000 foods.
//   mainwin_bench            all three tables of figures
//   mainwin_bench keystroke  only the row update
//   mainwin_bench startup    only start-up time and memory (child processes)
#include "GeneratedTable.h"
#include "app/Startup.h"
#include "core/foods/FoodTable.h"
#include "core/foods/Store.h"
#include "gui/foods/AlipersU.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/Application.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The table sizes measured; PASTIMO_BENCH_SIZES (comma-separated) picks others, and
// PASTIMO_BENCH_ROUNDS the number of start-ups of each program.
std::vector<int> sizes()
{
    const QByteArray given = qgetenv("PASTIMO_BENCH_SIZES");
    if (given.isEmpty())
        return {300, 10000, 100000};
    std::vector<int> result;
    for (const QByteArray &n : given.split(','))
        result.push_back(n.toInt());
    return result;
}

// Writes a food table of n generated foods, their names spread over the alphabet as a real
// table's are.
void writeTable(const QString &path, int n)
{
    bench::writeGeneratedTable(path, n, [n](int i) {
        return "Alimento " + std::to_string((i * 7919) % n) + " " + char('a' + i % 26) + "ssortito";
    });
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void keystrokes(const QDir &dir)
{
    std::printf("\nRow update per keystroke (search by name, field text, portion, writing "
                "the result), microseconds; the food named as listed, and in upper case\n");
    std::printf("%10s %10s %10s %10s %12s %12s\n", "foods", "median", "p90", "vs 300", "upper med.",
                "upper p90");
    double base = 0;
    for (int n : sizes()) {
        const QString path = dir.filePath(QStringLiteral("keys%1.db").arg(n));
        if (!QFile::exists(path))
            writeTable(path, n);
        TForm1 form(path);
        auto *list = form.components().find<QComboBox>(u"ComboBox1");
        auto *grams = form.components().find<QLineEdit>(u"gr1");
        // Median and 90th percentile of the row update, the list naming foods as given.
        auto measure = [&](bool upper) {
            std::vector<double> times;
            for (int i = 0; i < 3000; ++i) {
                if (i % 50 == 0) { // another food now and then, so searches do not repeat
                    const QString food = list->itemText((i * 131) % list->count());
                    list->lineEdit()->setText(upper ? food.toUpper() : food);
                }
                const QString text = QString::number(1 + i % 400);
                const auto start = Clock::now();
                grams->setText(text);
                times.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            std::sort(times.begin(), times.end());
            return std::pair{times[times.size() / 2], times[times.size() * 9 / 10]};
        };
        const auto [med, p90] = measure(false);
        const auto [upperMed, upperP90] = measure(true);
        if (base == 0)
            base = med;
        std::printf("%10d %10.2f %10.2f %10.2f %12.2f %12.2f\n", n, med, p90, med / base, upperMed,
                    upperP90);
    }
}

// Waits until the widget has been painted (at most 10 s).
void waitPainted(QWidget *widget)
{
    struct Watch : QObject
    {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watch;
    widget->installEventFilter(&watch);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!watch.painted && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    widget->removeEventFilter(&watch);
}

// The first opening of a food list's drop-down (shown and painted), and the food editor's
// opening, on the main window shown.
void opening(const QDir &dir)
{
    std::printf("\nOpening, milliseconds: a food list's drop-down (first opening of each of five "
                "lists, median and worst), the food editor (shown and painted)\n");
    std::printf("%10s %12s %12s %12s\n", "foods", "drop median", "drop worst", "editor");
    for (int n : sizes()) {
        const QString path = dir.filePath(QStringLiteral("keys%1.db").arg(n));
        if (!QFile::exists(path))
            writeTable(path, n);
        TForm1 form(path);
        TAlimpers editor(form.dataSource());
        form.show();
        waitPainted(&form);
        std::vector<double> drops;
        for (int i = 1; i <= 5; ++i) {
            auto *list =
                form.components().find<QComboBox>(QStringLiteral("ComboBox") + QString::number(i));
            const auto start = Clock::now();
            list->showPopup();
            waitPainted(list->view()->viewport());
            drops.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            list->hidePopup();
            QCoreApplication::processEvents();
        }
        const auto start = Clock::now();
        editor.show();
        waitPainted(&editor);
        const double editorMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        editor.hide();
        std::printf("%10d %12.1f %12.1f %12.1f\n", n, median(drops),
                    *std::max_element(drops.begin(), drops.end()), editorMs);
    }
}

// The two programs measured in child processes: shown, painted and idle, then they quit. The
// moment they are idle goes to the parent on the standard output, as the monotonic clock's reading:
// the time the process then takes to end is no start-up.
void reportIdle()
{
    std::printf("%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                           Clock::now().time_since_epoch())
                                           .count()));
    std::fflush(stdout);
}

// Ends the program once the window has been painted for the first time and the events then
// waiting are handled.
class QuitWhenPainted : public QObject
{
public:
    explicit QuitWhenPainted(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Runs after this paint, and the children's, have reached the screen.
            QTimer::singleShot(0, qApp, [] {
                reportIdle();
                QCoreApplication::exit(0);
            });
        }
        return false;
    }
};

int childPastimo(int argc, char **argv, const char *folder)
{
    QDir::setCurrent(QString::fromLocal8Bit(folder));
    // As the program's entry does.
    const pastimo::StartupReadAhead readAhead;
    pastimo::Application app(argc, argv);
    if (const std::exception_ptr failure = pastimo::startUp(app))
        return 3;
    QuitWhenPainted quit(app.mainWindow());
    return app.run();
}

int childBare(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(785, 637);
    QuitWhenPainted quit(&window);
    window.show();
    return app.exec();
}

struct Run
{
    double ms;
    long maxRssKb;
};

Run runChild(const char *self, const std::vector<std::string> &args)
{
    int idlePipe[2];
    if (pipe(idlePipe) != 0)
        std::abort();
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(idlePipe[1], STDOUT_FILENO);
        close(idlePipe[0]);
        close(idlePipe[1]);
        std::vector<char *> argv{const_cast<char *>(self)};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    close(idlePipe[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = read(idlePipe[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(got));
    close(idlePipe[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto idle = Clock::time_point(std::chrono::microseconds(std::atoll(out.c_str())));
    const double ms = std::chrono::duration<double, std::milli>(idle - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "child %s failed: %d\n", args[0].c_str(), status);
    return {ms, usage.ru_maxrss};
}

void startup(const QDir &dir, const char *self)
{
    const int kRounds = qEnvironmentVariableIntValue("PASTIMO_BENCH_ROUNDS") > 0
                            ? qEnvironmentVariableIntValue("PASTIMO_BENCH_ROUNDS")
                            : 25;
    // Every program is started once per round, in turn, so that a machine slowing down or
    // speeding up in the meantime weighs on all of them alike.
    struct Program
    {
        QString label;
        std::vector<std::string> args;
        std::vector<double> ms;
        long rss = 0;
        long firstRss = 0; // the first start's
    };
    std::vector<Program> programs{{QStringLiteral("bare window"), {"child-bare"}, {}, 0, 0}};
    std::vector<std::pair<QString, QString>> tables;
    const QString shipped = QStringLiteral(PASTIMO_SHIPPED_DB);
    if (QFile::exists(shipped))
        tables.emplace_back(QStringLiteral("shipped"), shipped);
    for (int n : sizes())
        tables.emplace_back(QString::number(n), dir.filePath(QStringLiteral("keys%1.db").arg(n)));
    for (const auto &[label, db] : tables) {
        const QString folder = dir.filePath(QStringLiteral("run-") + label);
        QDir().mkpath(folder);
        QFile::remove(folder + QStringLiteral("/alimenti.db"));
        if (!QFile::exists(db))
            writeTable(db, label.toInt());
        QFile::copy(db, folder + QStringLiteral("/alimenti.db"));
        programs.push_back({label, {"child-pastimo", folder.toStdString()}, {}, 0, 0});
    }
    // PASTIMO_BENCH_EDIT=1: after the first round, one food added through the food table (the
    // save timed), then the start that follows timed on its own.
    const bool edit = qEnvironmentVariableIntValue("PASTIMO_BENCH_EDIT") > 0;
    std::vector<double> saveMs(programs.size()), editedMs(programs.size());
    std::vector<long> editedRss(programs.size());
    for (int round = 0; round < kRounds; ++round) {
        for (Program &p : programs) {
            const Run r = runChild(self, p.args);
            p.ms.push_back(r.ms);
            if (round == 0 && kRounds > 1)
                p.firstRss = r.maxRssKb;
            else
                p.rss = std::max(p.rss, r.maxRssKb);
        }
        for (std::size_t i = 1; edit && round == 0 && i < programs.size(); ++i) {
            pastimo::FoodTable table;
            const QString folder = QString::fromStdString(programs[i].args[1]);
            table.open(folder + QStringLiteral("/alimenti.db"));
            table.append();
            table.setFieldText(pastimo::FoodField::Alimento, QStringLiteral("Aggiunto dal banco"));
            const auto start = Clock::now();
            table.save();
            saveMs[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            table.close();
            const Run r = runChild(self, programs[i].args);
            editedMs[i] = r.ms;
            editedRss[i] = r.maxRssKb;
        }
    }

    std::printf("\nStart-up to the main window shown and idle (not counting the exit), median "
                "of %d runs each, taken in turn (QT_QPA_PLATFORM=%s, LANG=%s)\n",
                kRounds, qgetenv("QT_QPA_PLATFORM").constData(), qgetenv("LANG").constData());
    std::printf("%14s %10s %10s %12s %14s %10s %12s\n", "table", "ms", "ratio", "peak MB",
                "MB over bare", "first ms", "first MB");
    const double bareMs = median(programs[0].ms);
    const long bareRss = programs[0].rss;
    std::printf("%14s %10.1f %10.2f %12.1f %14s\n", "bare window", bareMs, 1.0, bareRss / 1024.0,
                "-");
    for (std::size_t i = 1; i < programs.size(); ++i) {
        const Program &p = programs[i];
        const double ms = median(p.ms);
        // The first start of a copied table also makes what it keeps in the file.
        std::printf("%14s %10.1f %10.2f %12.1f %14.1f %10.1f %12.1f\n", qPrintable(p.label), ms,
                    ms / bareMs, p.rss / 1024.0, (p.rss - bareRss) / 1024.0, p.ms.front(),
                    p.firstRss / 1024.0);
    }
    if (edit) {
        std::printf("\nOne food added through the food table after the first round: the save, "
                    "and the start that follows it\n");
        std::printf("%14s %10s %12s %12s\n", "table", "save ms", "next ms", "next MB");
        for (std::size_t i = 1; i < programs.size(); ++i)
            std::printf("%14s %10.1f %12.1f %12.1f\n", qPrintable(programs[i].label), saveMs[i],
                        editedMs[i], editedRss[i] / 1024.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's locale decides the collation of the food lists: an Italian one, as the
    // program's users have.
    qputenv("LANG", "it_IT.UTF-8");
    qunsetenv("LC_ALL");
    const std::string mode = argc > 1 ? argv[1] : "all";
    if (mode == "child-pastimo" && argc > 2)
        return childPastimo(1, argv, argv[2]);
    if (mode == "child-bare")
        return childBare(1, argv);

    // PASTIMO_BENCH_DIR keeps the generated tables from one run to the next.
    QTemporaryDir temporary;
    const QDir dir(qEnvironmentVariableIsEmpty("PASTIMO_BENCH_DIR")
                       ? temporary.path()
                       : qEnvironmentVariable("PASTIMO_BENCH_DIR"));
    if (mode == "all" || mode == "keystroke" || mode == "open") {
        int one = 1;
        pastimo::Application app(one, argv);
        if (mode != "open")
            keystrokes(dir);
        if (mode != "keystroke")
            opening(dir);
    }
    if (mode == "all" || mode == "startup")
        startup(dir, argv[0]);
    return 0;
}
