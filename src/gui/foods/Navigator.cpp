/*
 * Passes each record operation on to the food table reached through the data source, running it
 * inside fromCode; deletion alone asks for confirmation first.
 */
#include "gui/foods/Navigator.h"

#include "arith/Errors.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/DataSource.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Handlers.h"

namespace pastimo {

RecordNavigator::RecordNavigator(DataSource *source, QWidget *parent)
    : QWidget(parent)
    , source_(source)
{
}

FoodTable *RecordNavigator::table() const
{
    // source_ is a QPointer, so it turns null when the data source is destroyed; hence the test on
    // each call, before the table is used.
    if (!source_)
        throw DatabaseError("Missing DataSource");
    return source_->table();
}

// Each operation runs the change events it raises at once; their errors are the caller's.
void RecordNavigator::prior()
{
    fromCode([this] { table()->prior(); });
}

void RecordNavigator::next()
{
    fromCode([this] { table()->next(); });
}

void RecordNavigator::insert()
{
    fromCode([this] { table()->insert(); });
}

void RecordNavigator::remove()
{
    if (confirmDelete())
        fromCode([this] { table()->remove(); });
}

void RecordNavigator::post()
{
    fromCode([this] { table()->save(); });
}

void RecordNavigator::cancel()
{
    fromCode([this] { table()->cancel(); });
}

} // namespace pastimo
