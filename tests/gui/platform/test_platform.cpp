// The platform stand-in: error boxes, nested handlers, the start-up error text, the choice event.
#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/diary/DiaryFile.h"
#include "core/report/Report.h"
#include "gui/platform/Application.h"
#include "gui/platform/ChoiceComboBox.h"
#include "gui/platform/Components.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Handlers.h"
#include "gui/platform/Pictures.h"
#include "gui/platform/Placement.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace pastimo;

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setApplicationTitle(QStringLiteral("Orvi Pastimo 1.1")); }

    void errorBoxPeriod_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A period is added after a letter, accented or not, after a digit, and after a sign such
        // as the slash. A closing apostrophe, a parenthesis, a comma, a blank or a mark that ends
        // a sentence leaves the text alone, and an empty text stays empty.
        QTest::newRow("letter") << "Invalid floating point operation"
                                << "Invalid floating point operation.";
        QTest::newRow("digit") << "code 7"
                               << "code 7.";
        QTest::newRow("apostrophe") << "'x' is not a valid integer value'"
                                    << "'x' is not a valid integer value'";
        QTest::newRow("period") << "Done."
                                << "Done.";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("parenthesis") << "(a)"
                                     << "(a)";
        QTest::newRow("exclamation") << "a!"
                                     << "a!";
        QTest::newRow("blank") << "a "
                               << "a ";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("accent") << "Età"
                                << "Età.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxPeriod()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);
    }

    // What a box shows of its text: control characters as their visible marks, nothing cut.
    void visibleTextOfABox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Added as a character of its own, since a QString made from a plain C string ends at the
        // first NUL.
        const QChar nul(0);
        QTest::newRow("plain") << "Età 5"
                               << "Età 5";
        QTest::newRow("NUL inside")
            << QStringLiteral("'5") + nul + QStringLiteral("0'") << QStringLiteral("'5\u24000'");
        QTest::newRow("NUL first and last")
            << nul + QStringLiteral("a") + nul << QStringLiteral("\u2400a\u2400");
        // A control character is shown as U+2400 plus its code: tab 0x09 gives U+2409, escape 0x1b
        // gives U+241B. Delete, 0x7f, falls outside that sum and has U+2421, and a line feed
        // stays, since it breaks the line.
        QTest::newRow("tab, carriage return, escape")
            << "a\tb\rc\x1b" << QStringLiteral("a\u2409b\u240dc\u241b");
        QTest::newRow("delete") << "a\x7f" << QStringLiteral("a\u2421");
        QTest::newRow("line feed stays") << "Exception\nmessage"
                                         << "Exception\nmessage";
    }
    void visibleTextOfABox()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(visibleText(text), shown);
    }

    // An error's message reaches the box whole, a NUL character included.
    void errorMessageKeptWhole()
    {
        RecordingDialogs boxes;
        using namespace std::string_literals;
        // In \0000 the escape takes three digits, so a NUL is followed by the digit 0. The suffix
        // s keeps the string's whole length; a std::string made from the bare literal would stop
        // at the NUL.
        const std::string message = "'5\0000' is not a valid floating point value"s;
        invokeHandler([&] { throw ConversionError(message); });
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString::fromUtf8(message) + u'.');
        QCOMPARE(boxes.boxes[0].text.size(), qsizetype(message.size() + 1));
    }

    // The diary's and the report's errors are of the one root too: their messages (a food's
    // name may hold a NUL character) reach the box whole.
    void everyKindKeptWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("diary") << "diary";
        QTest::newRow("unusable day") << "unusable day";
        QTest::newRow("report") << "report";
    }
    void everyKindKeptWhole()
    {
        QFETCH(QString, kind);
        RecordingDialogs boxes;
        using namespace std::string_literals;
        // The message ends with its own period, so nothing is added. It holds characters of more
        // than one byte, so it is compared as decoded UTF-8 and not by length.
        const std::string message = "La giornata non si legge: «Pane\0000» (riga 1)."s;
        invokeHandler([&] {
            if (kind == u"diary")
                throw DiaryError(message);
            if (kind == u"unusable day")
                throw UnusableDay(message);
            throw ReportError(message);
        });
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString::fromUtf8(message));
    }

    void outermostHandlerShowsTheErrorBox()
    {
        RecordingDialogs boxes;
        bool after = false;
        invokeHandler([&] {
            throw ArithmeticError("Floating point division by zero");
            after = true;
        });
        // The error ends the handler's code but does not leave invokeHandler(), which turns it
        // into one box and returns.
        QVERIFY(!after);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Orvi Pastimo 1.1"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Floating point division by zero."));
        QVERIFY(boxes.boxes[0].icon == BoxSpec::Icon::Stop);
        QVERIFY(boxes.boxes[0].buttons == BoxSpec::Buttons::Ok);
        // The mark of being inside a handler is undone on the way out of a failed one too; if it
        // stayed, the next handler would be taken for a nested one.
        QVERIFY(!insideHandler());
    }

    // An error in a change event raised by text set from code ends the outer handler too,
    // and is shown once.
    void nestedErrorEndsTheOuterHandler()
    {
        RecordingDialogs boxes;
        QLineEdit edit;
        // setText() raises textChanged on the spot, so this handler runs inside the outer one,
        // between its two steps.
        connect(&edit, &QLineEdit::textChanged, &edit, [] {
            invokeHandler([] { throw ConversionError("'x' is not a valid floating point value"); });
        });
        QStringList steps;
        invokeHandler([&] {
            steps << "before";
            // fromCode() carries the nested failure on to the code that set the text, so "after"
            // is never reached. The text itself was set before the event and stays.
            fromCode([&] { edit.setText(QStringLiteral("x")); });
            steps << "after";
        });
        QCOMPARE(steps, QStringList{"before"});
        QCOMPARE(edit.text(), QStringLiteral("x"));
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("'x' is not a valid floating point value."));
    }

    void nestedSuccessLetsTheOuterHandlerGoOn()
    {
        RecordingDialogs boxes;
        QLineEdit edit;
        int nested = 0;
        connect(&edit, &QLineEdit::textChanged, &edit, [&] { invokeHandler([&] { ++nested; }); });
        bool after = false;
        invokeHandler([&] {
            fromCode([&] { edit.setText(QStringLiteral("1")); });
            fromCode([&] { edit.setText(QStringLiteral("1")); }); // no change, no event
            after = true;
        });
        QVERIFY(after);
        QCOMPARE(nested, 1);
        QVERIFY(boxes.boxes.empty());
    }

    void modalLoopHandlersAreOutermost()
    {
        RecordingDialogs boxes;
        bool outerGoesOn = false;
        invokeHandler([&] {
            // While this object lives, handlers count as outermost again, as they must in a modal
            // loop run from inside another handler. The error is shown by the inner handler itself
            // and does not end the outer one.
            const ModalLoopScope modal;
            invokeHandler(
                [] { throw DatabaseError("alimenti: Dataset not in edit or insert mode"); });
            // Checked inside the handler, as the box has to be there already. A failed QCOMPARE
            // returns from the lambda only, but then outerGoesOn stays false and the check after
            // it fails as well.
            QCOMPARE(boxes.boxes.size(), std::size_t(1));
            outerGoesOn = true;
        });
        QVERIFY(outerGoesOn);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
    }

    void recordingDialogsAnswerFromTheScript()
    {
        RecordingDialogs boxes;
        // One answer for two questions: the first call takes Cancel, and the second, with the
        // script used up, counts as confirmed.
        boxes.answers = {Dialogs::Answer::Cancel};
        QVERIFY(!confirmDelete());
        QVERIFY(confirmDelete());
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Delete record?"));
        QVERIFY(boxes.boxes[0].icon == BoxSpec::Icon::Question);
        QVERIFY(boxes.boxes[0].buttons == BoxSpec::Buttons::OkCancel);
        showMessage(QStringLiteral("Inserire peso ed età"));
        // Boxes are kept in the order shown: 0 and 1 are the two questions, 2 is the message,
        // which has no icon.
        QCOMPARE(boxes.boxes[2].text, QStringLiteral("Inserire peso ed età"));
        QVERIFY(boxes.boxes[2].icon == BoxSpec::Icon::None);
    }

    void startupErrorText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("letter") << "alimenti: unable to open database file"
                                << "alimenti: unable to open database file.";
        QTest::newRow("period") << "Not enough timers available."
                                << "Not enough timers available.";
        // The rule differs from errorBoxText(): here a closing parenthesis gets a period too. Of
        // these texts, only the one that already ends with a period and the empty one go
        // unchanged.
        QTest::newRow("parenthesis") << "bad (x)"
                                     << "bad (x).";
        QTest::newRow("empty") << ""
                               << "";
    }
    void startupErrorText()
    {
        QFETCH(QString, message);
        QFETCH(QString, secondLine);
        // The address is written as eight hexadecimal digits in capitals, filled with zeros:
        // 0x1A2B becomes 00001A2B.
        const QString text = Application::startupErrorText(
            QStringLiteral("pastimo::DatabaseError"), QStringLiteral("pastimo"), 0x1A2B, message);
        QCOMPARE(text, QStringLiteral("Exception pastimo::DatabaseError in module pastimo at "
                                      "00001A2B.\n") +
                           secondLine);
    }

    void startupErrorBox()
    {
        RecordingDialogs boxes;
        std::exception_ptr error;
        try {
            throw DatabaseError("alimenti: unable to open database file");
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(Application::reportStartupError(error), 1);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Application Error"));
        const QStringList lines = boxes.boxes[0].text.split(u'\n');
        QCOMPARE(lines.size(), 2);
        // Module and address depend on how the test was built and loaded, so the first line is
        // matched by a pattern and only the second word for word.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Exception pastimo::DatabaseError in module \\S+ at "
                                              "[0-9A-F]{8}\\.$"))
                .match(lines[0])
                .hasMatch(),
            qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("alimenti: unable to open database file."));
    }

    // The real box shows its whole text: the label is as tall as its wrapped text needs and
    // lies inside the box (a long path in a long message once lost the box's last line).
    void realBoxShowsTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("missing folder") << QStringLiteral(
            "Il file \"giornata-2026-12-16.pdf\" non è stato scritto: la cartella "
            "\"/home/utente/Documenti/diario/esportazioni/2026\" non esiste. "
            "Scegliere un'altra cartella o controllarne i permessi. (No such "
            "file or directory).");
        QTest::newRow("read-only folder")
            << QStringLiteral("Il file \"giornata-2026-12-16.csv\" non è stato scritto: nella "
                              "cartella \"/home/utente/Documenti/sola-lettura\" non si può "
                              "scrivere. Scegliere un'altra cartella o controllarne i permessi. "
                              "(Permission denied).");
        QTest::newRow("unbroken path")
            << QStringLiteral("Il file non è stato scritto: la cartella \"/home/utente/"
                              "una-cartella-dal-nome-molto-lungo-senza-spazi/ancora-un-livello/"
                              "e-un-altro-ancora\" non esiste. Scegliere un'altra cartella.");
        QTest::newRow("short") << QStringLiteral("Errore.");
    }
    void realBoxShowsTheWholeText()
    {
        QFETCH(QString, text);
        bool shown = false;
        int height = 0, needed = 0;
        bool inside = false;
        // show() does not return while the box is open, so the checks are made by a timer that
        // runs in the box's own event loop. Its results go into variables that are tested once the
        // box is closed.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Ticks that come before the box is on screen are let pass; the sizes count only once
            // it has been laid out.
            if (!box || !box->isVisible())
                return;
            poll.stop();
            // qt_msgbox_label is the object name that QMessageBox gives its text label. If the
            // label is not found, shown stays false and the test fails instead of passing
            // unmeasured.
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                if (!qEnvironmentVariableIsEmpty("PASTIMO_BOX_SHOT"))
                    box->grab().save(qEnvironmentVariable("PASTIMO_BOX_SHOT") + u'-' +
                                     QString::fromLatin1(QTest::currentDataTag()) +
                                     QStringLiteral(".png"));
                shown = true;
                height = label->height();
                needed = label->heightForWidth(label->width());
                inside =
                    box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size()));
            }
            // Closes the box whether or not the label was found; otherwise show() below would not
            // return.
            box->reject();
        });
        poll.start(10);
        MessageBoxDialogs real;
        real.show(
            {QStringLiteral("Orvi Pastimo 1.1"), text, BoxSpec::Icon::Stop, BoxSpec::Buttons::Ok});
        QVERIFY(shown);
        QVERIFY2(
            height >= needed,
            qPrintable(QStringLiteral("label %1 high, its text needs %2").arg(height).arg(needed)));
        QVERIFY2(inside, "the label reaches outside the box");
    }

    void componentsFoundByWholeName()
    {
        QWidget parent;
        ComponentList list;
        // A name that starts another one, as gr1 does gr10, must not be taken for it, and letter
        // case counts. find() gives null for a name not in the list.
        auto *gr1 = list.make<QLineEdit>(&parent, "gr1", 101);
        auto *gr10 = list.make<QLineEdit>(&parent, "gr10", 110);
        QCOMPARE(list.find<QLineEdit>(u"gr1"), gr1);
        QCOMPARE(list.find<QLineEdit>(u"gr10"), gr10);
        QCOMPARE(list.find(u"GR1"), nullptr);
        QCOMPARE(list.find(u"gr"), nullptr);
        QCOMPARE(tagOf(gr10), 110);
        QCOMPARE(list.items().front(), gr1);
    }

    // Pictures look as the files they are read from, at each take; one that cannot be read is
    // empty.
    void picturesRead()
    {
        QTemporaryDir dir;
        QImage opaque(40, 30, QImage::Format_RGB32);
        opaque.fill(QColor(10, 120, 200));
        QImage seeThrough(20, 20, QImage::Format_ARGB32);
        seeThrough.fill(QColor(200, 10, 10, 100));
        const QString jpg = dir.filePath(QStringLiteral("a.jpg"));
        const QString png = dir.filePath(QStringLiteral("b.png"));
        const QString missing = dir.filePath(QStringLiteral("c.png"));
        QVERIFY(opaque.save(jpg));
        QVERIFY(seeThrough.save(png));
        auto pixels = [](const QPixmap &p) {
            return p.toImage().convertToFormat(QImage::Format_ARGB32);
        };
        // The second take must look like the first, however the picture is obtained then.
        for (int take = 0; take < 2; ++take) {
            for (const QString &path : {jpg, png}) {
                const QPixmap got = picture(path);
                QVERIFY(!got.isNull());
                // Compared with the file read again, not with the image drawn above, because JPEG
                // does not keep the exact colours.
                QCOMPARE(pixels(got), pixels(QPixmap(path)));
            }
        }
        QCOMPARE(pixels(picture(png)).pixelColor(3, 3).alpha(), 100);
        QVERIFY(picture(missing).isNull());
        QVERIFY(picture(dir.filePath(QStringLiteral("other.png"))).isNull());
    }

    // The "@2x" twin of a picture is taken at ratio 2 when it exists, and looked for no further.
    void picturePathForTheRatio_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<QString>("taken");
        QTest::newRow("twin at 2") << "a.png" << 2 << "a@2x.png";
        QTest::newRow("twin at 1") << "a.png" << 1 << "a.png";
        QTest::newRow("no twin") << "b.png" << 2 << "b.png";
        QTest::newRow("dot in the folder only") << "v1.0/c" << 2 << "v1.0/c";
        QTest::newRow("twin in a dotted folder") << "v1.0/d.jpg" << 2 << "v1.0/d@2x.jpg";
    }
    void picturePathForTheRatio()
    {
        QFETCH(QString, file);
        QFETCH(int, ratio);
        QFETCH(QString, taken);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("v1.0")));
        for (const char *name :
             {"a.png", "a@2x.png", "b.png", "v1.0/c", "v1.0/c@2x", "v1.0/d.jpg", "v1.0/d@2x.jpg"}) {
            // Empty files are enough, as only their being there matters; v1.0 has to exist before
            // files can be opened in it.
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(picturePath(dir.filePath(file), ratio), dir.filePath(taken));
    }

    // Where a window's frame goes in a screen's available area: moved, never resized, the least
    // that brings it inside.
    void placeWithin_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");
        const QRect mainWindow(280, 27, 801, 675);
        QTest::newRow("fits") << mainWindow << QRect(0, 0, 1366, 768) << QPoint(280, 27);
        // 223 + 801 = 1024 and 93 + 675 = 768: a frame that ends exactly at the edge fits and
        // stays.
        QTest::newRow("touches the far edges")
            << QRect(223, 93, 801, 675) << QRect(0, 0, 1024, 768) << QPoint(223, 93);
        QTest::newRow("past the right by one")
            << QRect(224, 27, 801, 675) << QRect(0, 0, 1024, 768) << QPoint(223, 27);
        // 280 + 801 = 1081 is past 1024, so the frame moves left to 1024 - 801 = 223; the height
        // fits and its 27 is kept. Each axis is settled by itself.
        QTest::newRow("1024x768") << mainWindow << QRect(0, 0, 1024, 768) << QPoint(223, 27);
        QTest::newRow("panel at the bottom")
            << mainWindow << QRect(0, 0, 1280, 688) << QPoint(280, 13);
        // Here the area starts at 32 and ends at 720, so the top moves down from 27 to 32, and 32
        // + 675 = 707 still fits.
        QTest::newRow("panel at the top")
            << mainWindow << QRect(0, 32, 1280, 688) << QPoint(280, 32);
        QTest::newRow("panel on the left")
            << QRect(20, 27, 592, 441) << QRect(48, 0, 1232, 720) << QPoint(48, 27);
        QTest::newRow("past the bottom right corner")
            << QRect(600, 500, 600, 441) << QRect(0, 0, 1024, 768) << QPoint(424, 327);
        QTest::newRow("above and left")
            << QRect(-100, -50, 600, 441) << QRect(0, 0, 1024, 768) << QPoint(0, 0);
        // The area of a second screen does not start at 0: its right edge is 1920 + 1280 = 3200,
        // and 2000 + 801 fits. Only the top changes, to 1024 - 675 = 349.
        QTest::newRow("second screen")
            << QRect(2000, 400, 801, 675) << QRect(1920, 0, 1280, 1024) << QPoint(2000, 349);
        // 640 - 801 is negative: when the frame cannot fit, the area's left and top edges win, so
        // the window's upper left corner stays in sight.
        QTest::newRow("wider than the area") << mainWindow << QRect(0, 0, 640, 480) << QPoint(0, 0);
        QTest::newRow("taller only") << mainWindow << QRect(0, 0, 1280, 600) << QPoint(280, 0);
        // An empty area gives no edges to go by, and the frame stays where it is.
        QTest::newRow("no area") << mainWindow << QRect() << QPoint(280, 27);
    }
    void placeWithin()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        // The test's own placeWithin() hides the function of that name, hence the pastimo:: before
        // it.
        QCOMPARE(pastimo::placeWithin(frame, available), expected);
    }

    void localeChangeRereadsTheSeparator()
    {
        // A mark that the system's locale is not expected to use, so the check below can pass only
        // if the event was handled. sendEvent() delivers it before returning.
        setDecimalSeparator('#');
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
        QCOMPARE(QString(QChar(decimalSeparator())), QLocale::system().decimalPoint().left(1));
    }

    // A list given its items after it was made completes typed texts from the start; one made
    // with them makes its completion when first used.
    void choiceEvent_data()
    {
        QTest::addColumn<bool>("madeWithItems");
        QTest::newRow("items given after") << false;
        QTest::newRow("made with items") << true;
    }
    void choiceEvent()
    {
        QFETCH(bool, madeWithItems);
        QStringListModel model({"Mela, con buccia", "Melanzane", "Pane comune", "Pera"});
        ChoiceComboBox list(nullptr, madeWithItems ? &model : nullptr);
        if (!madeWithItems)
            list.setModel(&model);
        list.setCurrentIndex(-1);
        QSignalSpy choices(&list, &ChoiceComboBox::choice);

        // Code never raises it.
        list.choose(1);
        list.setCurrentIndex(2);
        list.clearText();
        QCOMPARE(choices.count(), 0);
        // chosenIndex() answers with the item given to choose(); neither setCurrentIndex(2) nor
        // clearText() has changed it, though the text is now empty.
        QCOMPARE(list.chosenIndex(), 1);
        QCOMPARE(list.currentText(), QString());

        // Typing that completes to an item other than the chosen one raises it once.
        list.choose(-1);
        list.show();
        list.activateWindow();
        list.lineEdit()->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        QTest::keyClicks(list.lineEdit(), QStringLiteral("p"));
        // The typed p stays small, and the rest comes from the first item that starts with it,
        // letter case aside: "Pane comune" and not "Pera".
        QCOMPARE(list.currentText(), QStringLiteral("pane comune"));
        QCOMPARE(choices.count(), 1);
        QTest::keyClicks(list.lineEdit(), QStringLiteral("er"));
        QCOMPARE(list.currentText(), QStringLiteral("pera"));
        QCOMPARE(choices.count(), 2); // "pe" completed to another item, "per" to the same
        QCOMPARE(list.chosenIndex(), 3);
        // Typing that names no item leaves nothing chosen.
        QTest::keyClicks(list.lineEdit(), QStringLiteral("x"));
        QCOMPARE(choices.count(), 2);
        QCOMPARE(list.chosenIndex(), -1);

        // A choice from the list (as the arrow keys and the mouse make it) raises it.
        list.clearText();
        emit list.activated(0);
        QCOMPARE(choices.count(), 3);
        QCOMPARE(list.chosenIndex(), 0);
    }

    // Lists made with their items, each completing typed texts on its own items once it has
    // the focus, whichever was used first.
    void listsCompleteEachOnItsOwn()
    {
        // Both models have an item that starts with "pe", so a list that completed from another's
        // items would show the wrong one. The models are declared before the window and so outlive
        // the lists in it.
        QStringListModel foods({"Mela, con buccia", "Pane comune", "Pera"});
        QStringListModel others({"Pesce spada", "Zucchine"});
        QWidget window;
        auto *first = new ChoiceComboBox(&window, &foods);
        auto *second = new ChoiceComboBox(&window, &others);
        auto *third = new ChoiceComboBox(&window, &foods);
        second->move(0, 30);
        third->move(0, 60);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The first list made is not the first one used, the third shares its model with the
        // first, and the second comes back after the others: its completion must still be on its
        // own items.
        const std::pair<ChoiceComboBox *, QString> typed[] = {
            {second, "pesce spada"}, {first, "pera"}, {third, "pera"}, {second, "pesce spada"}};
        for (const auto &[list, completed] : typed) {
            list->setCurrentIndex(-1);
            list->setFocus();
            QTest::keyClicks(list->lineEdit(), QStringLiteral("pe"));
            QCOMPARE(list->currentText(), completed);
        }
    }

    // The drop-down of a long list opens on the item chosen, in sight and highlighted; keys move
    // through it keeping the current item in sight, and a click chooses the item under it.
    void dropDownOfManyItems_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        // The last item is 199999. Keys at either end stay there, and Page Down from 199998 stops
        // at 199999 rather than going past.
        constexpr int last = kManyItems - 1;
        const int down = Qt::Key_Down, up = Qt::Key_Up, end = Qt::Key_End, home = Qt::Key_Home;
        QTest::newRow("first, Down") << 0 << down << 1;
        QTest::newRow("first, Up") << 0 << up << 0;
        QTest::newRow("middle, Down") << 123456 << down << 123457;
        QTest::newRow("middle, Up") << 123456 << up << 123455;
        QTest::newRow("middle, End") << 123456 << end << last;
        QTest::newRow("last, Home") << last << home << 0;
        QTest::newRow("last, Down") << last << down << last;
        QTest::newRow("next to last, Page Down") << last - 1 << int(Qt::Key_PageDown) << last;
    }
    void dropDownOfManyItems()
    {
        QFETCH(int, chosen);
        QFETCH(int, key);
        QFETCH(int, expected);
        QStringList names;
        names.reserve(kManyItems);
        for (int i = 0; i < kManyItems; ++i)
            names << QStringLiteral("Alimento %1").arg(i, 6, 10, QLatin1Char('0'));
        QStringListModel model(names);
        QWidget window;
        auto *list = new ChoiceComboBox(&window, &model);
        list->setGeometry(10, 10, 300, 24);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        list->choose(chosen);

        list->showPopup();
        QAbstractItemView *view = list->view();
        QTRY_VERIFY(view->isVisible());
        // A row counts as in sight only if the whole of it lies in the viewport. The height is
        // checked first, because a row without a place has an empty rectangle.
        auto inSight = [&](int row) {
            const QRect r = view->visualRect(model.index(row, 0));
            return r.height() > 0 && view->viewport()->rect().contains(r);
        };
        QCOMPARE(view->currentIndex().row(), chosen);
        QVERIFY(inSight(chosen));
        QVERIFY(view->selectionModel()->isSelected(model.index(chosen, 0)));
        // The other way round as well: the point where the row is drawn must lead back to the same
        // row, which the click further down relies on.
        QCOMPARE(view->indexAt(view->visualRect(model.index(chosen, 0)).center()).row(), chosen);

        QTest::keyClick(view, Qt::Key(key));
        QCOMPARE(view->currentIndex().row(), expected);
        QVERIFY2(inSight(expected), qPrintable(QString::number(expected)));

        // The row above the current one (below the first) is chosen by a click.
        const int clicked = expected > 0 ? expected - 1 : 1;
        // For row 0 there is none above, so row 1 is clicked; for 199999 it is 199998. The click
        // goes to a point, so the row must be in sight.
        QVERIFY(inSight(clicked));
        // Made only now, so that it counts the click and not the keys before it.
        QSignalSpy choices(list, &ChoiceComboBox::choice);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(model.index(clicked, 0)).center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(list->currentIndex(), clicked);
        QCOMPARE(list->currentText(), names[clicked]);
        QCOMPARE(choices.count(), 1);
    }

private:
    static constexpr int kManyItems = 200000;
};

int main(int argc, char **argv)
{
    // The program's own application, not a plain QApplication: localeChangeRereadsTheSeparator()
    // sends its event to this object and expects it to react.
    Application app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
