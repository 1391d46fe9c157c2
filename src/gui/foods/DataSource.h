// The data source "DataSource1": links bound controls to the food table and starts their edits.
#pragma once

#include <QObject>

namespace pastimo {

class FieldLink;
class FoodTable;

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(FoodTable *table, QObject *parent = nullptr);

    FoodTable *table() const { return table_; }

    // Automatic editing, on by default.
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }

    // A bound control's user begins to change its content. With automatic editing on, a
    // browsing table enters editing (inserting when it is empty). Answers whether the table
    // now takes values, that is whether the control may take the change.
    bool requestEdit();
    // The same on behalf of the user's key or click in a bound control: an error on the way
    // (an after-edit handler's, say) is shown as an event handler's would be, and the answer is
    // then false.
    bool requestEditForUser();

    // Bound controls register here; the table asks them to write before every save.
    void addLink(FieldLink *link);
    void removeLink(FieldLink *link);

private:
    FoodTable *table_;
    bool autoEdit_ = true;
};

} // namespace pastimo
