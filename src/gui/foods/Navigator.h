// The record navigator bound to the data source: its buttons as operations on the cursor.
#pragma once

#include <QPointer>
#include <QWidget>

namespace pastimo {

class DataSource;
class FoodTable;

// Never shown to the user: windows request its actions from their own buttons. Errors of the
// table go to the caller.
class RecordNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit RecordNavigator(DataSource *source, QWidget *parent = nullptr);

    DataSource *dataSource() const { return source_; }

    void prior();  // nbPrior
    void next();   // nbNext
    void insert(); // nbInsert
    // nbDelete: the delete question first; deletes unless the answer is Cancel.
    void remove();
    void post();   // nbPost
    void cancel(); // nbCancel

private:
    FoodTable *table() const;

    QPointer<DataSource> source_;
};

} // namespace pastimo
