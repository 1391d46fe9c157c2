/*
 * Turns the program's arguments into one action with its text, then carries out the actions that
 * do not open the main program. Parsing neither prints nor exits: a mistake comes back as an Error
 * action whose Italian sentence is ready to show, and runCommandLine does the printing and gives
 * the exit code. Qt's own options are declared only so that the parser accepts them; their values
 * are not read here. Start and a successful action both return 0, so a caller has to look at the
 * action, not just the code, to know whether to go on.
 */
#include "CommandLine.h"

#include "GraphicalSession.h"
#include "ShippedFoods.h"
#include "arith/Errors.h"
#include "gui/platform/Application.h"
#include "gui/platform/Dialogs.h"

#include <QCommandLineParser>
#include <QFile>
#include <cstdio>

namespace pastimo {

namespace {

// Printed as it stands in place of the parser's generated help, so a new public option has to be
// described here by hand.
const char *const help = R"(Uso: pastimo [OPZIONI]

Orvi Pastimo è un contacalorie. Si compone una giornata tipo scegliendo ogni
alimento da una tabella e scrivendone i grammi: il programma dà le
chilocalorie di ogni riga, di ogni pasto e della giornata; dal profilo
calcola il fabbisogno energetico giornaliero, il peso ideale e l'indice di
massa corporea.

pastimo legge la tabella degli alimenti dal file alimenti.db della cartella in
cui viene avviato. Il comando orvi-pastimo lo avvia nella cartella dei dati
dell'utente, $XDG_DATA_HOME/orvi-pastimo (di solito
~/.local/share/orvi-pastimo), dove al primo avvio copia la tabella fornita e,
dopo un aggiornamento, aggiunge gli alimenti nuovi della tabella fornita senza
toccare quelli che l'utente ha cambiato, aggiunto o cancellato.

Opzioni:
  -h, --help       mostra questo aiuto ed esce
  -v, --version    mostra la versione ed esce

Valgono anche le opzioni comuni dei programmi Qt, per esempio
-platform NOME, -style NOME, -display SCHERMO, -reverse.

Serve una sessione grafica. Su una macchina senza schermo il programma si
avvia con xvfb-run -a pastimo.

Codice di uscita: 0 quando il programma si chiude normalmente; 1 quando la
tabella degli alimenti non si apre, quando manca la sessione grafica o quando
la riga di comando è sbagliata.
)";

// Qt's own options, as QGuiApplication, QApplication and the X11 platform read them: they pass
// through, with their values, to the application object.
const char *const qtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "display",
    "geometry",
    "title",
    "icon",
    "name",
    "visual",
    "style",
    "stylesheet",
    "qmljsdebugger",
    "dialogs",
    "fontengine",
};
// These take no value, so -reverse=1 is refused. A Qt option in neither list is refused as unknown
// before Qt can see it.
const char *const qtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

const QString messageBoxOption = QStringLiteral("message-box");
const QString mergeFoodsOption = QStringLiteral("merge-foods");

void print(std::FILE *stream, const QString &text)
{
    // Converted to the locale's encoding for the terminal, and flushed so that the line is out
    // before a message box waits for the user.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// An option as the user wrote it ("--colore=rosso"), from its name ("colore").
QString asWritten(const QStringList &arguments, const QString &name)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QStringView word(arguments[i]);
        // After a bare "--" the words are arguments, not options, even when they begin with a
        // dash.
        if (word == u"--")
            break;
        if (!word.startsWith(u'-'))
            continue;
        while (word.startsWith(u'-'))
            word = word.mid(1);
        // Without an equals sign indexOf gives -1, and left(-1) is the whole word, so "--colore"
        // and "--colore=rosso" both match "colore".
        if (word.left(word.indexOf(u'=')) == name)
            return arguments[i];
    }
    return QStringLiteral("--") + name;
}

