/*
 * Imports a product export into the food database on a worker thread, behind a modal dialog that
 * shows progress and allows cancelling. runImport() picks the file, runs the dialog and has the
 * food table read again if records changed; addImportButton() puts that behind a tool bar button.
 * Worker and dialog share cancel_, read_ and permille_ while the import runs; the outcome and the
 * counts come back through a queued call to finish(), so widgets are touched on the dialog's
 * thread alone. start() must come before the dialog is executed, and its thread needs a running
 * event loop for the end to arrive.
 */
#include "gui/foods/ImportDialog.h"

#include "core/foods/FoodTable.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Handlers.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <sqlite3.h>

namespace pastimo {

namespace {

// How often the bar shows the products read.
constexpr int refreshMs = 100;

// Groups digits by the default locale: 1234567 reads 1.234.567 under an Italian one.
QString number(qint64 n)
{
    return QLocale().toString(n);
}

} // namespace

ImportDialog::ImportDialog(const QString &exportPath, const QString &dbPath, QWidget *parent)
    : QDialog(parent)
    , exportPath_(exportPath)
    , dbPath_(dbPath)
    , status_(new QLabel(this))
    , bar_(new QProgressBar(this))
    , result_(new QLabel(this))
    , button_(new QPushButton(QStringLiteral("Annulla"), this))
    , timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("importaAlimenti"));
    setWindowTitle(QStringLiteral("Importa alimenti"));
    setModal(true);
    status_->setObjectName(QStringLiteral("stato"));
    status_->setText(
        QStringLiteral("Importazione dei prodotti di %1…").arg(QFileInfo(exportPath).fileName()));
    status_->setWordWrap(true);
    bar_->setObjectName(QStringLiteral("avanzamento"));
    // The range is in thousandths, matching permille_: a value of 250 fills a quarter of the bar.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setFormat(QStringLiteral("Prodotti letti: 0"));
    bar_->setTextVisible(true);
    bar_->setAccessibleName(QStringLiteral("Avanzamento dell'importazione"));
    bar_->setMinimumWidth(420);
    result_->setObjectName(QStringLiteral("riepilogo"));
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_->hide();
    button_->setObjectName(QStringLiteral("annulla"));
    button_->setToolTip(QStringLiteral("Ferma l'importazione: il database degli alimenti resta "
                                       "com'era."));
    button_->setAccessibleName(QStringLiteral("Annulla l'importazione"));
    // Keeps Enter from cancelling a running import as the dialog's default action; finish() makes
    // the button the default once it only closes.
    button_->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addWidget(result_);
    layout->addLayout(buttons);

    // One button with two roles, chosen at click time by outcome_: it cancels while the import
    // runs and closes the dialog afterwards.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (outcome_ == Outcome::Running)
            reject();
        else
            accept();
    });
    timer_->setInterval(refreshMs);
    connect(timer_, &QTimer::timeout, this, &ImportDialog::showProgress);
}

ImportDialog::~ImportDialog()
{
    // The worker uses this object's paths, flag and counters through its captured this, so it has
    // to end before the members are destroyed. Setting cancel_ first shortens the wait.
    if (worker_) {
        cancel_ = true;
        worker_->wait();
        delete worker_;
    }
}

void ImportDialog::start()
{
    // worker_ stays set until the destructor, so a dialog runs one import at most and a second
    // call does nothing, even after the end.
    if (worker_)
        return;
    worker_ = QThread::create([this] {
        off::Options options;
        options.cancel = &cancel_;
        // Called during the import, so it only stores two numbers for the timer to pick up.
        // Relaxed order is enough because they are for display and no other data depends on them.
        options.progress = [this](qint64 read, int permille) {
            read_.store(read, std::memory_order_relaxed);
            permille_.store(permille, std::memory_order_relaxed);
        };
        Outcome outcome = Outcome::Imported;
        QString error;
        off::Counts counts;
        try {
            counts = off::importProducts(exportPath_, dbPath_, options);
        } catch (const off::ImportCancelled &) {
            // A cancel is an outcome of its own and carries no error text.
            outcome = Outcome::Cancelled;
        } catch (const std::bad_alloc &) {
            // std::bad_alloc derives from std::exception, so this handler must stay ahead of the
            // general one to give its own message. The text continues a sentence in finish(),
            // hence the small initial and no full stop.
            outcome = Outcome::Refused;
            error = QStringLiteral("la memoria non basta per l'importazione");
        } catch (const std::exception &e) {
            outcome = Outcome::Refused;
            error = QString::fromUtf8(messageOf(e));
        }
        // The lambda holds copies of the results, as the worker's locals are gone when it runs.
        // counts_ is set before finish(), which builds the summary from it.
        QMetaObject::invokeMethod(
            this,
            [this, outcome, error, counts] {
                counts_ = counts;
                finish(outcome, error);
            },
            Qt::QueuedConnection);
    });
    worker_->start();
    timer_->start();
}

void ImportDialog::showProgress()
{
    shownRead_ = read_.load(std::memory_order_relaxed);
    bar_->setValue(permille_.load(std::memory_order_relaxed));
    bar_->setFormat(QStringLiteral("Prodotti letti: %1").arg(number(shownRead_)));
}

