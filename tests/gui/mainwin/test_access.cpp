// The windows for every user: names for screen readers, colours kept readable under a dark desktop
// scheme, pictures drawn for the screen's pixel ratio, and places on screens smaller than the one
// the windows were drawn for. The windows are made by the real start-up, once, after a dark
// palette was set on the application as a dark desktop scheme sets it.
#include "FixtureDb.h"
#include "app/Startup.h"
#include "app/splashU.h"
#include "gui/diary/DiarySession.h"
#include "gui/foods/AlipersU.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/Application.h"
#include "gui/platform/Dialogs.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <tuple>

using namespace pastimo;

namespace {

enum class Window { Main, Editor, Diary };
enum class Said { Name, Value, Description, Label };

QWidget *windowOf(Window w)
{
    switch (w) {
    case Window::Main:
        return Form1;
    case Window::Editor:
        return Alimpers;
    case Window::Diary:
        return Form1->diary().showWindow();
    }
    return nullptr;
}

// One line of an accessibility walk: the role, the name, the value and the control's object name.
struct Walked
{
    QString line;
    bool focusable = false;
    bool named = false;
};

QString roleName(QAccessible::Role role)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// Walks the accessible objects of a window as a screen reader does, down to the controls: the
// rows and cells of tables and lists are not walked (the control itself is what takes the focus).
void walk(QAccessibleInterface *face, const QWidget *top, int depth, std::vector<Walked> &out)
{
    if (!face || !face->isValid() || depth > 30)
        return;
    auto *widget = qobject_cast<QWidget *>(face->object());
    Walked w;
    const QString name = face->text(QAccessible::Name);
    w.named = !name.trimmed().isEmpty();
    // Controls of the window itself: a list's drop-down is a window of its own, shown on demand.
    w.focusable = widget && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
                  !widget->isWindow() && widget->window() == top &&
                  widget->isVisibleTo(widget->window());
    w.line = QStringLiteral("%1%2 | %3 | %4 | %5%6")
                 .arg(QString(depth * 2, u' '), roleName(face->role()), name,
                      face->text(QAccessible::Value),
                      widget ? widget->objectName() : QStringLiteral("-"),
                      w.focusable ? QStringLiteral(" [Tab]") : QString());
    out.push_back(w);
    if (widget && (qobject_cast<QAbstractItemView *>(widget) || !widget->isVisible()))
        return;
    for (int i = 0; i < face->childCount(); ++i)
        walk(face->child(i), top, depth + 1, out);
}

// A control by object name; "name/edit" is the text field of a list, "sesso/M" a sex button.
QWidget *control(Window w, const QString &path)
{
    const QStringList parts = path.split(u'/');
    auto *found = windowOf(w)->findChild<QWidget *>(parts[0]);
    if (!found || parts.size() == 1)
        return found;
    if (parts[1] == u"edit")
        return qobject_cast<QComboBox *>(found)->lineEdit();
    for (auto *button : found->findChildren<QRadioButton *>())
        if (button->text() == parts[1])
            return button;
    return nullptr;
}

// What a screen reader is told: the name, the description, or the text of the first label that
// names the control (a frame's title may follow it, as the frame's controls' common label).
QString said(QWidget *widget, Said what)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return QStringLiteral("<no interface>");
    switch (what) {
    case Said::Name:
        return face->text(QAccessible::Name);
    case Said::Value:
        return face->text(QAccessible::Value);
    case Said::Description:
        return face->text(QAccessible::Description);
    case Said::Label: {
        const auto labels = face->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
    }
    }
    return {};
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop scheme: light text on dark grounds.
QPalette darkScheme()
{
    const QColor window(53, 53, 53), base(30, 30, 30), text(230, 230, 230);
    QPalette p(text, window, window.lighter(150), window.darker(150), window, text, Qt::white, base,
               window);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    return p;
}

QImage pixels(const QPixmap &p)
{
    return p.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<RecordingDialogs> boxes_;

private slots:
    void initTestCase()
    {
        // As a desktop theme gives it: to the application, and to classes of controls.
        QApplication::setPalette(darkScheme());
        QApplication::setPalette(darkScheme(), "QLineEdit");
        fixture::writeFoods(dir_.filePath(QStringLiteral("alimenti.db")), fixture::sampleFoods());
        boxes_ = std::make_unique<RecordingDialogs>();
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        const std::exception_ptr failure = startUp(*static_cast<Application *>(qApp));
        QDir::setCurrent(cwd);
        QVERIFY(!failure);
        QVERIFY(Form1 && Alimpers);
        QVERIFY(boxes_->boxes.empty());
    }

    void namesForScreenReaders_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Said>("what");
        QTest::addColumn<QString>("expected");
        auto row = [](Window w, const QString &path, Said what, const QString &expected) {
            QTest::addRow("%s %s", w == Window::Main ? "main" : "editor", qPrintable(path))
                << w << path << what << expected;
        };
        const Window main = Window::Main;
        struct Meal
        {
            int first, last;
            QString name;
        };
        const Meal meals[] = {{1, 4, "della colazione"},
                              {5, 9, "del pranzo"},
                              {10, 14, "della cena"},
                              {15, 19, "degli spuntini e condimenti"}};
        for (const Meal &meal : meals) {
            for (int n = meal.first; n <= meal.last; ++n) {
                const QString place =
                    QStringLiteral(" %1 %2").arg(n - meal.first + 1).arg(meal.name);
                const QString list = QStringLiteral("ComboBox%1").arg(n);
                row(main, list, Said::Name, "Alimento" + place);
                row(main, list + "/edit", Said::Name, "Alimento" + place);
                row(main, QStringLiteral("gr%1").arg(n), Said::Name, "Grammi" + place);
                row(main, QStringLiteral("cal%1").arg(n), Said::Name, "Kcal" + place);
            }
        }
        // The profile: named by the labels beside them, not by the frame's title.
        for (const auto &[edit, label] :
             {std::pair{"alt", "Altezza"}, {"peso", "Peso"}, {"eta", "Età"}}) {
            row(main, edit, Said::Name, QString::fromUtf8(label));
            row(main, QString(edit) + " label", Said::Label, QString::fromUtf8(label));
        }
        // The profile's lists and their text fields are named by their labels; the item shown
        // is their value.
        for (const auto &[list, label, value] : {std::tuple{"corporatura", "Corporatura", "Media"},
                                                 {"attivita", "Attività", "Moderata"}}) {
            row(main, list, Said::Name, QString::fromUtf8(label));
            row(main, QString(list) + "/edit", Said::Name, QString::fromUtf8(label));
            row(main, QString(list) + " value", Said::Value, QString::fromUtf8(value));
            row(main, QString(list) + "/edit value", Said::Value, QString::fromUtf8(value));
            row(main, QString(list) + " label", Said::Label, QString::fromUtf8(label));
        }
        row(main, "sesso/M", Said::Name, "Sesso maschile");
        row(main, "sesso/F", Said::Name, "Sesso femminile");
        row(main, "sesso", Said::Name, "Sesso");
        row(main, "info", Said::Name, "Informazioni utili");
        row(main, "info", Said::Description, "Apre https://www.pianova.example/ nel browser");
        row(main, "esci", Said::Name, "Esci");
        row(main, "Label2", Said::Name, "Collegamento: scarica gratis Orvi Pianova 1.0");
        row(main, "Image1", Said::Name, "Logo di Orvi Pastimo");
        row(main, "DBGrid1", Said::Name, "Tabella degli alimenti");
        row(main, "GroupBox2", Said::Name, "Calcolo calorie totali");
        row(main, "LMDButton1", Said::Name, "Totale");
        row(main, "LMDButton4", Said::Name, "Calcola");
        // The results say their figure; what it is comes as their description.
        row(main, "pranzo", Said::Name, "0,00");
        row(main, "pranzo", Said::Description, "Kcal del pranzo");
        row(main, "condspunt", Said::Description, "Kcal degli spuntini e condimenti");
        row(main, "BMI", Said::Description, "Indice di massa corporea");

        const Window editor = Window::Editor;
        for (const auto &[button, hint] : {std::pair{"down", "Indietro"},
                                           {"up", "Avanti"},
                                           {"btnnuovo", "Nuovo Alimento"},
                                           {"btndelete", "Cancella alimento"},
                                           {"btnsalva", "Memorizza nuovo alimento"},
                                           {"btnannulla", "Annulla"},
                                           {"LMDButton8", "Esci"}})
            row(editor, button, Said::Name, hint);
        const char *captions[] = {"Alimento", "%edibile",    "Acqua",  "Proteine",
                                  "Lipidi",   "Carboidrati", "Kcal100"};
        for (int i = 0; i < 7; ++i) {
            const QString edit = QStringLiteral("DBEdit%1").arg(i + 1);
            row(editor, edit, Said::Name, captions[i]);
            row(editor, edit + " label", Said::Label, captions[i]);
        }
        row(editor, "DBGrid1", Said::Name, "Tabella degli alimenti");
    }
    void namesForScreenReaders()
    {
        QFETCH(Window, window);
        QFETCH(QString, path);
        QFETCH(Said, what);
        QFETCH(QString, expected);
        QWidget *widget = control(window, path.section(u' ', 0, 0));
        QVERIFY2(widget, qPrintable(path));
        QCOMPARE(said(widget, what), expected);
    }

