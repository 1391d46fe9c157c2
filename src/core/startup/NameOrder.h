// The order of the sorted lists: the user's language, letter case aside.
#pragma once

#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pastimo {

// Puts names in the order of the user's language, letter case aside; names that compare equal
// keep the order they were given in. Names may be given while they are still being read: they
// are put in order batch by batch as they come, on a helper thread once there are many, and
// the batches are merged at the end.
class NameOrder
{
public:
    NameOrder();
    ~NameOrder();
    NameOrder(const NameOrder &) = delete;
    NameOrder &operator=(const NameOrder &) = delete;

    // Gives the next name; from one thread, the one that asks for sorted().
    void add(const QString &name);
    // Every name given, in order. Once, after the last add().
    QStringList sorted();
    // The same order as the positions of the names, counted from 0 in the order given; the
    // names stay given (for sorted(), not to be called after this).
    std::vector<int> sortedPositions();
    // The key that puts a name in this order: keys compare as bytes (std::string's compare), and
    // equal keys are names that compare equal. For placing a few names among names in order.
    std::string key(const QString &name) const;

    // The names in order.
    static QStringList sort(const QStringList &names);

private:
    struct Batch;
    class Keys;

    void submit();
    void helperLoop();
    // Takes the next batch waiting to be put in order; none when none waits (or, waiting for
    // one, once sorted() asked for the end).
    Batch *takeWaiting(bool wait);

    std::unique_ptr<Keys> keys_;
    std::vector<std::unique_ptr<Batch>> batches_;
    std::unique_ptr<Batch> filling_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Batch *> waiting_;
    bool finished_ = false;
    std::thread helper_;
};

} // namespace pastimo
