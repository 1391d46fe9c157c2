/*
 * Makes and restores safety copies of the foods and diary files from the diary window.
 * BackupSession holds the shared state: it finishes an interrupted restore at the start, runs a
 * manual copy in a thread and makes an automatic one at the end if something changed.
 * BackupActions holds the two buttons and the notice line and finds the session through
 * BackupSession::current(). Its restore waits for a running copy, lets the user choose in
 * RestoreDialog, asks for confirmation, and then replaces the files and refreshes the window.
 */
#include "gui/diary/BackupActions.h"

#include "core/db/Sqlite.h"
#include "core/diary/DiaryFile.h"
#include "gui/diary/ActionButtons.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/platform/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace pastimo {

namespace {

// Not owned: whoever creates the session registers it with setCurrent, and its destructor clears
// the pointer.
BackupSession *g_session = nullptr;

QString when(const QDateTime &made)
{
    return made.isValid() ? made.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                          : QStringLiteral("data sconosciuta");
}

QString kindText(const BackupEntry &entry)
{
    if (!entry.ours)
        return QStringLiteral("non del programma");
    if (!entry.usable)
        return QString(); // its description, which would say it, cannot be trusted
    switch (entry.kind) {
    case BackupKind::Automatic:
        return QStringLiteral("automatica");
    case BackupKind::Manual:
        return QStringLiteral("a mano");
    case BackupKind::BeforeRestore:
        return QStringLiteral("prima di un ripristino");
    }
    return {};
}

// A negative number means that the amount is not known: holds(-1, 812) gives "giornate: ?,
// alimenti: 812".
QString count(std::int64_t value)
{
    return value < 0 ? QStringLiteral("?") : QString::number(value);
}

QString holds(std::int64_t days, std::int64_t foods)
{
    return QStringLiteral("giornate: %1, alimenti: %2").arg(count(days), count(foods));
}

} // namespace

// The order matters: recover() may change the files, settle() comes after it so that those changes
// do not count as the user's, and a failure is collected last for the notice.
BackupSession::BackupSession(const QString &dataFolder, Hooks hooks)
    : backups_(dataFolder)
    , presence_(dataFolder)
    , changes_(dataFolder)
    , hooks_(std::move(hooks))
{
    backups_.recover();
    // A restore finished by the recovery changed the files before the session began.
    changes_.settle();
    startNotice_ = backups_.takeFailure();
}

// The copying thread works on backups_, so it must have ended before the members are destroyed.
// The global pointer is cleared only if it still points here, in case another session has taken
// over.
BackupSession::~BackupSession()
{
    waitForCopy();
    if (g_session == this)
        g_session = nullptr;
}

BackupSession *BackupSession::current()
{
    return g_session;
}

void BackupSession::setCurrent(BackupSession *session)
{
    g_session = session;
}

// Gives the text once and leaves it empty, so a second window does not repeat it.
QString BackupSession::takeStartNotice()
{
    return std::exchange(startNotice_, QString());
}

// The copy made on closing. It is skipped when nothing changed in the session or when none is due
// at this time. A failure does not leave this method: it is printed and passed to noteFailure, as
// the windows are already hidden.
void BackupSession::finish(const QDateTime &now)
{
    waitForCopy();
    if (!changes_.changed())
        return;
    // The windows go first: the copy never holds them on screen.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    // Lets the hiding reach the screen before the copy blocks this thread.
    QCoreApplication::processEvents();
    try {
        if (!backups_.automaticDue(now))
            return;
        backups_.make(BackupKind::Automatic, now);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Orvi Pastimo: %s\n", e.what());
        backups_.noteFailure(QString::fromUtf8(e.what()));
    }
}

// Stays true until the handler of finished has run, which is a little later than the end of the
// thread itself.
bool BackupSession::busy() const
{
    return thread_ != nullptr;
}