    // The names stay while the controls are used; the texts the user reads do not change.
    void namesStayWithTheTexts()
    {
        auto *list = Form1->findChild<QComboBox *>(QStringLiteral("ComboBox6"));
        auto *grams = Form1->findChild<QLineEdit *>(QStringLiteral("gr6"));
        list->setCurrentIndex(1);
        grams->setText(QStringLiteral("120"));
        const QString food = list->currentText();
        QVERIFY(!food.isEmpty());
        // The row's name stays; the food chosen is the value, of the list and of its text.
        QCOMPARE(said(list, Said::Name), QStringLiteral("Alimento 2 del pranzo"));
        QCOMPARE(said(list, Said::Value), food);
        QCOMPARE(said(list->lineEdit(), Said::Name), QStringLiteral("Alimento 2 del pranzo"));
        QCOMPARE(said(list->lineEdit(), Said::Value), food);
        QCOMPARE(said(grams, Said::Name), QStringLiteral("Grammi 2 del pranzo"));
        QCOMPARE(said(grams, Said::Description), QString());
        list->setCurrentIndex(-1);
        grams->setText(QStringLiteral("0"));
        for (const auto &[label, text] :
             {std::pair{"Label10", "Altezza"}, {"Label12", "Età"}, {"Label14", "Attività"}})
            QCOMPARE(Form1->findChild<QLabel *>(QString::fromLatin1(label))->text(),
                     QString::fromUtf8(text));
        QCOMPARE(Alimpers->Label2->text(), QStringLiteral("%edibile"));
        QCOMPARE(Form1->findChild<QPushButton *>(QStringLiteral("info"))->text(), QString());
    }

