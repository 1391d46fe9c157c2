// pastimo-import FOODS.csv DATABASE.db: adds the foods of a CSV file to an existing food
// database, or updates the ones it already has by name, in one transaction. Rows that cannot be
// taken are reported and left out; a file that does not read or a database that cannot be
// written changes nothing. The --help text below is the user's description of it; the import
// itself is core/import/Importer.

#include "arith/Errors.h"
#include "core/db/Sqlite.h"
#include "core/import/Importer.h"
#include "core/import/OpenFoodFacts.h"
#include "core/startup/StoredOrder.h"

#include <QFile>
#include <cstdio>
#include <cstring>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <new>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

using namespace pastimo;

namespace {

const char *const helpText = R"(Uso: pastimo-import ALIMENTI.csv DATABASE.db

Porta gli alimenti di un file CSV nel database degli alimenti di Orvi Pastimo
(alimenti.db). Un alimento del file che ha lo stesso nome di uno del database,
identico lettera per lettera (maiuscole comprese), ne sostituisce i sei valori;
gli altri alimenti vengono aggiunti. I caratteri che non si vedono all'inizio e
alla fine di un nome (segno di ordine dei byte, caratteri di larghezza zero,
spazi diversi dallo spazio normale, tabulazioni) vengono tolti, come quando il
nome si scrive nel programma. Il database deve esistere e contenere la tabella
"alimenti": pastimo-import non ne crea mai uno.

Il file, in UTF-8, comincia con l'intestazione
    Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100
e continua con una riga di sette celle per alimento. Due formati, riconosciuti
dall'intestazione:
    celle separate da virgole, decimali con il punto:
        Mela,90,85.6,0.2,0.1,10,38
    celle separate da punti e virgola, decimali con la virgola (come li salvano
    i fogli di calcolo in italiano):
        Mela;90;85,6;0,2;0,1;10;38
Una cella tra virgolette può contenere separatori e a capo; "" dentro le
virgolette vale una virgoletta. Una cella numerica vuota lascia il valore vuoto,
anche per un alimento che era già nel database.

Una riga viene scartata, e le altre sono importate comunque, quando non ha
sette celle, non ha il nome, ha un nome di più di 255 caratteri, ha un nome
con un carattere di controllo (come una tabulazione, un a capo o il carattere
nullo), ha un numero che non si legge, ha un nome che compare anche su
un'altra riga del file (sono scartate tutte le righe con quel nome), ha il nome
di più alimenti del database, oppure quando la tabella la rifiuta. Alla fine
sono elencate le righe scartate, con il numero di riga e il motivo, e quanti
alimenti sono stati aggiunti, aggiornati o lasciati invariati.

Tutto avviene in un'unica transazione. Se il file non si legge (non esiste,
non è in UTF-8, ha virgolette non chiuse, una riga di più di 4 MiB o un'altra
intestazione) o il database
non si può usare (non esiste, ha un'altra forma, è di sola lettura o è in uso),
il database resta com'era. Con un file grande, quando l'errore standard è un
terminale, una riga mostra l'avanzamento.

Codice di uscita: 0 tutto importato; 2 importato, ma con righe scartate;
1 niente importato.

Esportazioni di Open Food Facts: un file .csv o .tsv con campi separati da
tabulazioni e l'intestazione dell'esportazione (code, product_name,
countries_tags, energy-kcal_100g, ...), anche compresso con gzip (.gz), viene
riconosciuto dall'intestazione. Sono importati i prodotti venduti in Italia;
    --paese en:france   quelli di un altro paese (il tag di countries_tags)
    --paese tutti       quelli di ogni paese
Il nome è quello italiano (product_name_it) o product_name, con la prima marca
tra parentesi; un nome già usato da un altro alimento riceve il codice a barre
in fondo. Le kcal vengono da energy-kcal_100g, altrimenti da energy_100g (kJ)
diviso 4,184, arrotondate all'intero; la parte edibile è 100, l'acqua resta
vuota. Codice a barre, zuccheri, fibre, grassi saturi, sale e porzione
dell'etichetta sono tenuti a parte, legati all'alimento. Un prodotto importato
prima (stesso codice a barre) viene aggiornato, ma non se nel frattempo è stato
modificato a mano. I prodotti lasciati fuori sono contati per motivo.

pastimo-import --version mostra la versione.
)";

