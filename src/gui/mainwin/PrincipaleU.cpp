/*
 * Runs the main window: nineteen meal rows of food, grams and kilocalories, the meal totals, a
 * body profile and a grid over the food table. The constructor builds the controls, opens the
 * table, fills the shared name list and only then connects the handlers. From then on a changed
 * food or grams goes through updateRow, which finds the food's record and writes the row's
 * kilocalories; the totals are added up from those texts on request. Rows are tied together by
 * control names and tags, so both must keep their numbering. composition and putComposition carry
 * the window's state to the diary and back.
 */
#include "gui/mainwin/PrincipaleU.h"

#include "arith/Currency.h"
#include "arith/Nutrition.h"
#include "core/diary/Composition.h"
#include "core/foods/FoodTable.h"
#include "core/startup/NameOrder.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/foods/AlipersU.h"
#include "gui/foods/DataSource.h"
#include "gui/foods/FoodGrid.h"
#include "gui/foods/SearchBox.h"
#include "gui/mainwin/PortionsDialog.h"
#include "gui/platform/Application.h"
#include "gui/platform/ChoiceComboBox.h"
#include "gui/platform/Controls.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Fonts.h"
#include "gui/platform/Handlers.h"
#include "gui/platform/Pictures.h"
#include "gui/platform/Placement.h"
#include "gui/recipes/RecipeWindow.h"
#include "gui/report/ReportActions.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <algorithm>
#include <optional>

#ifndef PASTIMO_SISTER_URL
// A default only: a build that defines the address itself keeps its own.
#define PASTIMO_SISTER_URL "https://www.pianova.example/"
#endif

TForm1 *Form1 = nullptr;

namespace {
// Kept outside the window because FormCreate runs it from within the constructor: the step has to
// be set before the window is made.
std::function<void()> g_creationStep;
} // namespace

void TForm1::setCreationStep(std::function<void()> step)
{
    g_creationStep = std::move(step);
}

using pastimo::FontFace;
using pastimo::layoutFont;

namespace {

constexpr auto kAlimento = pastimo::FoodField::Alimento;
constexpr auto kKcal100 = pastimo::FoodField::Kcal100;

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);
const QColor kFuchsia(255, 0, 255);
const QColor kTeal(0, 128, 128);
const QColor kGreen(0, 128, 0);
const QColor kLinkBlue(0, 128, 192);

// Where each meal row stands in the scrolling area.
struct RowPlace
{
    // Each control has its own top because a few rows are designed slightly out of line: row 9 has
    // its list at 271 and its grams at 269.
    int listTop, gramsTop, kcalTop;
};
// Indexed by the row number less one. The wider gaps after rows 4, 9 and 14 hold the next meal's
// heading: row 4 stands at 117 and row 5 at 173, with the heading of the lunch at 154 between
// them.
constexpr RowPlace kRows[19] = {
    {41, 41, 41},    {65, 65, 65},    {90, 90, 90},    {117, 117, 117}, {173, 173, 173},
    {197, 197, 197}, {219, 219, 219}, {242, 242, 242}, {271, 269, 269}, {326, 328, 328},
    {355, 355, 355}, {382, 382, 382}, {410, 409, 410}, {434, 434, 434}, {494, 496, 496},
    {523, 523, 523}, {550, 550, 550}, {577, 577, 577}, {604, 604, 604},
};

void setColor(QWidget *w, const QColor &color)
{
    // Both roles are set because labels draw their text with WindowText and edits with Text, and
    // this serves the two.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

QLabel *placeLabel(QLabel *label, int left, int top, const QString &caption, const QFont &font,
                   const QColor *color)
{
    label->setFont(font);
    if (color)
        setColor(label, *color);
    label->move(left, top);
    pastimo::setCaption(label, caption);
    return label;
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

QString fromUtf8(const std::string &s)
{
    return QString::fromStdString(s);
}

void showPlainMessage(const std::string &text)
{
    // Handed to fabbenerg and pesoidea as their way to speak to the user, so the arithmetic itself
    // needs no window.
    pastimo::showMessage(QString::fromStdString(text));
}

// Sets an edit's text from code; its change event runs at once and its error is ours.
void setEditText(QLineEdit *edit, const QString &text)
{
    pastimo::fromCode([&] { edit->setText(text); });
}

} // namespace

TForm1::TForm1(const QString &databasePath, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvi Pastimo 1.0"));
    setFont(layoutFont(FontFace::SansSerif, 11));
    // The designed outer size is 801 x 675 at 280, 27; Qt places the client area.
    resize(785, 637);
    move(280, 27);

    // The order of these steps matters. The table opens once the grid and data source exist,
    // FormCreate needs the open table, and bindEvents comes after both so that the values set so
    // far do not run the handlers. The steps that follow look controls up by name, so they need
    // them all built.
    buildControls();
    alimenti->open(databasePath);
    // An error of the creation handler is shown as any handler's; the window is made all the same.
    pastimo::invokeHandler([this] { FormCreate(this); });
    bindEvents();
    setTabOrder();
    nameControls();
    buildExtras();
    // The diary file sits beside the food table's; nothing of it is opened yet.
    const QString diaryPath =
        QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("diario.db"));
    // The two functions let the session read and fill the window without knowing its controls. The
    // composition passed after them is the window's state at the start, taken when the rows have
    // been set up and the profile has its first values.
    diary_ = new pastimo::DiarySession(
        diaryPath, {[this] { return composition(); }, [this](const auto &c) { putComposition(c); }},
        composition(), this);
}