// Takes a clause with no full stop and no line end: the sentence goes on after it, and
// runCommandLine adds the newline.
CommandLine error(const QString &what)
{
    return {CommandLine::Action::Error,
            QStringLiteral("pastimo: %1; pastimo --help elenca le opzioni.").arg(what)};
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's options are written with one dash (-style): long options, as Qt reads them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(
        QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    for (const char *name : qtOptionsWithValue) {
        // The value's name is what makes the option take a value. Without it, in "-style Fusion"
        // the word Fusion would be left over as an argument and refused below.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("valore"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : qtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // The launcher's: an error box for the user who started it from the menu, and the shipped
    // foods brought into the user's table.
    for (const QString &name : {messageBoxOption, mergeFoodsOption}) {
        QCommandLineOption option(name, QString(), QStringLiteral("valore"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // parse() only reports failure, whereas process() would print Qt's own message and end the
    // program.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return error(QStringLiteral("l'opzione \"%1\" non esiste")
                             .arg(asWritten(arguments, unknown.front())));
        // The parser says which option in English only: its words are matched, its name kept.
        const QString said = parser.errorText().trimmed();
        // The text between the first two quotes: "Missing value after '-style'." gives -style,
        // dashes included.
        const QString option = said.section(u'\'', 1, 1);
        if (said.startsWith(QLatin1String("Missing value after")) && !option.isEmpty())
            return error(QStringLiteral("all'opzione \"%1\" manca il valore").arg(option));
        if (said.startsWith(QLatin1String("Unexpected value after")) && !option.isEmpty())
            return error(QStringLiteral("l'opzione \"%1\" non vuole un valore").arg(option));
        // Any other wording lands here and is shown whole. Its final full stop is dropped, as the
        // text goes in brackets inside a longer sentence.
        return error(QStringLiteral("la riga di comando non si legge (%1)")
                         .arg(said.endsWith(u'.') ? said.chopped(1) : said));
    }
    if (!parser.positionalArguments().isEmpty())
        return error(QStringLiteral("l'argomento \"%1\" non è previsto (il programma non apre "
                                    "file dalla riga di comando)")
                         .arg(parser.positionalArguments().front()));
    // The order decides when several are given: help comes before version, and both before the
    // launcher's options. A mistake anywhere on the line has already won over all of them.
    if (parser.isSet(helpOption))
        return {CommandLine::Action::Help, {}};
    if (parser.isSet(versionOption))
        return {CommandLine::Action::Version, {}};
    if (parser.isSet(messageBoxOption))
        return {CommandLine::Action::MessageBox, parser.value(messageBoxOption)};
    if (parser.isSet(mergeFoodsOption))
        return {CommandLine::Action::MergeFoods, parser.value(mergeFoodsOption)};
    return {};
}

CommandLine parseCommandLine(int argc, char **argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    // The program's name at index 0 is kept, because the parser skips the first word; without it
    // the first real option would be lost.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parseCommandLine(arguments);
}

QString helpText()
{
    return QString::fromUtf8(help);
}

QString versionText()
{
    // The version is joined to the text by the compiler, so the macro has to be a string literal.
    return QStringLiteral("pastimo (Orvi Pastimo) " PASTIMO_VERSION "\n");
}

// argc is a reference because Qt's application object holds on to it and lowers it as it removes
// the options it knows.
int runCommandLine(const CommandLine &line, int &argc, char **argv)
{
    switch (line.action) {
    case CommandLine::Action::Start:
        break;
    case CommandLine::Action::Help:
        print(stdout, helpText());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Action::Error:
        print(stderr, line.text + u'\n');
        return 1;
    case CommandLine::Action::MessageBox: {
        // The line for a terminal, the box for the user who started from the menu; with no
        // session to show the box in, the line is all there is.
        GraphicalSessionGuard guard(line.text);
        Application app(argc, argv);
        // The guard covers only the making of the application object, the step where Qt ends the
        // process if it cannot reach a display. Once that has succeeded, the line is printed
        // below.
        guard.release();
        print(stderr, line.text + u'\n');
        Dialogs::current().show(
            {QStringLiteral("Orvi Pastimo"), line.text, BoxSpec::Icon::Stop, BoxSpec::Buttons::Ok});
        // Showing the box worked, but what it reports is a failure, so the code is that of an
        // error.
        return 1;
    }
    case CommandLine::Action::MergeFoods:
        try {
            // Both names are relative, so the program must be started in the user's data folder.
            // No application object is made, so the merge needs no graphical session.
            mergeShippedFoods(line.text, QStringLiteral("alimenti.db"),
                              QStringLiteral("alimenti-forniti.txt"));
            return 0;
        } catch (const std::exception &e) {
            // A failed merge becomes one line and exit code 1, and the exception goes no further.
            print(stderr, QStringLiteral("Orvi Pastimo non ha potuto aggiungere alla tua tabella "
                                         "gli alimenti nuovi di quella fornita: %1. Ci riproverà "
                                         "al prossimo avvio.\n")
                              .arg(QString::fromUtf8(messageOf(e))));
            return 1;
        }
    }
    // Start alone gets here, with nothing printed and no application object made.
    return 0;
}

} // namespace pastimo
