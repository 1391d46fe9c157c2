// Figures for the food search: making it (the first opening of a search box), each keystroke,
// one food added, renamed or deleted (the search follows the table food by food), and the
// memory it takes, over 100 000 and 1 000 000 food names made of the shipped table's
// words.
//   search_bench
#include "core/foods/FoodSearch.h"
#include "gui/foods/SearchBox.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Resident memory of the process, in MB.
double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096 / (1024 * 1024);
}

// The words of the shipped table's names.
QStringList shippedWords()
{
    QFile file(QStringLiteral(PASTIMO_FOOD_CSV));
    file.open(QIODevice::ReadOnly);
    QSet<QString> words;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString name = lines[i].section(u',', 0, 0).remove(u'"');
        for (const QString &word :
             name.split(QRegularExpression(QStringLiteral("[\\s,()]+")), Qt::SkipEmptyParts))
            words.insert(word);
    }
    QStringList list = words.values();
    list.sort();
    return list;
}

// n names of two to four of those words, numbered to keep them apart, in a sorted order.
QStringList makeNames(const QStringList &words, int n)
{
    QRandomGenerator random(42);
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int count = 2 + random.bounded(3);
        QStringList parts;
        for (int k = 0; k < count; ++k)
            parts << words.at(random.bounded(words.size()));
        parts << QString::number(i);
        QString name = parts.join(u' ');
        name[0] = name[0].toUpper();
        names << name;
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

using pastimo::FoodSearch;
using pastimo::SearchBox;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList words = shippedWords();
    // What a user types, key by key: growing prefixes of one and two words.
    const QStringList typed{QStringLiteral("pasta salmone"), QStringLiteral("caffe"),
                            QStringLiteral("olio d'oliva"),  QStringLiteral("formaggio"),
                            QStringLiteral("mela cotta"),    QStringLiteral("zucchine")};
    // "make": the search made over the names, which the program does on a thread of its own
    // when a food list first has the focus; "open": the box shown once the search is made.
    std::printf("%10s %9s %9s %11s %11s %11s %10s %11s %9s\n", "foods", "make ms", "open ms",
                "key med ms", "key p90 ms", "key max ms", "change ms", "added: med", "MB added");
    for (const int n : {100000, 1000000}) {
        const QStringList names = makeNames(words, n);
        const double before = residentMb();
        QWidget anchor;
        anchor.resize(313, 21);
        anchor.show();
        const auto start = Clock::now();
        auto search = std::make_shared<FoodSearch>(names);
        const double made = ms(Clock::now() - start);
        auto *box = new SearchBox(search, names, {}, &anchor);
        box->popUnder(&anchor);
        const double open = ms(Clock::now() - start);
        // A second opening, the widgets' first use behind.
        box->close();
        const auto again = Clock::now();
        box = new SearchBox(search, names, {}, &anchor);
        box->popUnder(&anchor);
        const double reopen = ms(Clock::now() - again);
        const double added = residentMb() - before;
        auto typing = [&](int rounds) {
            std::vector<double> times;
            for (int round = 0; round < rounds; ++round) {
                for (const QString &text : typed) {
                    for (qsizetype length = 1; length <= text.size(); ++length) {
                        const QString query = text.left(length);
                        const auto t = Clock::now();
                        const FoodSearch::Result result = search->find(query, SearchBox::kShown);
                        times.push_back(ms(Clock::now() - t));
                        if (result.total < 0)
                            std::puts("impossible");
                    }
                }
            }
            return times;
        };
        const std::vector<double> keys = typing(5);
        // A food added in the middle, renamed, and deleted: the slowest of the three. The
        // keystrokes are measured again once the food is added.
        double change = 0;
        std::vector<double> keysAfter;
        for (int round = 0; round < 3; ++round) {
            const auto t = Clock::now();
            if (round == 0)
                search->insert(n / 2, QStringLiteral("Pomodorini gialli"));
            else if (round == 1)
                search->rename(n / 2, QStringLiteral("Pomodorini rossi"));
            else
                search->remove(n / 2);
            change = std::max(change, ms(Clock::now() - t));
            if (round == 0)
                keysAfter = typing(2);
        }
        std::vector<double> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%10d %9.1f %4.1f/%4.1f %11.3f %11.3f %11.3f %10.2f %11.3f %9.1f\n", n, made,
                    open - made, reopen, median(keys), sorted[sorted.size() * 9 / 10],
                    sorted.back(), change, median(keysAfter), added);
        box->close();
    }
    return 0;
}