    // Every control that Tab reaches, in each window, has a name a screen reader can say. With
    // PASTIMO_ACCESS_WALK set to a folder, the whole walk of each window is written there.
    void everyFocusableControlIsNamed_data()
    {
        QTest::addColumn<Window>("window");
        QTest::newRow("main") << Window::Main;
        QTest::newRow("editor") << Window::Editor;
        QTest::newRow("diary") << Window::Diary;
    }
    void everyFocusableControlIsNamed()
    {
        QFETCH(Window, window);
        QWidget *w = windowOf(window);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        std::vector<Walked> walked;
        walk(QAccessible::queryAccessibleInterface(w), w, 0, walked);
        w->hide();
        QStringList lines, unnamed;
        for (const Walked &item : walked) {
            lines << item.line;
            if (item.focusable && !item.named)
                unnamed << item.line.trimmed();
        }
        if (const QString folder = qEnvironmentVariable("PASTIMO_ACCESS_WALK"); !folder.isEmpty()) {
            QFile file(folder + u'/' + QString::fromLatin1(QTest::currentDataTag()) + ".txt");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(lines.join(u'\n').toUtf8() + '\n');
        }
        QVERIFY2(lines.size() > 10, qPrintable(lines.join(u'\n')));
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("unnamed:\n") + unnamed.join(u'\n')));
    }

    // The grids take Tab for moving between their cells; Ctrl+Tab and Ctrl+Shift+Tab leave
    // them for the next and the previous control of the Tab chain. In the main window the snack
    // rows come after the grid.
    void gridsAreLeftByCtrlTab_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected"); // "" stays in the grid
        const int ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        const Window main = Window::Main, editor = Window::Editor;
        QTest::newRow("main Tab") << main << int(Qt::Key_Tab) << 0 << "";
        QTest::newRow("main Shift+Tab")
            << main << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "";
        QTest::newRow("main Ctrl+Tab") << main << int(Qt::Key_Tab) << ctrl << "ComboBox15";
        QTest::newRow("main Ctrl+Shift+Tab")
            << main << int(Qt::Key_Backtab) << ctrlShift << "diario";
        QTest::newRow("editor Tab") << editor << int(Qt::Key_Tab) << 0 << "";
        QTest::newRow("editor Ctrl+Tab") << editor << int(Qt::Key_Tab) << ctrl << "btnnuovo";
        QTest::newRow("editor Ctrl+Shift+Tab")
            << editor << int(Qt::Key_Backtab) << ctrlShift << "DBEdit7";
    }
    void gridsAreLeftByCtrlTab()
    {
        QFETCH(Window, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        QWidget *w = windowOf(window);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto *grid = w->findChild<QAbstractItemView *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        grid->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grid->hasFocus());
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QWidget *focus = QApplication::focusWidget();
        if (expected.isEmpty()) {
            QCOMPARE(focus, grid);
            return;
        }
        QWidget *target = w->findChild<QWidget *>(expected);
        QVERIFY2(target, qPrintable(expected));
        QVERIFY2(focus == target || target->isAncestorOf(focus),
                 qPrintable(focus ? focus->objectName() : QStringLiteral("<none>")));
    }

    // Texts against their grounds under the dark desktop scheme set before the windows were made.
    // The minimum is 4.5:1, except for the designed colours that have less on the light palette
    // itself (red, fuchsia, teal and green on the window's grey, the link's blue on white): those
    // keep what they have there.
    void contrastUnderADarkScheme_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("minimum");
        auto row = [](Window w, const QString &name, double minimum) {
            QTest::addRow("%s %s", w == Window::Main ? "main" : "editor", qPrintable(name))
                << w << name << minimum;
        };
        const Window main = Window::Main;
        const double red = 3.4, fuchsia = 2.7, teal = 4.1, green = 4.4, link = 4.3;
        for (const char *name : {"Label4", "Label6", "Label7", "Label8", "Label5", "Label1"})
            row(main, name, red);
        row(main, "Label17", 4.5); // navy on white
        row(main, "Label2", link);
        for (const char *name : {"cena", "Label48", "colazione", "pranzo", "condspunt", "Label9",
                                 "fabbisogno", "Label15", "pesoideale", "Label16", "BMI"})
            row(main, name, fuchsia);
        for (const char *name : {"Label35", "Label37", "Label38", "Label39"}) // blue
            row(main, name, 4.5);
        row(main, "Label44", teal);
        row(main, "Label36", teal);
        row(main, "calorietot", green);
        for (const char *name : {"Label10", "Label11", "Label12", "Label13", "Label14"})
            row(main, name, 4.5);
        for (int n = 1; n <= 19; ++n) {
            row(main, QStringLiteral("ComboBox%1/edit").arg(n), 4.5);
            row(main, QStringLiteral("gr%1").arg(n), 4.5);
            row(main, QStringLiteral("cal%1").arg(n), 4.5); // disabled, blue
        }
        for (const char *name : {"alt", "peso", "eta"})
            row(main, name, 4.5);
        for (int n = 1; n <= 7; ++n) {
            row(Window::Editor, QStringLiteral("Label%1").arg(n), 4.5);
            row(Window::Editor, QStringLiteral("DBEdit%1").arg(n), 4.5);
        }
    }
    void contrastUnderADarkScheme()
    {
        QFETCH(Window, window);
        QFETCH(QString, name);
        QFETCH(double, minimum);
        QWidget *widget = control(window, name);
        QVERIFY2(widget, qPrintable(name));
        const QPalette::ColorGroup group =
            widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QPalette &p = widget->palette();
        // Labels draw on the ground of what they stand on, edits on their own.
        const bool edit = qobject_cast<QLineEdit *>(widget);
        const QColor text = p.color(group, edit ? QPalette::Text : QPalette::WindowText);
        const QColor ground = p.color(group, edit ? QPalette::Base : QPalette::Window);
        const double ratio = contrast(text, ground);
        QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                  .arg(text.name(), ground.name())
                                                  .arg(ratio, 0, 'f', 2)));
    }

    // The pictures in use are those drawn for the screen's pixel ratio, shown at their designed
    // size: at ratio 2 the "@2x" pictures, not the others enlarged.
    void picturesForTheScreen_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("half"); // 0: the whole picture; 1, 2: its left or right half
        const Window main = Window::Main, editor = Window::Editor;
        QTest::newRow("logo") << main << "Image1"
                              << "logo.jpg" << QSize(242, 67) << 0;
        QTest::newRow("info") << main << "info"
                              << "info.png" << QSize(33, 33) << 0;
        QTest::newRow("esci") << main << "esci"
                              << "esci.png" << QSize(24, 24) << 0;
        QTest::newRow("indietro") << editor << "down"
                                  << "indietro.png" << QSize(23, 23) << 0;
        QTest::newRow("avanti") << editor << "up"
                                << "avanti.png" << QSize(23, 23) << 0;
        QTest::newRow("nuovo") << editor << "btnnuovo"
                               << "nuovo.png" << QSize(30, 26) << 0;
        QTest::newRow("cancella") << editor << "btndelete"
                                  << "cancella.png" << QSize(30, 26) << 0;
        QTest::newRow("salva") << editor << "btnsalva"
                               << "salva.png" << QSize(24, 24) << 1;
        QTest::newRow("salva greyed") << editor << "btnsalva"
                                      << "salva.png" << QSize(24, 24) << 2;
        QTest::newRow("annulla greyed") << editor << "btnannulla"
                                        << "annulla.png" << QSize(24, 24) << 2;
        QTest::newRow("spegni") << editor << "LMDButton8"
                                << "spegni.png" << QSize(24, 24) << 0;
    }
    void picturesForTheScreen()
    {
        QFETCH(Window, window);
        QFETCH(QString, name);
        QFETCH(QString, picture);
        QFETCH(QSize, size);
        QFETCH(int, half);
        const int ratio = int(std::ceil(qApp->devicePixelRatio()));
        QWidget *widget = control(window, name);
        QVERIFY(widget);
        QPixmap shown;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            shown = label->pixmap();
        } else {
            auto *button = qobject_cast<QPushButton *>(widget);
            QCOMPARE(button->iconSize(), size);
            shown = button->icon().pixmap(size, ratio, half == 2 ? QIcon::Disabled : QIcon::Normal);
        }
        QCOMPARE(shown.devicePixelRatio(), qreal(ratio));
        QCOMPARE(shown.deviceIndependentSize().toSize(), size);

        QString file = QStringLiteral(":/assets/") + picture;
        if (ratio == 2)
            file.insert(file.lastIndexOf(u'.'), QLatin1String("@2x"));
        // Compared as the screen keeps them.
        QImage drawn = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(!drawn.isNull(), qPrintable(file));
        if (half)
            drawn = drawn.copy(QRect({(half - 1) * drawn.width() / 2, 0}, size * ratio));
        QCOMPARE(pixels(shown), drawn);
    }

    void splashForTheScreen()
    {
        const int ratio = int(std::ceil(qApp->devicePixelRatio()));
        Tsplash made;
        const auto *image = made.findChild<QLabel *>(QStringLiteral("Image1"));
        QVERIFY(image);
        const QPixmap poster = image->pixmap();
        QCOMPARE(poster.devicePixelRatio(), qreal(ratio));
        QCOMPARE(poster.deviceIndependentSize().toSize(), QSize(486, 468));
        QVERIFY(!image->hasScaledContents());
        const QString file = ratio == 2 ? QStringLiteral(":/assets/splash@2x.jpg")
                                        : QStringLiteral(":/assets/splash.jpg");
        QCOMPARE(pixels(poster), QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // Where a window is shown, by the screen the test runs on (each registration of this test
    // has its own; the rows of other screens are skipped). The offscreen platform gives windows a
    // frame of 2 pixels on every side: the main window's frame is 789 x 641, the editor's 596 x
    // 407.
    void placesOnTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Window>("window");
        QTest::addColumn<QPoint>("before");
        QTest::addColumn<QPoint>("expected");
        const QPoint mainPlace(280, 27), editorPlace(173, 230);
        const Window main = Window::Main, editor = Window::Editor;
        const QSize square(800, 800), small(1024, 768), wide(1366, 768);
        QTest::newRow("800x800 main, too wide") << square << main << mainPlace << QPoint(11, 27);
        QTest::newRow("800x800 editor, fits") << square << editor << editorPlace << editorPlace;
        QTest::newRow("800x800 editor left past the corner")
            << square << editor << QPoint(500, 600) << QPoint(204, 393);
        QTest::newRow("800x800 editor left above and left")
            << square << editor << QPoint(-100, -50) << QPoint(0, 0);
        QTest::newRow("1024x768 main, too wide") << small << main << mainPlace << QPoint(235, 27);
        QTest::newRow("1024x768 editor, fits") << small << editor << editorPlace << editorPlace;
        QTest::newRow("1024x768 editor left past the bottom")
            << small << editor << QPoint(173, 500) << QPoint(173, 361);
        QTest::newRow("1366x768 main, fits") << wide << main << mainPlace << mainPlace;
        QTest::newRow("1366x768 editor, fits") << wide << editor << editorPlace << editorPlace;
    }
    void placesOnTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(Window, window);
        QFETCH(QPoint, before);
        QFETCH(QPoint, expected);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        if (available.size() != screen)
            QSKIP("another screen");
        QWidget *w = windowOf(window);
        w->hide();
        w->move(before);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect frame = w->frameGeometry();
        w->hide();
        QCOMPARE(frame.topLeft(), expected);
        QVERIFY2(available.contains(frame) || frame.height() > available.height(),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())));
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestAccess test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_access.moc"