// Runs once the worker has posted its result, and turns the progress view into the result view.
// The signal goes out last, so whoever receives it finds the outcome and the texts already set.
void ImportDialog::finish(Outcome outcome, const QString &error)
{
    timer_->stop();
    // Posting the result was the worker's last step, so this wait is short.
    worker_->wait();
    outcome_ = outcome;
    if (outcome == Outcome::Imported) {
        // The last timer tick may have missed the final values, so the bar is brought to the total
        // read and to 1000 by hand.
        read_ = counts_.read;
        permille_ = 1000;
        showProgress();
        status_->setText(QStringLiteral("Importazione finita."));
        result_->setText(off::summaryText(counts_, QLocale()));
    } else if (outcome == Outcome::Cancelled) {
        status_->setText(QStringLiteral("Importazione annullata: il database degli alimenti non è "
                                        "stato modificato."));
    } else {
        status_->setText(QStringLiteral("L'importazione non è stata fatta: %1.\nIl database degli "
                                        "alimenti non è stato modificato.")
                             .arg(error));
    }
    result_->setVisible(outcome == Outcome::Imported);
    bar_->setVisible(outcome == Outcome::Imported);
    button_->setText(QStringLiteral("Chiudi"));
    button_->setToolTip(QString());
    button_->setAccessibleName(QStringLiteral("Chiudi"));
    button_->setDefault(true);
    button_->setFocus();
    adjustSize();
    emit finishedImport();
}

// The summary has its own label; for a cancelled or refused import the explanation is in the
// status line instead.
QString ImportDialog::resultText() const
{
    return outcome_ == Outcome::Imported ? result_->text() : status_->text();
}

void ImportDialog::reject()
{
    // While it runs, closing the window is a cancel: it closes once the import has stopped.
    if (outcome_ == Outcome::Running && worker_) {
        // This is only a request: an import that completes before noticing the flag still ends as
        // Imported. Returning without QDialog::reject() keeps the window up for finish() to show
        // the outcome.
        cancel_ = true;
        button_->setEnabled(false);
        status_->setText(QStringLiteral("Annullamento in corso…"));
        // The button was disabled against repeated clicks; the end of the import enables it again,
        // now as the closing button.
        connect(
            this, &ImportDialog::finishedImport, this, [this] { button_->setEnabled(true); },
            Qt::SingleShotConnection);
        return;
    }
    QDialog::reject();
}

// Refuses to start during an edit, since a successful import makes the table be read again. A
// given choose function replaces the file dialog; an empty path from either means nothing was
// chosen and ends the call.
void runImport(QWidget *parent, FoodTable *table, const std::function<QString()> &choose)
{
    if (table->isEditing()) {
        showMessage(QStringLiteral("Prima di importare, salvare o annullare l'alimento che si sta "
                                   "modificando."));
        return;
    }
    const QString path =
        choose
            ? choose()
            : QFileDialog::getOpenFileName(
                  parent, QStringLiteral("Importa alimenti da un'esportazione di Open Food Facts"),
                  QDir::homePath(),
                  QStringLiteral("Esportazioni di Open Food Facts (*.csv *.tsv *.gz);;Tutti i "
                                 "file (*)"));
    if (path.isEmpty())
        return;
    // SQLite gives the file name as UTF-8, or null when it has none to give; null becomes an empty
    // path.
    const char *file = sqlite3_db_filename(table->store().connection().handle(), "main");
    const QString dbPath = QString::fromUtf8(file ? file : "");
    ImportDialog dialog(path, dbPath, parent);
    dialog.start();
    Dialogs::current().execDialog(dialog);
    if (dialog.outcome() == ImportDialog::Outcome::Running) {
        // Closed from outside while running: stop it, and wait.
        dialog.reject();
        // finish() arrives as a queued call on this thread, so a plain blocking wait would never
        // see it. Testing the outcome again before exec() avoids waiting for a signal that has
        // already been sent.
        QEventLoop wait;
        QObject::connect(&dialog, &ImportDialog::finishedImport, &wait, &QEventLoop::quit);
        if (dialog.outcome() == ImportDialog::Outcome::Running)
            wait.exec();
    }
    // An import with 0 added and 0 updated leaves the table as it is; 0 added and 3 updated has it
    // read again.
    if (dialog.outcome() == ImportDialog::Outcome::Imported &&
        (dialog.counts().added > 0 || dialog.counts().updated > 0)) {
        // The main window reads the table again and refreshes its food lists, keeping what its
        // rows show; the editor, the grid and the search follow the table's reset. Without a
        // main window (the editor on its own), the table alone is read again.
        QWidget *main = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("Form1"))
                main = window;
        }
        // invokeMethod returns false when the window has no such invokable method, and then the
        // table is reloaded here. The direct call finishes before runImport() returns.
        if (!main || !QMetaObject::invokeMethod(main, "reloadFoods", Qt::DirectConnection))
            table->reload();
    }
}

// The tool bar owns the button. The click handler keeps the bare table pointer, so the table must
// outlive the button; previous may be null, which leaves the tab order alone.
QPushButton *addImportButton(QWidget *toolBar, FoodTable *table, QWidget *previous)
{
    auto *button = new QPushButton(QStringLiteral("Importa alimenti…"), toolBar);
    button->setObjectName(QStringLiteral("importaAlimenti"));
    button->setGeometry(320, 8, 130, 25);
    button->setAutoDefault(false);
    button->setToolTip(QStringLiteral("Porta nel database i prodotti confezionati di "
                                      "un'esportazione di Open Food Facts (file .csv, .tsv o "
                                      ".gz), con codice a barre, zuccheri, fibre, grassi saturi e "
                                      "sale."));
    button->setAccessibleName(QStringLiteral("Importa alimenti"));
    if (previous)
        QWidget::setTabOrder(previous, button);
    QObject::connect(button, &QPushButton::clicked, toolBar, [button, table] {
        // window() is asked at click time, so the dialog's parent is the window that holds the
        // button then.
        invokeHandler([button, table] { runImport(button->window(), table); });
    });
    return button;
}

} // namespace pastimo
