// Qt's own windows in the user's language (run under an Italian locale), while the boxes whose
// captions are fixed keep them.
#include "gui/platform/Application.h"
#include "gui/platform/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace pastimo;

// Checks the wording of Qt's dialogs on two levels. One data-driven test asks the translation
// lookup directly for strings of the file, print and preview dialogs, without opening any of them.
// The other opens real message boxes through MessageBoxDialogs, reads the button captions from a
// timer while the box is modal, and closes it. Both rely on the Application that main builds
// before the tests run.
class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void qtDialogsSpeakItalian_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("italian");
        QTest::newRow("file dialog folder") << "QFileDialog"
                                            << "Look in:"
                                            << "Cerca in:";
        QTest::newRow("file dialog name") << "QFileDialog"
                                          << "File &name:"
                                          << "&Nome del file:";
        QTest::newRow("print dialog options") << "QPrintDialog"
                                              << "&Options >>"
                                              << "&Opzioni >>";
        QTest::newRow("print dialog print") << "QPrintDialog"
                                            << "&Print"
                                            << "Stam&pa";
        QTest::newRow("preview fit width") << "QPrintPreviewDialog"
                                           << "Fit width"
                                           << "Adatta alla larghezza";
    }
    void qtDialogsSpeakItalian()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, italian);
        // translate() hands back the source text when no translation matches, so a missing entry
        // shows up as English here. Context and source must match exactly, including "&" and ">>".
        QCOMPARE(QCoreApplication::translate(context.toLatin1(), source.toLatin1()), italian);
    }

    // The real boxes: the delete question's "OK" and "Cancel", and the error box's "OK", stay
    // as they are although Qt would say "Annulla".
    void fixedCaptionsOfTheBoxes_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("ok") << int(BoxSpec::Buttons::Ok) << QStringList{"OK"};
        QTest::newRow("ok cancel")
            << int(BoxSpec::Buttons::OkCancel) << QStringList{"OK", "Cancel"};
        QTest::newRow("yes no") << int(BoxSpec::Buttons::YesNo) << QStringList{"&Sì", "&No"};
    }
    void fixedCaptionsOfTheBoxes()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        QStringList seen;
        QTimer poll;
        // show() is expected to block in the box's own event loop, so the captions have to be read
        // from a timer started beforehand.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A tick can come before the box is active; the timer keeps running and tries again 10
            // ms later.
            if (!box)
                return;
            poll.stop();
            for (QAbstractButton *b : box->buttons())
                seen << b->text();
            // Closing the box lets show() return, after the captions are copied into seen.
            box->reject();
        });
        poll.start(10);
        MessageBoxDialogs real;
        real.show({QStringLiteral("Orvi Pastimo"), QStringLiteral("Testo"), BoxSpec::Icon::None,
                   BoxSpec::Buttons(buttons)});
        // Button order varies with the platform style, so both lists are sorted: {"OK", "Cancel"}
        // is compared as {"Cancel", "OK"}.
        seen.sort();
        captions.sort();
        QCOMPARE(seen, captions);
    }
};

// Written out because QTEST_MAIN would create a plain QApplication instead of Application.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_translations.moc"
