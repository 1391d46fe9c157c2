// A window's components in creation order, with their names and tags.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace pastimo {

int tagOf(const QObject *object);
void setTag(QObject *object, int tag);

class ComponentList
{
public:
    void add(QObject *object) { items_.push_back(object); }
    const std::vector<QObject *> &items() const { return items_; }
    // Whole, case-sensitive comparison of object names.
    QObject *find(QStringView name) const;
    template<class T>
    T *find(QStringView name) const
    {
        return qobject_cast<T *>(find(name));
    }

    // Makes a control with its name and tag and puts it at the end of the list; further
    // arguments go to the control's constructor after the parent.
    template<class T, class Parent, class... Args>
    T *make(Parent *parent, const char *name, int tag = 0, Args &&...args)
    {
        T *object = new T(parent, std::forward<Args>(args)...);
        object->setObjectName(QString::fromLatin1(name));
        setTag(object, tag);
        add(object);
        return object;
    }

private:
    std::vector<QObject *> items_;
};

} // namespace pastimo
