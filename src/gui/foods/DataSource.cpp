/*
 * Stands between bound controls and a food table it does not own, passing on their edit requests
 * and link registrations.
 */
#include "gui/foods/DataSource.h"

#include "core/foods/FoodTable.h"
#include "gui/platform/Handlers.h"

namespace pastimo {

DataSource::DataSource(FoodTable *table, QObject *parent)
    : QObject(parent)
    , table_(table)
{
    setObjectName(QStringLiteral("DataSource1"));
}

bool DataSource::requestEdit()
{
    // With autoEdit_ off a browsing table is left browsing, while one already being edited still
    // takes values.
    if (autoEdit_ && table_->state() == FoodTable::State::Browsing)
        table_->edit();
    return table_->isEditing();
}

bool DataSource::requestEditForUser()
{
    bool editing = false;
    invokeHandler([&] { editing = fromCode([&] { return requestEdit(); }); });
    return editing;
}

void DataSource::addLink(FieldLink *link)
{
    table_->addLink(link);
}

void DataSource::removeLink(FieldLink *link)
{
    table_->removeLink(link);
}

} // namespace pastimo
