// Builds the real main window on a small food database in a temporary folder.
#pragma once

#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/Application.h"
#include "gui/platform/Dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace mainwin_test {

using pastimo::fixture::food;

// kcal100 is the last number; the others do not matter to the window.
inline pastimo::FoodValues kcalFood(const QString &name, std::optional<double> kcal)
{
    // The null kcal of "Acqua" in menuFoods() passes through here unchanged, so a food without
    // kcal sits in the list beside the others.
    return food(name, {100, 50, 1, 1, 1, kcal});
}

inline std::vector<pastimo::FoodValues> menuFoods()
{
    return {
        kcalFood(QStringLiteral("Zucchine"), 37), kcalFood(QStringLiteral("Mela"), 52.5),
        kcalFood(QStringLiteral("banana"), 89),   kcalFood(QStringLiteral("Olio d'oliva"), 884),
        kcalFood(QStringLiteral("Caffè"), 2),     kcalFood(QStringLiteral("Acqua"), std::nullopt),
        kcalFood(QStringLiteral("Cento"), 100),
    };
}

// Members go in reverse order of declaration: the form first, then the boxes, and the temporary
// folder with the database last. Moving dir below form would delete the file under a window still
// in use.
struct Window
{
    QTemporaryDir dir;
    pastimo::RecordingDialogs boxes;
    std::unique_ptr<TForm1> form;
    int beeps = 0;

    explicit Window(const std::vector<pastimo::FoodValues> &foods = menuFoods())
    {
        // The separator and the database come before the form, which gets the path at
        // construction. Form1 is set only once the constructor has returned, so the form's own
        // constructor can't rely on it.
        pastimo::setDecimalSeparator(',');
        pastimo::setApplicationTitle(QStringLiteral("Orvi Pastimo 1.1"));
        pastimo::fixture::writeFoods(path(), foods);
        form = std::make_unique<TForm1>(path());
        Form1 = form.get();
        pastimo::setBeepHandler([this] { ++beeps; });
    }
    ~Window()
    {
        // The handler captures this, so it is taken away before the counter it increments is gone.
        pastimo::setBeepHandler({});
        Form1 = nullptr;
    }
    QString path() const { return dir.filePath(QStringLiteral("alimenti.db")); }

    template<class T = QWidget>
    T *get(const QString &name) const
    {
        // A wrong name or type aborts the whole run through qFatal(), so callers use the pointer
        // unchecked.
        T *w = form->components().find<T>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    QComboBox *list(int row) const { return get<QComboBox>(QStringLiteral("ComboBox%1").arg(row)); }
    QLineEdit *grams(int row) const { return get<QLineEdit>(QStringLiteral("gr%1").arg(row)); }
    QLineEdit *kcal(int row) const { return get<QLineEdit>(QStringLiteral("cal%1").arg(row)); }
    QString label(const char *name) const { return get<QLabel>(QString::fromLatin1(name))->text(); }

    // Chooses a food as the user does: typing into the list until it completes.
    void chooseByTyping(int row, const QString &typed)
    {
        QComboBox *l = list(row);
        focus(l->lineEdit());
        // With the old text selected, the first key replaces it instead of adding to it.
        l->lineEdit()->selectAll();
        QTest::keyClicks(l->lineEdit(), typed);
    }
    // Replaces the grams by typing: backspace over the old text, then the digits.
    void typeGrams(int row, const QString &digits)
    {
        QLineEdit *e = grams(row);
        focus(e);
        // end(false) drops any selection and puts the cursor after the last character, so that
        // each backspace removes one and the loop ends on an empty field.
        e->end(false);
        while (!e->text().isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, digits);
    }
    void click(const char *button) const
    {
        QTest::mouseClick(get<QWidget>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    void focus(QWidget *w)
    {
        // Keys and focus need an exposed window, so the form is shown at the first use only. A
        // failed QVERIFY here leaves focus() alone: the caller goes on, with the failure recorded.
        if (!form->isVisible()) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
        form->activateWindow();
        w->setFocus();
    }
};

} // namespace mainwin_test