// Blocks until the copy has ended, then delivers the queued calls at once, so the done callback of
// copyNow can run inside this method. Restore and finish rely on this to start with no copy under
// way.
void BackupSession::waitForCopy()
{
    if (!thread_)
        return;
    thread_->wait();
    // Its result is delivered when the loop next runs; the thread object goes with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Starts a manual copy in a thread; a call while one is running does nothing, and its done is not
// called. Otherwise done runs in the receiver's thread, with the entry on success or with null and
// the error text. The entry pointer is valid only during that call.
void BackupSession::copyNow(QObject *receiver,
                            std::function<void(const BackupEntry *, const QString &)> done)
{
    if (thread_)
        return;
    // Shared by the thread, which fills them, and the handler, which reads them after the thread
    // has finished; so they need no lock and outlive this method.
    auto made = std::make_shared<std::optional<BackupEntry>>();
    auto error = std::make_shared<QString>();
    // An exception that left the thread's function would end the program, so its text is carried
    // over instead.
    thread_ = QThread::create([this, made, error] {
        try {
            *made = backups_.make(BackupKind::Manual);
        } catch (const std::exception &e) {
            *error = QString::fromUtf8(e.what());
        }
    });
    QThread *thread = thread_;
    QObject::connect(thread, &QThread::finished, receiver, [this, thread, made, error, done] {
        if (thread_ == thread)
            thread_ = nullptr;
        thread->deleteLater();
        done(*made ? &**made : nullptr, *error);
    });
    thread->start();
}

// Shows one row for each entry, in the order given. Unusable ones are listed with their problem
// but cannot be selected, and the restore button is enabled only while a usable one is chosen.
RestoreDialog::RestoreDialog(std::vector<BackupEntry> entries, QWidget *parent)
    : QDialog(parent)
    , entries_(std::move(entries))
{
    setObjectName(QStringLiteral("ripristino"));
    setWindowTitle(QStringLiteral("Ripristina una copia di sicurezza"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Scegli la copia da rimettere al posto dei file "
                                           "attuali (alimenti e diario). Prima del ripristino "
                                           "il programma fa una copia dei file attuali, così il "
                                           "ripristino si può annullare."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("copie"));
    list_->setAccessibleName(QStringLiteral("Copie di sicurezza con data e contenuto"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("Data"), QStringLiteral("Tipo"),
                            QStringLiteral("Giornate"), QStringLiteral("Alimenti"),
                            QStringLiteral("Stato")});
    hint->setBuddy(list_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const BackupEntry &e = entries_[i];
        auto *item = new QTreeWidgetItem(list_);
        // A file that is not the program's own has no date to rely on, so its name stands in the
        // date column.
        item->setText(0, e.ours ? when(e.made) : e.name);
        item->setText(1, kindText(e));
        item->setText(2, e.usable ? count(e.days) : QString());
        item->setText(3, e.usable ? count(e.foods) : QString());
        item->setText(4, e.usable ? QStringLiteral("utilizzabile")
                                  : QStringLiteral("non utilizzabile: ") + e.problem);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        // The row carries its index into entries_, which chosen() uses to get back to the entry;
        // entries_ must therefore not change after this.
        item->setData(0, Qt::UserRole, int(i));
        item->setToolTip(0, describe(e));
        if (!e.usable) {
            // Shown, not chosen.
            item->setFlags(Qt::ItemIsEnabled);
            for (int column = 0; column < 5; ++column)
                item->setForeground(column, QColor(0x80, 0x80, 0x80));
        }
    }
    for (int column = 0; column < 4; ++column)
        list_->resizeColumnToContents(column);
    layout->addWidget(list_, 1);

    auto *buttons = new QDialogButtonBox(this);
    restore_ = buttons->addButton(QStringLiteral("&Ripristina"), QDialogButtonBox::AcceptRole);
    restore_->setObjectName(QStringLiteral("ripristina"));
    restore_->setToolTip(QStringLiteral("Rimette la copia scelta al posto dei file attuali, "
                                        "dopo una domanda."));
    restore_->setEnabled(false);
    QPushButton *cancel =
        buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("annulla"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this] { restore_->setEnabled(chosen() != nullptr); });
    connect(list_, &QTreeWidget::itemActivated, this, [this] {
        if (chosen())
            accept();
    });
    // The newest usable copy is chosen at first.
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        // Rows were added in the order of entries_, so the row number is also the index. The
        // signals are connected before this point, so choosing a row here also enables the button;
        // with no usable copy it stays disabled.
        if (entries_[std::size_t(row)].usable) {
            list_->setCurrentItem(list_->topLevelItem(row));
            break;
        }
    }
    resize(760, 420);
}

// The current row is not enough, as the keyboard can make an unusable row current without
// selecting it. The pointer leads into the dialog's own list and dies with it.
const BackupEntry *RestoreDialog::chosen() const
{
    const QTreeWidgetItem *item = list_->currentItem();
    if (!item || !item->isSelected())
        return nullptr;
    const BackupEntry &entry = entries_[std::size_t(item->data(0, Qt::UserRole).toInt())];
    return entry.usable ? &entry : nullptr;
}

QString RestoreDialog::describe(const BackupEntry &entry)
{
    if (!entry.usable)
        return QStringLiteral("%1: non utilizzabile (%2)")
            .arg(entry.ours ? when(entry.made) : entry.name, entry.problem);
    return QStringLiteral("copia %1 del %2, %3")
        .arg(kindText(entry), when(entry.made), holds(entry.days, entry.foods));
}