void print(std::FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
}

// A table left large keeps its names' order in the file, so that the program's next start need
// not make it. Nothing is said when it cannot: that start makes it then. PASTIMO_ORDER_MINIMUM
// sets the size from which it is kept (for tests).
void keepOrder(const QString &dbPath)
{
#ifdef __GLIBC__
    // The import's memory, freed on its threads, goes back to the system first.
    malloc_trim(0);
#endif
    try {
        const QByteArray minimum = qgetenv("PASTIMO_ORDER_MINIMUM");
        if (!minimum.isEmpty())
            storedorder::setMinimumFoods(minimum.toInt());
        Connection db;
        db.open(dbPath, SQLITE_OPEN_READWRITE);
        if (db.isOpen()) {
            db.setBusyTimeout(2000);
            storedorder::rebuild(db);
        }
    } catch (...) {
    }
}

// Prints what the import did; the exit code says whether rows were left out.
int run(const QString &csvPath, const QString &dbPath)
{
    const ImportCounts counts = importFoods(csvPath, dbPath);
    if (counts.added + counts.updated > 0)
        keepOrder(dbPath);
    print(stdout, QStringLiteral("Alimenti aggiunti: %1, aggiornati: %2, invariati: %3. Righe "
                                 "scartate: %4.\n")
                      .arg(counts.added)
                      .arg(counts.updated)
                      .arg(counts.unchanged)
                      .arg(counts.rejected));
    return counts.rejected == 0 ? 0 : 2;
}

// Imports an export of packaged products; prints its summary.
int runProducts(const QString &exportPath, const QString &dbPath, const QString &country)
{
    off::Options options;
    options.country = country;
    const bool terminal = isatty(STDERR_FILENO) == 1;
    if (terminal) {
        options.progress = [](qint64 read, int) {
            print(stderr, QStringLiteral("\rProdotti letti: %1").arg(read));
            std::fflush(stderr);
        };
    }
    const off::Counts counts = off::importProducts(exportPath, dbPath, options);
    if (terminal)
        std::fputs("\r\033[K", stderr);
    if (counts.added + counts.updated > 0)
        keepOrder(dbPath);
    print(stdout, off::summaryText(counts) + u'\n');
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<const char *> paths;
    QString country = QStringLiteral("en:italy");
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (optionsEnd || arg[0] != '-') {
            paths.push_back(arg);
        } else if (std::strcmp(arg, "--paese") == 0 && i + 1 < argc) {
            country = off::countryTag(QString::fromLocal8Bit(argv[++i]));
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(helpText, stdout);
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::fputs("pastimo-import " PASTIMO_VERSION "\n", stdout);
            return 0;
        } else if (std::strcmp(arg, "--") == 0) {
            optionsEnd = true;
        } else {
            print(stderr,
                  QStringLiteral("pastimo-import: l'opzione %1 non esiste; le opzioni sono --help "
                                 "e --version (un file il cui nome comincia con \"-\" si indica "
                                 "come ./%2)\n")
                      .arg(u'"' + QString::fromLocal8Bit(arg) + u'"', QString::fromLocal8Bit(arg)));
            return 1;
        }
    }
    if (paths.size() != 2) {
        std::fputs("Uso: pastimo-import ALIMENTI.csv DATABASE.db (pastimo-import --help per i "
                   "dettagli)\n",
                   stderr);
        return 1;
    }
    // One thread uses SQLite here: it need not lock, nor count its memory.
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    try {
        const QString input = QFile::decodeName(paths[0]);
        if (off::looksLikeExport(input))
            return runProducts(input, QFile::decodeName(paths[1]), country);
        return run(input, QFile::decodeName(paths[1]));
    } catch (const std::bad_alloc &) {
        // Whatever ran short of memory, the transaction was rolled back on the way here. No
        // text is built to say so: the words are there already.
        std::fputs("pastimo-import: la memoria non basta per l'importazione\nIl database non è "
                   "stato modificato.\n",
                   stderr);
        return 1;
    } catch (const std::exception &e) {
        print(stderr, QStringLiteral("pastimo-import: %1\nIl database non è stato modificato.\n")
                          .arg(QString::fromUtf8(messageOf(e))));
        return 1;
    }
}
