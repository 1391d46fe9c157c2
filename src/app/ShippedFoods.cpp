/*
 * Compares the shipped table's checksum with the one in the user's record and, when they differ,
 * inserts the foods whose names were not offered before. The record is read first and written
 * last, so a run that throws in between leaves the old record and the next run goes through the
 * same work again. Names are compared exactly, case included. Failures from files and from the
 * store leave here as Error, with a message that says which file, table or food was involved.
 */
#include "ShippedFoods.h"

#include "arith/Errors.h"
#include "core/foods/Store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace pastimo {

namespace {

const QByteArray checksumTag = "sha256 ";

[[noreturn]] void fail(const QString &message)
{
    throw Error(message.toStdString());
}

// Keeps a name on one line of the record, which is split at line feeds. The backslash is doubled
// so that unescaped() can tell a real line feed from a name that contains a backslash followed by
// n.
QString escaped(const QString &name)
{
    QString text;
    text.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'\\')
            text += QStringLiteral("\\\\");
        else if (c == u'\n')
            text += QStringLiteral("\\n");
        else if (c == u'\r')
            text += QStringLiteral("\\r");
        else
            text += c;
    }
    return text;
}

// The inverse of escaped(). A backslash at the end, or one before any other character, cannot come
// from escaped() and makes the whole record unreadable.
std::optional<QString> unescaped(const QString &text)
{
    QString name;
    name.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            name += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        if (text[i] == u'\\')
            name += u'\\';
        else if (text[i] == u'n')
            name += u'\n';
        else if (text[i] == u'r')
            name += u'\r';
        else
            return std::nullopt;
    }
    return name;
}

// The store is needed just for the reading; the foods are returned by value and outlive it.
std::vector<StoredFood> readTable(const QString &path, const QString &which)
{
    try {
        Store store;
        return store.open(path);
    } catch (const std::exception &e) {
        fail(QStringLiteral("%1 non si legge (%2)").arg(which, QString::fromUtf8(messageOf(e))));
    }
}

} // namespace

std::optional<ShippedRecord> ShippedRecord::read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("il file %1 non si legge (%2)").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QList<QByteArray> lines = bytes.split('\n');
    // A complete record ends with a line feed, so the split leaves an empty last piece: a checksum
    // line alone gives two pieces. A last piece with text in it means the file was cut short.
    if (lines.size() < 2 || !lines.back().isEmpty() || !lines.front().startsWith(checksumTag))
        return std::nullopt;
    lines.removeLast();
    ShippedRecord record;
    record.checksum = lines.front().mid(checksumTag.size());
    // SHA-256 has 32 bytes, so 64 hex digits. The length is checked, the digits are not.
    if (record.checksum.size() != 64)
        return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<QString> name = unescaped(QString::fromUtf8(lines[i]));
        // write() is given no empty names by the merge, so a blank line marks a damaged record.
        if (!name || name->isEmpty())
            return std::nullopt;
        record.offered << *name;
    }
    return record;
}

void ShippedRecord::write(const QString &path) const
{
    QByteArray text = checksumTag + checksum + '\n';
    for (const QString &name : offered)
        text += escaped(name).toUtf8() + '\n';
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure at one
    // of these steps leaves the former record as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        fail(QStringLiteral("il file %1 non si può scrivere (%2)").arg(path, file.errorString()));
}

QByteArray fileChecksum(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        fail(QStringLiteral("il file %1 non si legge (%2)").arg(path, file.errorString()));
    return hash.result().toHex();
}

MergeOutcome mergeShippedFoods(const QString &shippedTable, const QString &userTable,
                               const QString &recordPath)
{
    MergeOutcome outcome;
    const QByteArray checksum = fileChecksum(shippedTable);
    // A damaged record gives nothing, just as a missing one does, and takes the first-record path
    // below.
    const std::optional<ShippedRecord> known = ShippedRecord::read(recordPath);
    if (known && known->checksum == checksum) {
        outcome.upToDate = true;
        return outcome;
    }

    const std::vector<StoredFood> shipped =
        readTable(shippedTable, QStringLiteral("la tabella degli alimenti fornita"));
    ShippedRecord record;
    record.checksum = checksum;
    if (!known) {
        for (const StoredFood &food : shipped) {
            if (food.values.name && !food.values.name->isEmpty())
                record.offered << *food.values.name;
        }
        record.write(recordPath);
        outcome.firstRecord = true;
        return outcome;
    }

    // Starts from the old names, so a food dropped from one shipped table and back in a later one
    // still counts as offered.
    record.offered = known->offered;
    QSet<QString> offered(known->offered.cbegin(), known->offered.cend());
    std::vector<const FoodValues *> fresh;
    for (const StoredFood &food : shipped) {
        const std::optional<QString> &name = food.values.name;
        // Inserting the name at once also drops a second shipped food of the same name: the first
        // one wins.
        if (name && !name->isEmpty() && !offered.contains(*name)) {
            offered.insert(*name);
            record.offered << *name;
            // Points into shipped, which must stay alive and unchanged until the inserts are done.
            fresh.push_back(&food.values);
        }
    }
    if (!fresh.empty()) {
        const QString which = QStringLiteral("la tua tabella degli alimenti (%1)").arg(userTable);
        // The user's table is opened just when there is something to add, and this store stays
        // open for the inserts.
        Store store;
        QSet<QString> present;
        try {
            for (const StoredFood &food : store.open(userTable)) {
                if (food.values.name)
                    present.insert(*food.values.name);
            }
        } catch (const std::exception &e) {
            fail(
                QStringLiteral("%1 non si legge (%2)").arg(which, QString::fromUtf8(messageOf(e))));
        }
        for (const FoodValues *values : fresh) {
            // The user already has a food of this name. It is not counted as added, but its name
            // is already in the new record. After a failed run, this is also what skips the foods
            // inserted before the failure.
            if (present.contains(*values->name))
                continue;
            try {
                store.insert(*values);
            } catch (const std::exception &e) {
                fail(QStringLiteral("l'alimento \"%1\" non si può aggiungere a %2 (%3)")
                         .arg(*values->name, which, QString::fromUtf8(messageOf(e))));
            }
            ++outcome.added;
        }
    }
    // Written even when nothing was fresh, so that the new checksum ends the next run at the first
    // comparison.
    record.write(recordPath);
    return outcome;
}

} // namespace pastimo
