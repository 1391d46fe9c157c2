// "Calcola": ideal weight, energy requirement and BMI from the profile panel.
#include "MainWindowFixture.h"

#include <QRadioButton>

using namespace mainwin_test;

namespace {
struct Results
{
    QString pesoideale, fabbisogno, bmi;
};
Results results(const Window &w)
{
    return {w.label("pesoideale"), w.label("fabbisogno"), w.label("BMI")};
}
void setText(Window &w, const char *edit, const QString &text)
{
    w.get<QLineEdit>(QString::fromLatin1(edit))->setText(text);
}
// Chooses a profile list item as the user does, with the arrow keys from the current one.
void chooseItem(Window &w, const char *list, int index)
{
    auto *l = w.get<QComboBox>(QString::fromLatin1(list));
    w.focus(l);
    // At one item a press, going from nothing chosen (-1) to item 2 takes three presses of Down.
    // The index must be one that the list has, as nothing else ends the loop.
    while (l->currentIndex() < index)
        QTest::keyClick(l->lineEdit(), Qt::Key_Down);
    while (l->currentIndex() > index)
        QTest::keyClick(l->lineEdit(), Qt::Key_Up);
}
} // namespace

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void startValues()
    {
        Window w;
        w.click("LMDButton4");
        // The figures fit 85 kg and 174 cm: 85 / 1.74² = 28.07, shown as 28,1. The rows of
        // inputsAndResults_data() start from the same values and change one input each.
        QCOMPARE(w.label("pesoideale"), QStringLiteral("74"));
        QCOMPARE(w.label("fabbisogno"), QStringLiteral("3320"));
        QCOMPARE(w.label("BMI"), QStringLiteral("28,1 Sovrappeso"));
        QVERIFY(w.boxes.boxes.empty());
    }

    // Which input changes which result.
    void inputsAndResults_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pesoideale");
        QTest::addColumn<QString>("fabbisogno");
        QTest::addColumn<QString>("bmi");
        // Sex moves the energy figure alone, from 3320 to 2572. So do activity and age, while
        // build reaches only the ideal weight.
        QTest::newRow("sex F") << "sesso"
                               << "F"
                               << "74"
                               << "2572"
                               << "28,1 Sovrappeso";
        QTest::newRow("activity Pesante") << "attivita"
                                          << "2"
                                          << "74"
                                          << "3916"
                                          << "28,1 Sovrappeso";
        QTest::newRow("age 25") << "eta"
                                << "25"
                                << "74"
                                << "3524"
                                << "28,1 Sovrappeso";
        QTest::newRow("build Sottile") << "corporatura"
                                       << "0"
                                       << "66"
                                       << "3320"
                                       << "28,1 Sovrappeso";
        // Height enters the ideal weight and the BMI, 85 / 1.8² = 26.23, but not the energy.
        QTest::newRow("height 180") << "alt"
                                    << "180"
                                    << "79"
                                    << "3320"
                                    << "26,2 Sovrappeso";
        // Weight enters the energy and the BMI, 70 / 1.74² = 23.12, which also changes the class
        // shown; the ideal weight stays at 74.
        QTest::newRow("weight 70") << "peso"
                                   << "70"
                                   << "74"
                                   << "3010"
                                   << "23,1 Normopeso";
    }
    void inputsAndResults()
    {
        QFETCH(QString, input);
        QFETCH(QString, value);
        QFETCH(QString, pesoideale);
        QFETCH(QString, fabbisogno);
        QFETCH(QString, bmi);
        Window w;
        // The sex buttons are reached without a name: the first radio button found leads to its
        // parent, and the second one there is F. A button added before them would change which one
        // is clicked.
        if (input == u"sesso")
            w.form->findChild<QRadioButton *>()
                ->parentWidget()
                ->findChildren<QRadioButton *>()[1]
                ->click();
        else if (input == u"attivita" || input == u"corporatura")
            chooseItem(w, input.toLatin1().constData(), value.toInt());
        else
            setText(w, input.toLatin1().constData(), value);
        w.click("LMDButton4");
        QCOMPARE(w.label("pesoideale"), pesoideale);
        QCOMPARE(w.label("fabbisogno"), fabbisogno);
        QCOMPARE(w.label("BMI"), bmi);
        QVERIFY(w.boxes.boxes.empty());
    }

    void emptyHeight()
    {
        // The first click fills the BMI with 28,1. It still stands after the second, where 70 kg
        // at the old height would have given 23,1, so the label was left alone.
        Window w;
        w.click("LMDButton4");
        setText(w, "alt", QString());
        setText(w, "peso", QStringLiteral("70"));
        w.click("LMDButton4");
        // The missing height is met twice: the ideal weight asks for it in a plain message, then
        // the BMI fails to convert the empty text. The energy is still worked out from the new
        // weight, 3010.
        QCOMPARE(w.boxes.boxes.size(), std::size_t(2));
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("Inserire un valore in cm per l'altezza"));
        QVERIFY(w.boxes.boxes[0].icon == pastimo::BoxSpec::Icon::None);
        QCOMPARE(w.boxes.boxes[0].caption, QStringLiteral("Orvi Pastimo 1.1"));
        QCOMPARE(w.boxes.boxes[1].text, QStringLiteral("'' is not a valid floating point value."));
        QVERIFY(w.boxes.boxes[1].icon == pastimo::BoxSpec::Icon::Stop);
        QCOMPARE(w.label("pesoideale"), QStringLiteral("0"));
        QCOMPARE(w.label("fabbisogno"), QStringLiteral("3010"));
        QCOMPARE(w.label("BMI"), QStringLiteral("28,1 Sovrappeso"));
    }

    void emptyWeight()
    {
        Window w;
        w.click("LMDButton4");
        setText(w, "alt", QStringLiteral("180"));
        setText(w, "peso", QString());
        w.click("LMDButton4");
        QCOMPARE(w.boxes.boxes.size(), std::size_t(2));
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("Inserire peso ed età"));
        QCOMPARE(w.boxes.boxes[1].text, QStringLiteral("'' is not a valid floating point value."));
        // Of the new inputs only the height is used, 180 cm giving 79. The BMI still shows 28,1
        // from the first click, though the height has changed.
        QCOMPARE(w.label("pesoideale"), QStringLiteral("79"));
        QCOMPARE(w.label("fabbisogno"), QStringLiteral("0"));
        QCOMPARE(w.label("BMI"), QStringLiteral("28,1 Sovrappeso"));
    }

    void emptyAge()
    {
        Window w;
        setText(w, "eta", QString());
        w.click("LMDButton4");
        // One box only, since the BMI needs no age. There was no earlier click, so its 28,1 comes
        // from this one.
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("Inserire peso ed età"));
        QCOMPARE(w.label("pesoideale"), QStringLiteral("74"));
        QCOMPARE(w.label("fabbisogno"), QStringLiteral("0"));
        QCOMPARE(w.label("BMI"), QStringLiteral("28,1 Sovrappeso"));
    }

    void ageTooLargeForAnInteger()
    {
        Window w;
        // Eleven digits exceed the largest 32-bit integer, 2147483647. The failed conversion ends
        // the handler midway: the ideal weight for 180 cm is already shown, while the energy and
        // the BMI stay at 0.
        setText(w, "eta", QStringLiteral("99999999999"));
        setText(w, "alt", QStringLiteral("180"));
        w.click("LMDButton4");
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        QCOMPARE(w.boxes.boxes[0].text,
                 QStringLiteral("'99999999999' is not a valid integer value."));
        QCOMPARE(w.label("pesoideale"), QStringLiteral("79"));
        QCOMPARE(w.label("fabbisogno"), QStringLiteral("0"));
        QCOMPARE(w.label("BMI"), QStringLiteral("0"));
    }

    void heightZeroDividesByZero()
    {
        Window w;
        setText(w, "alt", QStringLiteral("0"));
        // Zero is a value and not a missing one, so no request for a height appears. The ideal
        // weight and the energy are done before the BMI divides by the squared height and fails.
        w.click("LMDButton4");
        QCOMPARE(w.label("pesoideale"), QStringLiteral("0"));
        QCOMPARE(w.label("fabbisogno"), QStringLiteral("3320"));
        QCOMPARE(w.label("BMI"), QStringLiteral("0"));
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("Floating point division by zero."));
    }

    void pulisciThenCalcola()
    {
        Window w;
        chooseItem(w, "corporatura", 3);
        w.click("LMDButton4");
        const Results before = results(w);
        // Item 3 gives 75 and the starting item 74, so a return to the starting build would show
        // in the comparisons below.
        QCOMPARE(before.pesoideale, QStringLiteral("75"));
        w.click("LMDButton3");
        QCOMPARE(w.get<QComboBox>("corporatura")->currentText(), QString());
        QCOMPARE(w.get<QComboBox>("attivita")->currentText(), QString());
        QCOMPARE(results(w).bmi, before.bmi); // "Pulisci" leaves the results
        // The lists now show no text, yet the same figures come out: "Pulisci" empties what is
        // shown, and the items chosen still count. Erasing by keyboard differs, see
        // erasedBuildCountsAsNone().
        w.click("LMDButton4");
        QCOMPARE(results(w).pesoideale, before.pesoideale);
        QCOMPARE(results(w).fabbisogno, before.fabbisogno);
        QCOMPARE(results(w).bmi, before.bmi);
    }

    // Erasing a profile list's text leaves no item chosen.
    void erasedBuildCountsAsNone()
    {
        Window w;
        auto *l = w.get<QComboBox>(QStringLiteral("corporatura"));
        w.focus(l);
        // The cursor goes to the end with nothing selected, so that Backspace eats the text from
        // its last letter.
        l->lineEdit()->end(false);
        while (!l->currentText().isEmpty())
            QTest::keyClick(l->lineEdit(), Qt::Key_Backspace);
        w.click("LMDButton4");
        QCOMPARE(w.label("pesoideale"), QStringLiteral("0"));
        QCOMPARE(w.label("fabbisogno"), QStringLiteral("3320"));
    }
};

int main(int argc, char **argv)
{
    // The program's own application object is made here in place of the one QTEST_MAIN would make,
    // and before any window.
    pastimo::Application app(argc, argv);
    TestProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_profile.moc"
