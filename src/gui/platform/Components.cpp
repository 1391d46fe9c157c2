/*
 * Keeps tags in the dynamic Qt property "tag" and finds components by a linear scan, the first
 * match winning.
 */
#include "gui/platform/Components.h"

namespace pastimo {

int tagOf(const QObject *object)
{
    // An object never tagged has no such property and also reads as 0.
    return object ? object->property("tag").toInt() : 0;
}

void setTag(QObject *object, int tag)
{
    object->setProperty("tag", tag);
}

QObject *ComponentList::find(QStringView name) const
{
    for (QObject *object : items_)
        if (object->objectName() == name)
            return object;
    return nullptr;
}

} // namespace pastimo
