/*
 * Stands between field links and one FoodTable: links are passed on, and an edit request starts an
 * edit only from Browsing with autoEdit_ on.
 */
#include "DataSource.h"

#include "FoodTable.h"

namespace pastimo {

DataSource::DataSource(FoodTable *table, QObject *parent)
    : QObject(parent)
    , table_(table)
{
    setObjectName(QStringLiteral("DataSource1"));
}

bool DataSource::requestEdit()
{
    if (autoEdit_ && table_->state() == FoodTable::State::Browsing)
        table_->edit();
    // Asked after edit(), so the answer is the table's own state, whether or not this call started
    // the edit.
    return table_->isEditing();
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
