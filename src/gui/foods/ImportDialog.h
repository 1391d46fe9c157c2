// "Importa alimenti…" in the food editor: an export of packaged products imported on a worker
// thread, with the products read, a cancel that leaves the food file as it was, and the summary.
#pragma once

#include "core/import/OpenFoodFacts.h"

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace pastimo {

class FoodTable;

class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Outcome { Running, Imported, Refused, Cancelled };

    ImportDialog(const QString &exportPath, const QString &dbPath, QWidget *parent = nullptr);
    // Stops an import still running and waits for its thread: the file is left as it was.
    ~ImportDialog() override;

    // Starts the import on a thread of its own.
    void start();
    Outcome outcome() const { return outcome_; }
    const off::Counts &counts() const { return counts_; }
    // The summary or the reason of the refusal, as shown.
    QString resultText() const;
    // Products read so far, as the bar shows them.
    qint64 shownRead() const { return shownRead_; }

    // While the import runs: cancels it, and the window stays until it has stopped.
    void reject() override;

signals:
    void finishedImport();

private:
    void showProgress();
    void finish(Outcome outcome, const QString &error);

    QString exportPath_;
    QString dbPath_;
    QLabel *status_;
    QProgressBar *bar_;
    QLabel *result_;
    QPushButton *button_;
    QTimer *timer_;
    QThread *worker_ = nullptr;
    std::atomic_bool cancel_ = false;
    std::atomic<qint64> read_ = 0;
    std::atomic<int> permille_ = 0;
    qint64 shownRead_ = 0;
    Outcome outcome_ = Outcome::Running;
    off::Counts counts_;
};

// Chooses an export (choose gives the path, empty to give up; the file dialog when not given),
// imports it in the dialog above, then reads the food table again so that the editor, the
// search and the lists show the new foods. Refused while a record is being edited.
void runImport(QWidget *parent, FoodTable *table, const std::function<QString()> &choose = {});

// The "Importa alimenti…" button in the food editor's tool bar, after previous in the Tab chain.
QPushButton *addImportButton(QWidget *toolBar, FoodTable *table, QWidget *previous);

} // namespace pastimo