TForm1::~TForm1()
{
    // No handler runs while the controls go.
    for (QObject *object : components_.items()) {
        // The child controls are deleted by the base class after this body, when the TForm1 part
        // is already gone. A signal or a filtered event arriving then would call into an object
        // half destroyed.
        object->disconnect(this);
        object->removeEventFilter(this);
    }
    // Cleared only if it still points here, so that destroying another window does not wipe out
    // the pointer to the current one.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildControls()
{
    using pastimo::ChoiceComboBox;
    using pastimo::ClickLabel;
    auto &c = components_;
    // Made first so that the grid can bind to them.
    alimenti = new pastimo::FoodTable(this);
    DataSource1 = new pastimo::DataSource(alimenti, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    const QFont sansBold = layoutFont(FontFace::SansSerif, 11, true);
    const QFont arialBold = layoutFont(FontFace::Arial, 13, true);

    Panel1 = c.make<QFrame>(this, "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    {
        QPalette p = Panel1->palette();
        p.setColor(QPalette::Window, p.color(QPalette::Light));
        p.setColor(QPalette::Window, Qt::white);
        Panel1->setPalette(p);
    }
    Panel1->setGeometry(0, 0, width(), 69);

    Image1 = c.make<QLabel>(Panel1, "Image1");
    Image1->setPixmap(pastimo::picture(QStringLiteral(":/assets/logo.jpg")));
    Image1->setGeometry(4, 0, 242, 67);

    Label2 = c.make<ClickLabel>(Panel1, "Label2");
    Label2->setText(QStringLiteral("Scarica gratis Orvi Pianova 1.0 su ") +
                    QStringLiteral(PASTIMO_SISTER_URL));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setWordWrap(true);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setFont(layoutFont(FontFace::ArialBlack, 16, true, true));
    setColor(Label2, kLinkBlue);
    Label2->setGeometry(220, 40, 561, 25);

    Label17 = c.make<QLabel>(Panel1, "Label17");
    Label17->setText(QStringLiteral(
        "Sai che oltre Orvi Pastimo 1.0 puoi scaricare gratis anche Orvi PIANOVA 1.0 ?  Orvi "
        "Pianova 1.0 è un programma gratis per l'elaborazione e la stampa di diete "
        "personalizzate."));
    Label17->setWordWrap(true);
    Label17->setFont(sansBold);
    setColor(Label17, kNavy);
    // The width is fixed first, so adjustSize can change only the height, to what the wrapped text
    // needs.
    Label17->setFixedWidth(449);
    Label17->move(264, 2);
    Label17->adjustSize();

    info = c.make<QPushButton>(Panel1, "info", 100);
    info->setIcon(QIcon(pastimo::picture(QStringLiteral(":/assets/info.png"))));
    info->setIconSize(QSize(33, 33));
    info->setToolTip(QStringLiteral("Informazioni utili."));
    info->setGeometry(714, 5, 30, 31);

    esci = c.make<QPushButton>(Panel1, "esci", 100);
    esci->setIcon(QIcon(pastimo::picture(QStringLiteral(":/assets/esci.png"))));
    esci->setIconSize(QSize(24, 24));
    esci->setToolTip(QStringLiteral("Esci"));
    esci->setCursor(Qt::PointingHandCursor);
    esci->setGeometry(748, 5, 32, 31);

    LMDScrollBox1 = c.make<QScrollArea>(this, "LMDScrollBox1");
    LMDScrollBox1->setFrameShape(QFrame::NoFrame);
    // The area only scrolls: it is no Tab stop, and a click on its empty space leaves the focus
    // where it was.
    LMDScrollBox1->setFocusPolicy(Qt::NoFocus);
    // The content has a fixed size, so the controls keep their designed places at any window size
    // and the area scrolls over what does not fit. setWidget makes the scroll area its owner.
    scrollContent_ = new QWidget;
    scrollContent_->setFixedSize(773 + 4, 625 + 4);
    LMDScrollBox1->setWidget(scrollContent_);
    LMDScrollBox1->setGeometry(0, 69, width(), height() - 69);
    QWidget *area = scrollContent_;

    placeLabel(c.make<QLabel>(area, "Label4"), 424, 23, QStringLiteral("kCal"), sansBold, &kRed);
    placeLabel(c.make<QLabel>(area, "Label6"), 35, 154, QStringLiteral("Alimenti del pranzo"),
               sansBold, &kRed);
    placeLabel(c.make<QLabel>(area, "Label7"), 35, 307, QStringLiteral("Alimento della cena"),
               sansBold, &kRed);
    placeLabel(c.make<QLabel>(area, "Label8"), 39, 22, QStringLiteral("Alimenti della colazione"),
               sansBold, &kRed);
    placeLabel(c.make<QLabel>(area, "Label5"), 358, 23, QStringLiteral("Grammi"), sansBold, &kRed);
    placeLabel(c.make<QLabel>(area, "Label1"), 35, 475, QStringLiteral("Spuntini e Condimenti"),
               sansBold, &kRed);

    // Empty at this point: the lists are made on it here and FormCreate fills it once the table is
    // open.
    foodNames_ = new pastimo::NameList(this);
    // The meal rows take the bold font from the area they are made in: a font set on a list
    // would make its drop-down view at once.
    area->setFont(sansBold);
    // Makes a run of rows in three passes: the lists, then the grams, then the kilocalories. The
    // passes must stay in this order, because the component list keeps it and updateRow relies on
    // meeting a row's grams before its kilocalories.
    auto makeRows = [&](int from, int to) {
        for (int n = from; n <= to; ++n) {
            // The number in the name and the tag of 100 plus the number are how the handlers find
            // a row's three controls: row 7 has ComboBox7, gr7 and cal7, all tagged 107.
            const QByteArray name = "ComboBox" + QByteArray::number(n);
            // Made with the shared items; it completes typed texts on them once first used.
            auto *list = c.make<ChoiceComboBox>(area, name.constData(), 100 + n, foodNames_);
            // The blue is the text's: lists of one palette share the pictures the style draws
            // them with.
            setColor(list->lineEdit(), kBlue);
            list->setGeometry(n <= 4 ? 32 : 33, kRows[n - 1].listTop, 313, 21);
            list->setCurrentIndex(-1);
            // Ctrl+F or F3 opens a search of the foods by any words of their name.
            pastimo::enableFoodSearch(list, alimenti);
        }
        for (int n = from; n <= to; ++n) {
            const QByteArray name = "gr" + QByteArray::number(n);
            auto *edit = c.make<QLineEdit>(area, name.constData(), 100 + n);
            edit->setText(QStringLiteral("0"));
            setColor(edit, kBlue);
            const int left = n == 1 ? 355 : (n <= 4 ? 356 : 357);
            edit->setGeometry(left, kRows[n - 1].gramsTop, n == 1 ? 49 : 50, 21);
        }
        for (int n = from; n <= to; ++n) {
            const QByteArray name = "cal" + QByteArray::number(n);
            auto *edit = c.make<QLineEdit>(area, name.constData(), 100 + n);
            edit->setReadOnly(true);
            // Disabled as well as read-only, so that a result takes no focus and is passed over by
            // the Tab key.
            edit->setEnabled(false);
            setColor(edit, kBlue);
            edit->setGeometry(n <= 4 ? 418 : 419, kRows[n - 1].kcalTop, 50, 21);
        }
    };
    // The snack rows are made after the group box, by the second call below; setTabOrder keeps the
    // same sequence for the keyboard.
    makeRows(1, 14);

    GroupBox2 = c.make<pastimo::TitledFrame>(area, "GroupBox2");
    // The totals and the profile keep the window's font.
    GroupBox2->setFont(font());
    GroupBox2->setTitle(QStringLiteral("Calcolo calorie totali"));
    GroupBox2->setGeometry(476, 34, 297, 586);
    QWidget *g = GroupBox2;
    const QString zero2 = QStringLiteral("0,00");

    cena = placeLabel(c.make<QLabel>(g, "cena"), 149, 56, zero2, arialBold, &kFuchsia);
    placeLabel(c.make<QLabel>(g, "Label48"), 145, 12, QStringLiteral("Kcal"), arialBold, &kFuchsia);
    placeLabel(c.make<QLabel>(g, "Label35"), 16, 56, QStringLiteral("Cena"), arialBold, &kBlue);
    placeLabel(c.make<QLabel>(g, "Label37"), 16, 80, QStringLiteral("Pranzo"), arialBold, &kBlue);
    placeLabel(c.make<QLabel>(g, "Label38"), 16, 32, QStringLiteral("Colazione"), arialBold,
               &kBlue);
    placeLabel(c.make<QLabel>(g, "Label39"), 16, 104, QStringLiteral("Cond. e spunt."), arialBold,
               &kBlue);
    placeLabel(c.make<QLabel>(g, "Label44"), 108, 146, QStringLiteral("Kcal"), arialBold, &kTeal);
    placeLabel(c.make<QLabel>(g, "Label36"), 16, 146, QStringLiteral("Calorie Tot."), arialBold,
               &kTeal);
    colazione = placeLabel(c.make<QLabel>(g, "colazione"), 149, 32, zero2, arialBold, &kFuchsia);
    pranzo = placeLabel(c.make<QLabel>(g, "pranzo"), 149, 80, zero2, arialBold, &kFuchsia);
    condspunt = placeLabel(c.make<QLabel>(g, "condspunt"), 149, 104, zero2, arialBold, &kFuchsia);
    calorietot = placeLabel(c.make<QLabel>(g, "calorietot"), 149, 146, zero2, arialBold, &kGreen);

    const QColor windowText = palette().color(QPalette::WindowText);
    placeLabel(c.make<QLabel>(g, "Label9"), 16, 360, QStringLiteral("Fabb. Energ. Kcal"), sansBold,
               &kFuchsia);
    fabbisogno = placeLabel(c.make<QLabel>(g, "fabbisogno"), 128, 360, QStringLiteral("0"),
                            sansBold, &kFuchsia);
    placeLabel(c.make<QLabel>(g, "Label10"), 32, 272, QStringLiteral("Altezza"), sansBold,
               &windowText);
    placeLabel(c.make<QLabel>(g, "Label11"), 128, 272, QStringLiteral("Peso"), sansBold,
               &windowText);
    placeLabel(c.make<QLabel>(g, "Label12"), 208, 272, QStringLiteral("Età"), sansBold,
               &windowText);
    placeLabel(c.make<QLabel>(g, "Label13"), 8, 304, QStringLiteral("Corporatura"), sansBold,
               &windowText);
    placeLabel(c.make<QLabel>(g, "Label14"), 32, 336, QStringLiteral("Attività"), sansBold,
               &windowText);
    placeLabel(c.make<QLabel>(g, "Label15"), 48, 376, QStringLiteral("Peso Ideale"), sansBold,
               &kFuchsia);
    pesoideale = placeLabel(c.make<QLabel>(g, "pesoideale"), 128, 376, QStringLiteral("0"),
                            sansBold, &kFuchsia);
    placeLabel(c.make<QLabel>(g, "Label16"), 96, 392, QStringLiteral("BMI"), sansBold, &kFuchsia);
    BMI = placeLabel(c.make<QLabel>(g, "BMI"), 128, 392, QStringLiteral("0"), sansBold, &kFuchsia);

    auto button = [&](const char *name, int left, int top, const char *caption) {
        auto *b = c.make<QPushButton>(g, name);
        b->setText(QString::fromUtf8(caption));
        b->setCursor(Qt::PointingHandCursor);
        b->setGeometry(left, top, 75, 25);
        return b;
    };
    LMDButton1 = button("LMDButton1", 6, 176, "Totale");
    LMDButton2 = button("LMDButton2", 88, 176, "Alimenti");
    LMDButton3 = button("LMDButton3", 168, 176, "Pulisci");

    auto edit = [&](const char *name, int left, const char *text) {
        auto *e = c.make<QLineEdit>(g, name);
        e->setText(QString::fromUtf8(text));
        e->setGeometry(left, 264, 41, 21);
        return e;
    };
    peso = edit("peso", 160, "85");
    alt = edit("alt", 80, "174");
    eta = edit("eta", 232, "30");

    // chosen counts from 0: 2 is "Media" for the build and 1 is "Moderata" for the activity. The
    // same indexes go to the arithmetic and into the diary's compositions, so reordering the items
    // would change the meaning of days already saved.
    auto profileList = [&](const char *name, int top, const QStringList &items, int chosen) {
        auto *list = c.make<ChoiceComboBox>(g, name);
        list->addItems(items);
        list->choose(chosen);
        list->setGeometry(80, top, 113, 21);
        return list;
    };
    corporatura = profileList("corporatura", 296,
                              {QStringLiteral("Sottile"), QStringLiteral("Normale"),
                               QStringLiteral("Media"), QStringLiteral("Robusta")},
                              2);
    attivita = profileList(
        "attivita", 328,
        {QStringLiteral("Leggera"), QStringLiteral("Moderata"), QStringLiteral("Pesante")}, 1);

    sesso = c.make<pastimo::TitledFrame>(g, "sesso");
    sesso->setTitle(QStringLiteral("sesso"));
    sesso->setGeometry(80, 224, 89, 33);
    sessoM_ = new QRadioButton(QStringLiteral("M"), sesso);
    sessoF_ = new QRadioButton(QStringLiteral("F"), sesso);
    sessoM_->setGeometry(8, 14, 38, 17);
    sessoF_->setGeometry(48, 14, 38, 17);
    sessoM_->setChecked(true);
    // The group is one Tab stop, on the button checked; the other is reached by the arrows.
    auto tabStop = [this] {
        for (QRadioButton *button : {sessoM_, sessoF_})
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    tabStop();
    connect(sessoM_, &QRadioButton::toggled, this, tabStop);

    LMDButton4 = button("LMDButton4", 16, 416, "Calcola");

    // The grid takes a data source, so it is made directly rather than through the component list,
    // and has to be named and added by hand.
    DBGrid1 = new pastimo::FoodGrid(DataSource1, g);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    c.add(DBGrid1);
    DBGrid1->setGeometry(0, 456, 297, 129);
    DBGrid1->horizontalHeader()->setFont(layoutFont(FontFace::SansSerif, 11));

    makeRows(15, 19);

    // The table and its data source come last in the component list, as the window defines them.
    alimenti->setObjectName(QStringLiteral("alimenti"));
    c.add(alimenti);
    for (pastimo::FoodField field : pastimo::allFoodFields)
        c.add(alimenti->fieldObject(field));
    c.add(DataSource1);
}

void TForm1::bindEvents()
{
    using pastimo::invokeHandler;
    // Handlers are called through invokeHandler, so that an error in one is shown to the user
    // instead of escaping as an exception through Qt's signal code.
    connect(Label2, &pastimo::ClickLabel::clicked, this,
            [this] { invokeHandler([this] { Label2Click(Label2); }); });
    connect(info, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { infoClick(info); }); });
    connect(esci, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { esciClick(esci); }); });
    connect(LMDButton1, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { LMDButton1Click(LMDButton1); }); });
    connect(LMDButton2, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { LMDButton2Click(LMDButton2); }); });
    connect(LMDButton3, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { LMDButton3Click(LMDButton3); }); });
    connect(LMDButton4, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { LMDButton4Click(LMDButton4); }); });
    connect(alimenti, &pastimo::FoodTable::afterEdit, this,
            [this] { invokeHandler([this] { alimentiAfterEdit(alimenti); }); });

    // The row controls are found by type and name rather than listed one by one, which is why this
    // runs only when they have all been made.
    for (QObject *object : components_.items()) {
        const QString name = object->objectName();
        if (auto *list = qobject_cast<pastimo::ChoiceComboBox *>(object)) {
            // The two profile lists compute nothing when chosen: they are read when "Calcola" is
            // pressed, and updateRow would take their tag for a row's.
            if (list == corporatura || list == attivita)
                continue;
            connect(list, &pastimo::ChoiceComboBox::choice, this,
                    [this, list] { invokeHandler([this, list] { ComboBox1Select(list); }); });
        } else if (auto *edit = qobject_cast<QLineEdit *>(object)) {
            // The names starting with "gr" are the nineteen grams edits. They get both the change
            // signal and the key filter; the three profile edits get the filter alone, and the
            // kilocalories neither, so writing a result does not start another calculation.
            const bool grams = name.startsWith(u"gr");
            if (grams) {
                connect(edit, &QLineEdit::textChanged, this,
                        [this, edit] { invokeHandler([this, edit] { gr1Change(edit); }); });
            }
            if (grams || edit == peso || edit == alt || edit == eta)
                edit->installEventFilter(this);
        }
    }
}

