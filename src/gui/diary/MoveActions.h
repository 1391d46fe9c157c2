// "Esporta tutto…" and "Importa tutto…" in the diary window: everything the user keeps, carried
// to another computer in one file, and the question of what wins where both sides differ.
#pragma once

#include "core/backup/Everything.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace pastimo {

class DiarySession;
class DiaryWindow;
class FoodTable;

// The question before an import: what the file brings, and for each day and food that differs
// on the two sides, which one wins; "Tutti dal file" and "Tutti i miei" set every choice at
// once. Every choice starts on this side's: nothing is replaced unless the user says so.
class MergeDialog : public QDialog
{
    Q_OBJECT
public:
    MergeDialog(const QString &file, const everything::ImportPlan &plan, QWidget *parent = nullptr);

    everything::Decisions decisions() const;
    // Every choice of both lists to one side.
    void chooseAll(everything::Side side);

    QTableWidget *days() const { return days_; }
    QTableWidget *foods() const { return foods_; }
    QPushButton *allFromFile() const { return allFromFile_; }
    QPushButton *allMine() const { return allMine_; }
    // The choice of a row of a list.
    static QComboBox *choiceAt(QTableWidget *table, int row);

private:
    everything::ImportPlan plan_;
    QTableWidget *days_ = nullptr;
    QTableWidget *foods_ = nullptr;
    QPushButton *allFromFile_ = nullptr;
    QPushButton *allMine_ = nullptr;
};

// The two buttons, under the diary window's day actions.
class MoveActions : public QWidget
{
    Q_OBJECT
public:
    MoveActions(DiarySession &diary, DiaryWindow *window);

    // The actions of the buttons, for the keyboard and the tests alike.
    void exportAll();
    void importAll();

    QPushButton *exportButton() const { return export_; }
    QPushButton *importButton() const { return import_; }

    // Asks for the file to import; the real file dialog unless a test sets another.
    std::function<QString()> chooseFile;
    // Where the shipped food table is: beside the program in a build, under the installed
    // data folder once installed; empty when it is in neither (every food is then exported).
    static QString shippedTable();

private:
    FoodTable *foodTable() const;

    DiarySession &diary_;
    DiaryWindow *window_;
    QPushButton *export_ = nullptr;
    QPushButton *import_ = nullptr;
};

} // namespace pastimo
