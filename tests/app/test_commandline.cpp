// The program's command line: what each one asks for, then the program run as the user runs it:
// help and version with no display at all, refused options, and a missing graphical session
// told in one line with exit code 1 instead of Qt's abort.
#include "app/CommandLine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace pastimo;
using Action = CommandLine::Action;

// Two table-driven tests: Qt Test runs parse() and program() once for each row of the matching
// _data() method. parse() calls parseCommandLine() inside this process, while program() starts the
// executable named by PASTIMO_PROGRAM and so also sees its exit code, its output and the files it
// leaves.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("text"); // the whole text, or a part of an error line

        QTest::newRow("nothing") << QStringList{} << Action::Start << "";
        QTest::newRow("--help") << QStringList{"--help"} << Action::Help << "";
        QTest::newRow("-h") << QStringList{"-h"} << Action::Help << "";
        QTest::newRow("--version") << QStringList{"--version"} << Action::Version << "";
        QTest::newRow("-v") << QStringList{"-v"} << Action::Version << "";
        // Mixes the accepted spellings: a value as the next argument, a value after '=', one dash
        // or two, and "-reverse" with no value. ":3" and "640x480+0+0" must be taken as values,
        // not refused as stray arguments.
        QTest::newRow("Qt's options")
            << QStringList{"-platform", "offscreen", "-style=fusion",    "--display",
                           ":3",        "-reverse",  "-qwindowgeometry", "640x480+0+0"}
            << Action::Start << "";
        // "fusion" has to be consumed together with "-style"; otherwise it would be an unexpected
        // argument, like the file name further down.
        QTest::newRow("Qt's option, then help")
            << QStringList{"-style", "fusion", "--help"} << Action::Help << "";
        QTest::newRow("unknown option")
            << QStringList{"--colore"} << Action::Error << "l'opzione \"--colore\" non esiste";
        // The message quotes the argument whole, "=rosso" included.
        QTest::newRow("unknown option with a value")
            << QStringList{"-style", "fusion", "--colore=rosso"} << Action::Error
            << "\"--colore=rosso\" non esiste";
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << Action::Error << "\"-x\" non esiste";
        // The option stands last, so no argument is left to be its value.
        QTest::newRow("value missing")
            << QStringList{"-style"} << Action::Error << "all'opzione \"-style\" manca il valore";
        QTest::newRow("value where none goes") << QStringList{"--help=si"} << Action::Error
                                               << "l'opzione \"--help\" non vuole un valore";
        QTest::newRow("a file named") << QStringList{"alimenti.db"} << Action::Error
                                      << "l'argomento \"alimenti.db\" non è previsto";
        QTest::newRow("message box") << QStringList{"--message-box", "La cartella non si crea."}
                                     << Action::MessageBox << "La cartella non si crea.";
        QTest::newRow("shipped foods")
            << QStringList{"--merge-foods", "/usr/share/orvi-pastimo/alimenti.db"}
            << Action::MergeFoods << "/usr/share/orvi-pastimo/alimenti.db";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, text);
        // The list begins with the program's name, as a real argument list does; the rows hold
        // just what follows it.
        const CommandLine line = parseCommandLine(QStringList{"pastimo"} + arguments);
        QCOMPARE(line.action, action);
        // Error rows give a part of the message, and the message must also be one line ending with
        // the pointer to --help. Other rows compare the whole text, so "" there means that the
        // text must be empty.
        if (action == Action::Error) {
            QVERIFY2(line.text.contains(text), qPrintable(line.text));
            QVERIFY(line.text.endsWith(QStringLiteral("pastimo --help elenca le opzioni.")));
            QVERIFY(!line.text.contains(u'\n'));
        } else {
            QCOMPARE(line.text, text);
        }
    }

    // The real program, with no display of any kind unless a row sets one, in an empty folder.
    void program_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");     // the start of standard output; "" for none
        QTest::addColumn<QStringList>("err"); // parts of the one line on standard error

        QTest::newRow("help") << QStringList{"--help"} << QStringList{} << 0
                              << "Uso: pastimo [OPZIONI]\n"
                              << QStringList{};
        QTest::newRow("version") << QStringList{"-v"} << QStringList{} << 0
                                 << "pastimo (Orvi Pastimo) 1.1.0.0\n"
                                 << QStringList{};
        QTest::newRow("unknown option") << QStringList{"--colore"} << QStringList{} << 1 << ""
                                        << QStringList{"\"--colore\" non esiste"};
        // With neither variable set, the message has to name both. The next row sets DISPLAY, and
        // there the message must show the value that failed, ":4095".
        QTest::newRow("no session") << QStringList{} << QStringList{} << 1 << ""
                                    << QStringList{"sessione grafica", "xvfb-run -a",
                                                   "DISPLAY e WAYLAND_DISPLAY non sono impostate"};
        QTest::newRow("a display that does not open")
            << QStringList{} << QStringList{"DISPLAY=:4095"} << 1 << ""
            << QStringList{"sessione grafica", "xvfb-run -a", ":4095"};
        QTest::newRow("a Wayland display that does not open")
            << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-4095"} << 1 << ""
            << QStringList{"sessione grafica", "xvfb-run -a"};
        // Choosing the platform by hand must lead to the same message, not to Qt's own failure.
        QTest::newRow("X chosen, no display")
            << QStringList{"-platform", "xcb"} << QStringList{} << 1 << ""
            << QStringList{"sessione grafica", "xvfb-run -a"};
        // With no display for a box, the text must still reach the user on standard error, with
        // exit code 1.
        QTest::newRow("the launcher's box, no session")
            << QStringList{"--message-box", "La cartella /x non si può creare."} << QStringList{}
            << 1 << "" << QStringList{"La cartella /x non si può creare."};
    }

    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QStringList, err);

        QTemporaryDir folder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removes what the tester's own session may have set, so that rows mean the same on a
        // desktop and on a build machine. It must come before the row's settings go in, or it
        // would remove them too.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        // Splits at the first '=': "DISPLAY=:4095" gives the name "DISPLAY" and the value ":4095".
        // A later '=' would stay in the value.
        for (const QString &setting : environment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(PASTIMO_PROGRAM), arguments);
        // A program that hangs, or opens a window and waits, fails the row after 60 seconds
        // instead of blocking the run.
        QVERIFY(process.waitForFinished(60000));
        const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(process.readAllStandardError());
        // Checked before the exit code, which has a meaning only after a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit); // no abort
        QCOMPARE(process.exitCode(), exitCode);
        if (out.isEmpty())
            QCOMPARE(stdOut, QString());
        else
            QCOMPARE(stdOut.left(out.size()), out);
        if (err.isEmpty()) {
            QCOMPARE(stdErr, QString());
        } else {
            // A single line feed, placed at the very end, proves that the output is exactly one
            // line. Extra warnings from Qt would fail here.
            QCOMPARE(stdErr.count(u'\n'), 1);
            QVERIFY(stdErr.endsWith(u'\n'));
            for (const QString &part : err)
                QVERIFY2(stdErr.contains(part), qPrintable(stdErr));
        }
        // The program ran with this folder as its working directory, and no row may leave a file
        // in it.
        QVERIFY(QDir(folder.path()).isEmpty());
    }
};

// Runs the tests without a GUI application object, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