void TForm1::setTabOrder()
{
    // The chain follows the window's layout, not the order of creation: the lists of the three
    // main meals, their grams, the group box, then the snacks. In the box the height, at 80, comes
    // before the weight, at 160, though the weight is made first.
    std::vector<QWidget *> order{info, esci};
    auto add = [&](const QString &prefix, int from, int to) {
        for (int n = from; n <= to; ++n)
            order.push_back(components_.find<QWidget>(prefix + QString::number(n)));
    };
    add(QStringLiteral("ComboBox"), 1, 14);
    add(QStringLiteral("gr"), 1, 14);
    for (QWidget *w :
         std::initializer_list<QWidget *>{LMDButton1, LMDButton2, LMDButton3, sessoM_, sessoF_, alt,
                                          peso, eta, corporatura, attivita, LMDButton4, DBGrid1})
        order.push_back(w);
    add(QStringLiteral("ComboBox"), 15, 19);
    add(QStringLiteral("gr"), 15, 19);
    // Each call links just one pair, so the pairs are linked from the front, each starting where
    // the last one ended.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::nameControls()
{
    // The meal rows: which food, grams or kcal, by its place in its meal.
    struct Meal
    {
        int first, last;
        const char *name;
    };
    // The same row ranges that LMDButton1Click adds up; a row moved to another meal has to change
    // in both.
    static const Meal meals[] = {{1, 4, "della colazione"},
                                 {5, 9, "del pranzo"},
                                 {10, 14, "della cena"},
                                 {15, 19, "degli spuntini e condimenti"}};
    for (const Meal &meal : meals) {
        for (int n = meal.first; n <= meal.last; ++n) {
            // The place is counted within the meal, not over the whole day: row 7 is 7 - 5 + 1 =
            // 3, so its list is called "Alimento 3 del pranzo".
            const QString place =
                QStringLiteral(" %1 %2").arg(n - meal.first + 1).arg(QLatin1String(meal.name));
            auto *list =
                components_.find<QComboBox>(QStringLiteral("ComboBox") + QString::number(n));
            list->setAccessibleName(QStringLiteral("Alimento") + place);
            list->lineEdit()->setAccessibleName(list->accessibleName());
            components_.find<QWidget>(QStringLiteral("gr") + QString::number(n))
                ->setAccessibleName(QStringLiteral("Grammi") + place);
            components_.find<QWidget>(QStringLiteral("cal") + QString::number(n))
                ->setAccessibleName(QStringLiteral("Kcal") + place);
        }
    }

    // The profile's controls are named by the labels beside them; without those, a screen
    // reader would take the frame's title for each.
    const std::pair<const char *, QWidget *> buddies[] = {{"Label10", alt},
                                                          {"Label11", peso},
                                                          {"Label12", eta},
                                                          {"Label13", corporatura},
                                                          {"Label14", attivita}};
    for (const auto &[label, control] : buddies) {
        auto *caption = components_.find<QLabel>(QString::fromLatin1(label));
        caption->setBuddy(control);
        control->setAccessibleName(caption->text());
        // A list's text field is what takes the focus: it has the same name.
        if (auto *list = qobject_cast<QComboBox *>(control); list && list->lineEdit())
            list->lineEdit()->setAccessibleName(caption->text());
    }
    // Named by its own title, not by the frame around it.
    sesso->setAccessibleName(QStringLiteral("Sesso"));
    sessoM_->setAccessibleName(QStringLiteral("Sesso maschile"));
    sessoF_->setAccessibleName(QStringLiteral("Sesso femminile"));

    // The results: the figure is the label's text, what it is its description.
    const std::pair<QLabel *, const char *> results[] = {
        {colazione, "Kcal della colazione"},
        {pranzo, "Kcal del pranzo"},
        {cena, "Kcal della cena"},
        {condspunt, "Kcal degli spuntini e condimenti"},
        {calorietot, "Calorie totali della giornata"},
        {fabbisogno, "Fabbisogno energetico in kcal"},
        {pesoideale, "Peso ideale"},
        {BMI, "Indice di massa corporea"}};
    for (const auto &[label, what] : results)
        label->setAccessibleDescription(QString::fromUtf8(what));

    // The header: the logo, the link and the two picture buttons, named by their hints.
    Image1->setAccessibleName(QStringLiteral("Logo di Orvi Pastimo"));
    Label2->setAccessibleName(QStringLiteral("Collegamento: scarica gratis Orvi Pianova 1.0"));
    Label2->setAccessibleDescription(
        QStringLiteral("Apre %1 nel browser").arg(QStringLiteral(PASTIMO_SISTER_URL)));
    for (QPushButton *button : {info, esci}) {
        // A hint may end with a full stop, a name should not: "Informazioni utili." loses its
        // stop, while "Esci" stays as it is.
        QString hint = button->toolTip();
        if (hint.endsWith(u'.'))
            hint.chop(1);
        button->setAccessibleName(hint);
    }
    // The button opens the same address as the link, so it shares the link's description, which
    // must have been set by now.
    info->setAccessibleDescription(Label2->accessibleDescription());

    LMDScrollBox1->setAccessibleName(QStringLiteral("Pasti della giornata e calcolo"));
    DBGrid1->setAccessibleName(QStringLiteral("Tabella degli alimenti"));
}

void TForm1::buildExtras()
{
    // In the free space beside "Calcola", after it in the Tab chain.
    diario_ = new QPushButton(QStringLiteral("Diario"), GroupBox2);
    // Given a name but not added to components_, so the loops over the components, such as the one
    // that clears the window, pass this button by.
    diario_->setObjectName(QStringLiteral("diario"));
    diario_->setCursor(Qt::PointingHandCursor);
    diario_->setToolTip(QStringLiteral("Diario alimentare: salva la giornata, riapre quelle "
                                       "salvate, mostra nutrienti e grafici (Ctrl+D)."));
    diario_->setAccessibleName(QStringLiteral("Diario alimentare"));
    diario_->setAccessibleDescription(diario_->toolTip());
    diario_->setGeometry(104, 416, 75, 25);
    // This puts the button into the chain that setTabOrder has already made, between "Calcola" and
    // the grid; run before it, the link would be lost.
    QWidget::setTabOrder(LMDButton4, diario_);
    connect(diario_, &QPushButton::clicked, this, [this] { showDiary(); });
    auto *diaryKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(diaryKey, &QShortcut::activated, this, [this] { showDiary(); });
    // Ctrl+P: the print preview of the composition shown.
    auto *printKey = new QShortcut(QKeySequence::Print, this);
    connect(printKey, &QShortcut::activated, this, [this] { printComposition(); });
    // Ctrl+G on a row, or "Porzioni…" in its menus: the food's household portions.
    pastimo::enableRowPortions(this, alimenti);
    // Ctrl+R: the home recipes, saved as foods of the table.
    auto *recipesKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(recipesKey, &QShortcut::activated, this,
            [this] { pastimo::invokeHandler([this] { pastimo::openRecipes(this, alimenti); }); });
}

void TForm1::showDiary()
{
    diary_->showWindow();
}

void TForm1::printComposition()
{
    const pastimo::Composition shown = composition();
    // A null date goes with the composition, since what the window shows belongs to no particular
    // day.
    pastimo::previewPrint(this, {{QDate(), shown, pastimo::summarize(shown)}});
}

int TForm1::foodItem(const QString &name)
{
    // The first of equal names, as the lists' own search finds it.
    return foodNames_->find(name);
}

// Takes the window as texts: a food's name and its grams are kept just as they stand, even when
// the table has no such food or the grams are no number, so that putComposition can bring back
// what the user saw. Foods found in the table add their figures per 100 g.
pastimo::Composition TForm1::composition()
{
    using pastimo::FoodField;
    pastimo::Composition result;
    for (int n = 1; n <= pastimo::mealRowCount; ++n) {
        pastimo::MealRow &row = result.rows[static_cast<std::size_t>(n - 1)];
        row.food = components_.find<QComboBox>(QStringLiteral("ComboBox") + QString::number(n))
                       ->currentText();
        row.grams = components_.find<QLineEdit>(QStringLiteral("gr") + QString::number(n))->text();
        // The row keeps its two texts but no figures: without a name or an open table there is
        // nothing to look up.
        if (row.food.isEmpty() || !alimenti->isOpen())
            continue;
        const std::optional<int> found = alimenti->rowNamed(row.food);
        if (!found)
            continue;
        // An empty field gives no value rather than zero, which keeps a nutrient that is not known
        // apart from one that is really 0.
        auto amount = [&](FoodField field) -> std::optional<pastimo::Currency> {
            const QString text = alimenti->fieldTextAt(*found, field);
            if (text.isEmpty())
                return std::nullopt;
            try {
                return pastimo::ParseCurrency(text.toStdString());
            } catch (const std::exception &) {
                // Beyond the amounts' range: the row itself cannot compute it either.
                return std::nullopt;
            }
        };
        row.per100 = pastimo::Per100{amount(FoodField::Kcal100), amount(FoodField::Proteine),
                                     amount(FoodField::Lipidi), amount(FoodField::Carboidrati)};
    }
    // Sugars, fibre, saturated fat and salt of the foods that give them, kept with the day.
    if (alimenti->isOpen())
        pastimo::takeExtras(result, alimenti->store().connection());
    pastimo::Profile &p = result.profile;
    // 0 is M, 1 is F and -1 neither, the same codes that LMDButton4Click hands to the calculation
    // and putComposition reads back.
    p.sex = sessoM_->isChecked() ? 0 : (sessoF_->isChecked() ? 1 : -1);
    p.height = alt->text();
    p.weight = peso->text();
    p.age = eta->text();
    p.build = corporatura->chosenIndex();
    p.activity = attivita->chosenIndex();
    // The results are taken as shown, not calculated again: the profile may have been edited since
    // "Calcola" was last pressed.
    p.requirement = fabbisogno->text();
    p.idealWeight = pesoideale->text();
    p.bmi = BMI->text();
    return result;
}

void TForm1::putComposition(const pastimo::Composition &composition)
{
    for (int n = 1; n <= pastimo::mealRowCount; ++n) {
        const pastimo::MealRow &row = composition.rows[static_cast<std::size_t>(n - 1)];
        auto *list = components_.find<pastimo::ChoiceComboBox>(QStringLiteral("ComboBox") +
                                                               QString::number(n));
        auto *grams = components_.find<QLineEdit>(QStringLiteral("gr") + QString::number(n));
        // -1 stands both for a row without food and for a name the list does not hold; in both
        // cases no item is chosen and the text is written separately below.
        const int item = row.food.isEmpty() ? -1 : foodItem(row.food);
        list->choose(item);
        if (item < 0) {
            // A name the list does not hold stays as typed, as the user's own typing would.
            const QSignalBlocker quiet(list->lineEdit());
            list->lineEdit()->setText(row.food);
        }
        // Each row computes as after the user's typing: its grams' change event, then, for a
        // row that names a food, its list's choice event (the grams may be unchanged). An
        // error shows as the user's would, and the next row goes on.
        pastimo::invokeHandler([&] {
            setEditText(grams, row.grams);
            if (!row.food.isEmpty())
                ComboBox1Select(list);
        });
    }
    const pastimo::Profile &p = composition.profile;
    if (p.sex == 0 || p.sex == 1) {
        (p.sex == 0 ? sessoM_ : sessoF_)->setChecked(true);
    } else {
        // Neither: the group lets go of its checked button only when not exclusive.
        for (QRadioButton *button : {sessoM_, sessoF_}) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
    alt->setText(p.height);
    peso->setText(p.weight);
    eta->setText(p.age);
    corporatura->choose(p.build);
    attivita->choose(p.activity);
    // The saved results are put back as they were, without calculating them from the profile, so
    // that a day shows the figures it was saved with.
    pastimo::setCaption(fabbisogno, p.requirement);
    pastimo::setCaption(pesoideale, p.idealWeight);
    pastimo::setCaption(BMI, p.bmi);
    // The meal totals are those of the rows just put.
    pastimo::invokeHandler([this] { LMDButton1Click(LMDButton1); });
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimized window is
    // restored. Only a show asked for by the program corrects the position, so the place the user
    // gave the window is kept.
    if (!event->spontaneous())
        pastimo::keepOnScreen(this);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The constructor resizes the window before any control exists, but Qt holds back the resize
    // event of a hidden widget until it is shown, so the controls are there by now.
    Panel1->setGeometry(0, 0, width(), 69);
    // The two header buttons keep their distance from the right edge.
    info->move(width() - (785 - 714), 5);
    // 785 is the designed width and 748 the button's place in it: at 785 the button stands at 748,
    // and in a window 200 pixels wider at 948.
    esci->move(width() - (785 - 748), 5);
    // A window lower than the header gives the area a height of 0 instead of a negative one.
    LMDScrollBox1->setGeometry(0, 69, width(), std::max(0, height() - 69));
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are checked. Text set from code or pasted from the context menu does not
    // come this way, so the change handlers must be ready for texts that are not digits.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Keys that type no character (arrows, Shift+Insert, Delete, Tab) are the edit's own.
        if (text.isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
            key->key() == Qt::Key_Backtab)
            return false;
        bool refused = false;
        // gr1KeyPress refuses a character by setting it to null, so it works on a copy. One key
        // event may carry several characters; if any of them is refused the whole event is
        // swallowed, since it cannot be passed on in part.
        for (QChar ch : text) {
            QChar typed = ch;
            pastimo::invokeHandler([&] { gr1KeyPress(watched, typed); });
            if (typed.isNull())
                refused = true;
        }
        return refused;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate(QObject *)
{
    // One shared, sorted list serves all nineteen food lists; the table is walked once. The
    // start-up read the table ahead and put its names in order already, unless a row changed
    // since; they are all the walk's names when it starts on the first record.
    std::shared_ptr<const pastimo::FoodNames> sorted = alimenti->takeNames();
    // With the cursor beyond the first record the walk below leaves out the rows before it. The
    // names made ready hold all of them, so they are dropped and the list is built from the walk.
    if (alimenti->currentRow() > 0)
        sorted.reset();
    QStringList names;
    if (!sorted)
        names.reserve(alimenti->recordCount());
    // The grids learn where the walk ended, not every step of it.
    alimenti->disableControls();
    try {
        // The table is walked even when the names are ready, so that the cursor ends in the same
        // place either way.
        while (!alimenti->atEnd()) {
            if (!sorted)
                names.append(alimenti->fieldText(kAlimento));
            alimenti->next();
        }
    } catch (...) {
        // The controls must be enabled again on this path too, or the grid would stop following
        // the table. The error then goes on to the invokeHandler in the constructor, which shows
        // it.
        alimenti->enableControls();
        throw;
    }
    alimenti->enableControls();
    if (sorted)
        foodNames_->setNames(std::move(sorted));
    else
        foodNames_->setStringList(names);
    // A combo box can settle on an item by itself when its model is filled, while the meal rows
    // have to start without a food. The two profile lists are left out because they keep the
    // choice made in buildControls.
    for (QObject *object : components_.items()) {
        auto *list = qobject_cast<QComboBox *>(object);
        if (list && list != corporatura && list != attivita)
            list->setCurrentIndex(-1);
    }
    if (g_creationStep)
        g_creationStep();
}

void TForm1::reloadFoods()
{
    // The texts are set aside before anything is read again: foods added or removed shift the
    // items, so an index kept over the reload could point to another food.
    std::vector<std::pair<pastimo::ChoiceComboBox *, QString>> shown;
    for (QObject *object : components_.items()) {
        auto *list = qobject_cast<pastimo::ChoiceComboBox *>(object);
        if (list && list != corporatura && list != attivita)
            shown.emplace_back(list, list->currentText());
    }
    alimenti->reload();
    // When the table has no names to give, the lists keep those they have.
    if (std::shared_ptr<const pastimo::FoodNames> names = alimenti->takeNames())
        foodNames_->setNames(std::move(names));
    for (const auto &[list, text] : shown) {
        const QSignalBlocker quiet(list->lineEdit());
        // The item is looked up again by name. A food that is gone gives no item, but its text is
        // put back all the same, so the reload does not empty a row the user has filled.
        list->choose(text.isEmpty() ? -1 : foodNames_->find(text));
        list->lineEdit()->setText(text);
    }
}

void TForm1::Label2Click(QObject *)
{
    pastimo::openWebAddress(QStringLiteral(PASTIMO_SISTER_URL));
}

void TForm1::infoClick(QObject *)
{
    pastimo::openWebAddress(QStringLiteral(PASTIMO_SISTER_URL));
}

void TForm1::esciClick(QObject *)
{
    // Only the program's own application class has terminate; under a plain Qt application object
    // the event loop is simply told to end.
    if (auto *app = qobject_cast<pastimo::Application *>(QCoreApplication::instance()))
        app->terminate();
    else
        QCoreApplication::exit(0);
}

// Computes the kilocalories of one row. A chosen food, changed grams and a composition put back
// all come through here, so a row gives the same result whichever way it was filled.
void TForm1::updateRow(QComboBox *list)
{
    // Undoes the tag's offset: a list tagged 107 is row 7, whose edits are gr7 and cal7.
    const int row = pastimo::tagOf(list) - 100;
    // A text that names no food gives no kilocalories, whatever record the cursor is on.
    const QString text = list->currentText();
    // A successful search moves the table's cursor to the food, which is why fieldText can read
    // its kilocalories below, and why the grid follows the row being edited. The exact name is
    // tried first, so that where two foods differ only in letter case the one written is taken.
    bool found = alimenti->locate(QStringLiteral("alimento"), text);
    // A text completed in other letter case names the food all the same, for every food of
    // the table: those added or renamed since the lists were filled too.
    if (!found && !text.isEmpty())
        found = alimenti->locateNameIgnoringCase(text);
    // For an unknown food this stays empty, so the record under the cursor cannot lend the row its
    // figure.
    const QString kcal = found ? alimenti->fieldText(kKcal100) : QString();
    const QString gramsName = QStringLiteral("gr") + QString::number(row);
    const QString kcalName = QStringLiteral("cal") + QString::number(row);
    QString grams;
    // One pass is enough because each row's grams edit stands before its kilocalories edit in the
    // component list: grams is already read when the result is written. In the other order the
    // calculation would get an empty text.
    for (QObject *object : components_.items()) {
        auto *edit = qobject_cast<QLineEdit *>(object);
        if (!edit)
            continue;
        if (edit->objectName() == gramsName)
            grams = edit->text();
        else if (edit->objectName() == kcalName)
            setEditText(edit, calcolacalorie(grams, kcal));
    }
}

void TForm1::ComboBox1Select(QObject *Sender)
{
    // Serves all nineteen meal lists despite its name; the sender tells which row to compute.
    if (auto *list = qobject_cast<QComboBox *>(Sender))
        updateRow(list);
}

void TForm1::gr1Change(QObject *Sender)
{
    // A grams edit shares its tag with the list of its row: a change in gr3, tagged 103, finds
    // ComboBox3. The type is checked as well, because the grams and kilocalories edits carry the
    // same tag.
    const int tag = pastimo::tagOf(Sender);
    for (QObject *object : components_.items()) {
        auto *list = qobject_cast<QComboBox *>(object);
        if (list && pastimo::tagOf(list) == tag) {
            updateRow(list);
            return;
        }
    }
}

void TForm1::gr1KeyPress(QObject *, QChar &Key)
{
    // Code 8 is Backspace. Besides it only the digits 0 to 9 pass, so a comma or a point is
    // refused too and the keyboard enters whole numbers only.
    const char16_t code = Key.unicode();
    if (code == 8 || (code >= u'0' && code <= u'9'))
        return;
    // The null character is the answer eventFilter looks for: it makes the filter swallow the key.
    Key = QChar(0);
    pastimo::beep();
}

void TForm1::LMDButton1Click(QObject *)
{
    auto cal = [this](int n) {
        return components_.find<QLineEdit>(QStringLiteral("cal") + QString::number(n))->text();
    };
    // somma takes five texts, as many as the largest meal has rows. The breakfast has four, so an
    // empty text fills the last place, as it does for the day's total, which adds four meals.
    pastimo::setCaption(colazione, somma(cal(1), cal(2), cal(3), cal(4), QString()));
    pastimo::setCaption(pranzo, somma(cal(5), cal(6), cal(7), cal(8), cal(9)));
    pastimo::setCaption(cena, somma(cal(10), cal(11), cal(12), cal(13), cal(14)));
    pastimo::setCaption(condspunt, somma(cal(15), cal(16), cal(17), cal(18), cal(19)));
    // Added from the captions just written, so it must come last; the total is the sum of the meal
    // figures as shown.
    pastimo::setCaption(calorietot, somma(colazione->text(), pranzo->text(), cena->text(),
                                          condspunt->text(), QString()));
}

void TForm1::LMDButton2Click(QObject *)
{
    if (!Alimpers)
        return;
    // The editor runs a loop of its own: the handlers inside it are outermost again.
    pastimo::ModalLoopScope modal;
    Alimpers->exec();
}

void TForm1::LMDButton3Click(QObject *)
{
    for (QObject *object : components_.items()) {
        // The build and activity lists are of this type too, so they are cleared with the meal
        // rows, while the height, weight and age keep their texts.
        if (auto *list = qobject_cast<pastimo::ChoiceComboBox *>(object)) {
            list->clearText();
        } else if (auto *edit = qobject_cast<QLineEdit *>(object)) {
            // Only the grams edits have names starting with g. Emptying a filled one runs
            // gr1Change, which computes the row again with its food already cleared, since a row's
            // list comes earlier among the components; the kilocalories therefore need no clearing
            // of their own.
            if (edit->objectName().startsWith(u'g'))
                setEditText(edit, QString());
        }
    }
    for (QLabel *label : {colazione, cena, pranzo, condspunt, calorietot})
        pastimo::setCaption(label, QStringLiteral("0"));
}

void TForm1::LMDButton4Click(QObject *)
{
    // The three results are independent, each read from the fields at this moment: the ideal
    // weight from height and build, the requirement from sex, age, activity and weight, the BMI
    // from height and weight.
    pastimo::setCaption(pesoideale, pesoidea(alt->text()));
    const int sex = sessoM_->isChecked() ? 0 : (sessoF_->isChecked() ? 1 : -1);
    const int activity = attivita->chosenIndex();
    pastimo::setCaption(fabbisogno, fabbenerg(sex, eta->text(), activity, peso->text()));
    pastimo::setCaption(BMI, calcoloBMi(alt->text(), peso->text()));
}

void TForm1::alimentiAfterEdit(QObject *)
{
    // The table can enter editing before the editor window exists; there are no buttons to enable
    // then.
    if (!Alimpers)
        return;
    Alimpers->btnsalva->setEnabled(true);
    Alimpers->btnannulla->setEnabled(true);
}

QString TForm1::calcolacalorie(const QString &grams, const QString &kcal100) const
{
    // The arithmetic works on UTF-8 standard strings and knows nothing of Qt, so this and the
    // members below only convert the texts on the way in and out.
    return fromUtf8(pastimo::calcolacalorie(utf8(grams), utf8(kcal100)));
}

QString TForm1::somma(const QString &a, const QString &b, const QString &c, const QString &d,
                      const QString &e) const
{
    return fromUtf8(pastimo::somma(utf8(a), utf8(b), utf8(c), utf8(d), utf8(e)));
}

QString TForm1::fabbenerg(int sex, const QString &age, int activity, const QString &weight) const
{
    return fromUtf8(pastimo::fabbenerg(sex, utf8(age), activity, utf8(weight), showPlainMessage));
}

QString TForm1::pesoidea(const QString &height) const
{
    // The build is read from its list here rather than passed in, so unlike the calculations
    // beside it this one depends on the window's state as well as on its argument.
    const int build = corporatura->chosenIndex();
    return fromUtf8(pastimo::pesoidea(utf8(height), build, showPlainMessage));
}

QString TForm1::calcoloBMi(const QString &height, const QString &weight) const
{
    return fromUtf8(pastimo::calcoloBMi(utf8(height), utf8(weight)));
}