// The session is looked up once, here: it has to be registered before this widget is built, or
// both buttons stay disabled.
BackupActions::BackupActions(DiarySession &diary, DiaryWindow *window)
    : QWidget(window)
    , diary_(diary)
    , window_(window)
{
    setObjectName(QStringLiteral("copieDiSicurezza"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    layout->addLayout(row);
    auto button = [&](const char *name, const QString &text, const QString &hint) {
        return addActionButton(this, row, name, text, hint);
    };
    copy_ = button("backupOra", QStringLiteral("&Backup ora"),
                   QStringLiteral("Fa subito una copia di sicurezza degli alimenti e del diario "
                                  "nella cartella \"backup\" accanto ai file."));
    restore_ = button("ripristina", QStringLiteral("R&ipristina…"),
                      QStringLiteral("Rimette al posto dei file attuali una copia di sicurezza "
                                     "scelta da un elenco; i file attuali restano in una copia."));
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("avvisoCopie"));
    notice_->setWordWrap(true);
    notice_->setAccessibleName(QStringLiteral("Avviso sulle copie di sicurezza"));
    notice_->setStyleSheet(QStringLiteral("QLabel { background: #fff4d6; color: #6b3d00; border: "
                                          "1px solid #e0b050; padding: 4px; }"));
    notice_->hide();
    layout->addWidget(notice_);
    connect(copy_, &QPushButton::clicked, this, [this] { copyNow(); });
    connect(restore_, &QPushButton::clicked, this, [this] { restore(); });
    const bool available = BackupSession::current() != nullptr;
    copy_->setEnabled(available);
    restore_->setEnabled(available);
    showStartNotice();
}

// An empty text hides the line, so it takes no space when there is nothing to say.
void BackupActions::say(const QString &text)
{
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
}

void BackupActions::showStartNotice()
{
    if (BackupSession *session = BackupSession::current()) {
        const QString failure = session->takeStartNotice();
        if (!failure.isEmpty())
            say(QStringLiteral("L'ultima copia di sicurezza automatica non è riuscita: %1")
                    .arg(failure));
    }
}

// The button is disabled until the result arrives, whether good or bad, and copyEnded is sent in
// both cases.
void BackupActions::copyNow()
{
    BackupSession *session = BackupSession::current();
    if (!session || session->busy())
        return;
    copy_->setEnabled(false);
    say(QStringLiteral("Copia di sicurezza in corso…"));
    session->copyNow(this, [this](const BackupEntry *made, const QString &error) {
        copy_->setEnabled(true);
        if (made)
            say(QStringLiteral("Fatta la %1.").arg(RestoreDialog::describe(*made)));
        else
            say(error);
        emit copyEnded();
    });
}

void BackupActions::restore()
{
    BackupSession *session = BackupSession::current();
    if (!session)
        return;
    // The copying thread uses the same Backups object, so it must be finished before the list is
    // read and the files are replaced.
    session->waitForCopy();
    Backups &backups = session->backups();
    std::vector<BackupEntry> entries = backups.list();
    if (entries.empty()) {
        showMessage(QStringLiteral("Non ci sono ancora copie di sicurezza da ripristinare: "
                                   "\"Backup ora\" ne fa una."));
        return;
    }
    RestoreDialog dialog(std::move(entries), window_);
    if (Dialogs::current().execDialog(dialog) != QDialog::Accepted || !dialog.chosen())
        return;
    // Copied out of the dialog, because chosen() gives only a pointer into its list.
    const BackupEntry chosen = *dialog.chosen();

    // What the files hold now, as the question names it.
    std::int64_t foods = -1;
    // The counts serve only the question, so a file that cannot be read does not stop the restore:
    // the number stays -1 and shows as "?". A damaged file may be the very reason for restoring.
    // The connection closes at the end of the block, before the files are replaced.
    try {
        Connection db;
        db.open(QDir(backups.dataFolder()).filePath(Backups::foodsName()), SQLITE_OPEN_READONLY);
        const Statement query = db.prepare("SELECT count(*) FROM alimenti");
        if (query.step() == SQLITE_ROW)
            foods = query.columnInt64(0);
    } catch (const std::exception &) {
    }
    std::int64_t days = -1;
    try {
        days = std::int64_t(diary_.freshFile().days().size());
    } catch (const std::exception &) {
    }
    const QString question =
        QStringLiteral("Il file degli alimenti e il diario attuali (%1) saranno sostituiti dalla "
                       "copia del %2 (%3).\n\nPrima del ripristino il programma fa una copia dei "
                       "file attuali: per annullare basterà ripristinare quella. Ripristinare?")
            .arg(holds(days, foods), when(chosen.made), holds(chosen.days, chosen.foods));
    if (!askYesNo(question))
        return;
    // A false answer from this hook cancels the restore before any file is touched; without the
    // hook the restore goes ahead.
    if (session->hooks().prepare && !session->hooks().prepare())
        return;
    BackupEntry before;
    try {
        const bool holdsLock =
            session->hooks().holdsFolderLock ? session->hooks().holdsFolderLock() : false;
        // The entry returned is the copy of the files as they were before, which the last message
        // names as the way back.
        before = backups.restore(chosen, &session->presence(), holdsLock);
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        return;
    }
    // The foods are opened again before the refresh, so that the window does not draw from the
    // file that was replaced.
    if (session->hooks().reopenFoods)
        session->hooks().reopenFoods();
    window_->refresh();
    say(QStringLiteral("Ripristinata la copia del %1. I file di prima sono nella copia del %2: "
                       "ripristinala per annullare.")
            .arg(when(chosen.made), when(before.made)));
}

} // namespace pastimo
