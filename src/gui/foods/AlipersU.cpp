#include "gui/foods/AlipersU.h"

#include "core/foods/FoodTable.h"
#include "gui/foods/BoundEdit.h"
#include "gui/foods/DataSource.h"
#include "gui/foods/FoodGrid.h"
#include "gui/foods/ImportDialog.h"
#include "gui/foods/Navigator.h"
#include "gui/foods/PortionsPanel.h"
#include "gui/foods/SearchBox.h"
#include "gui/platform/Controls.h"
#include "gui/platform/Fonts.h"
#include "gui/platform/Handlers.h"
#include "gui/platform/Pictures.h"
#include "gui/platform/Placement.h"
#include "gui/recipes/RecipeWindow.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QShowEvent>
#include <iterator>
#include <utility>

TAlimpers *Alimpers = nullptr;

namespace pastimo {

PictureButton::PictureButton(QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void PictureButton::mousePressEvent(QMouseEvent *event)
{
    if (focusRefused(this)) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

} // namespace pastimo

namespace {

// The tool bar's own width as the window was drawn; the exit button keeps its distance from
// the right edge.
constexpr int kDesignedWidth = 592;
constexpr int kExitLeft = 556;

// Behind the arrows and the new-food picture: the colour of an active window's caption.
const QColor kActiveCaption(0, 84, 227);

struct ButtonDesign
{
    const char *name;
    int left, top, size;
    const char *picture;
    QSize pictureSize;
    bool halves; // enabled picture, then the greyed one, side by side
    const char *hint;
    bool enabled;
    bool hand;
    bool captionColour;
};

constexpr int kEditWidth = 209;
constexpr int kEditHeight = 21;

QIcon pictureIcon(const ButtonDesign &d)
{
    const QPixmap picture =
        pastimo::picture(QStringLiteral(":/assets/") + QLatin1String(d.picture));
    QIcon icon;
    if (picture.isNull())
        return icon;
    if (d.halves) {
        // In the picture's own pixels: twice as many in a picture drawn for ratio 2.
        const QSize half = d.pictureSize * int(picture.devicePixelRatio());
        icon.addPixmap(picture.copy(QRect({0, 0}, half)), QIcon::Normal);
        icon.addPixmap(picture.copy(QRect({half.width(), 0}, half)), QIcon::Disabled);
    } else {
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

TAlimpers::TAlimpers(pastimo::DataSource *source, QWidget *parent)
    : QDialog(parent)
    , DataSource1(source)
{
    setObjectName(QStringLiteral("Alimpers"));
    setWindowTitle(QStringLiteral("Personalizzazione database alimenti"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(pastimo::layoutFont(pastimo::FontFace::SansSerif, 11));
    // The designed outer size is 600 x 441 at 173, 230; Qt places the client area.
    resize(kDesignedWidth, 403);
    move(173, 230);

    buildControls();
    setTabOrder();
    // The current food's household portions, above the grid and last in the Tab chain.
    pastimo::PortionsPanel::attach(this, DataSource1->table());
    bindEvents();
    // Home recipes: a button in the tool bar's free space, last in the Tab order; the recipes
    // that use a food changed or deleted here are named.
    auto *ricette = new QPushButton(QStringLiteral("Ricette…"), Panel2);
    ricette->setObjectName(QStringLiteral("ricette"));
    ricette->setGeometry(232, 8, 80, 25);
    ricette->setAutoDefault(false);
    ricette->setToolTip(
        QStringLiteral("Ricette fatte in casa: un piatto dai suoi ingredienti, "
                       "salvato come alimento (Ctrl+R nella finestra principale)."));
    ricette->setAccessibleName(QStringLiteral("Ricette"));
    connect(ricette, &QPushButton::clicked, this, [this] {
        pastimo::invokeHandler([this] { pastimo::openRecipes(this, DataSource1->table()); });
    });
    pastimo::watchIngredients(this, DataSource1->table(), DBGrid1);
    // Packaged products from an export: a button in the tool bar's free space, after the recipes'.
    pastimo::addImportButton(Panel2, DataSource1->table(), ricette);
    // The added controls follow the specified ones in the Tab chain: recipes, import, portions.
    QWidget *previous = btnannulla;
    for (const char *name : {"ricette", "importaAlimenti", "portionNames", "portionGrams",
                             "portionSave", "portionRemove"})
        if (auto *next = findChild<QWidget *>(QLatin1String(name))) {
            QWidget::setTabOrder(previous, next);
            previous = next;
        }
    pastimo::invokeHandler([this] { FormCreate(this); });
}

TAlimpers::~TAlimpers()
{
    // No handler runs while the controls go.
    for (QObject *object : components_.items())
        object->disconnect(this);
    if (Alimpers == this)
        Alimpers = nullptr;
}

void TAlimpers::buildControls()
{
    using pastimo::BoundEdit;
    auto &c = components_;

    Panel2 = c.make<QFrame>(this, "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);
    Panel2->setGeometry(0, 0, width(), 41);

    // Name, place and size, picture, two halves, hint, enabled, hand cursor, caption colour.
    // clang-format off
    static const ButtonDesign buttons[] = {
        {"down", 3, 2, 33, "indietro.png", {23, 23}, false, "Indietro", true, true, true},
        {"up", 39, 2, 33, "avanti.png", {23, 23}, false, "Avanti", true, true, true},
        {"btnnuovo", 76, 2, 32, "nuovo.png", {30, 26}, false, "Nuovo Alimento", true, true, true},
        {"btndelete", 112, 2, 32, "cancella.png", {30, 26}, false, "Cancella alimento", true, false,
         false},
        {"btnsalva", 151, 3, 32, "salva.png", {24, 24}, true, "Memorizza nuovo alimento", false,
         true, false},
        {"btnannulla", 187, 3, 32, "annulla.png", {24, 24}, true, "Annulla", false, false, false},
        {"LMDButton8", kExitLeft, 2, 32, "spegni.png", {24, 24}, false, "Esci", true, true, false},
    };
    // clang-format on
    pastimo::PictureButton **targets[] = {&down,     &up,         &btnnuovo,  &btndelete,
                                          &btnsalva, &btnannulla, &LMDButton8};
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        const ButtonDesign &d = buttons[i];
        auto *b = c.make<pastimo::PictureButton>(Panel2, d.name);
        b->setGeometry(d.left, d.top, d.size, d.size);
        b->setIcon(pictureIcon(d));
        b->setIconSize(d.pictureSize);
        b->setToolTip(QString::fromUtf8(d.hint));
        // The button shows only a picture: its hint names it for screen readers.
        b->setAccessibleName(b->toolTip());
        b->setEnabled(d.enabled);
        b->setCursor(d.hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (d.captionColour) {
            QPalette p = b->palette();
            p.setColor(QPalette::Button, kActiveCaption);
            b->setPalette(p);
        }
        *targets[i] = b;
    }

    static const char *const captions[] = {"Alimento", "%edibile",    "Acqua",  "Proteine",
                                           "Lipidi",   "Carboidrati", "Kcal100"};
    QLabel **labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7};
    BoundEdit **edits[] = {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6, &DBEdit7};
    for (int i = 0; i < pastimo::foodFieldCount; ++i) {
        const int top = 56 + 48 * i;
        const QByteArray labelName = "Label" + QByteArray::number(i + 1);
        QLabel *label = c.make<QLabel>(this, labelName.constData());
        label->move(16, top);
        pastimo::setCaption(label, QString::fromUtf8(captions[i]));
        *labels[i] = label;

        auto *edit = new BoundEdit(DataSource1, pastimo::allFoodFields[std::size_t(i)], this);
        edit->setObjectName(QStringLiteral("DBEdit%1").arg(i + 1));
        edit->setGeometry(16, top + 16, kEditWidth, kEditHeight);
        c.add(edit);
        *edits[i] = edit;
        // Named by its label, for screen readers.
        label->setBuddy(edit);
        edit->setAccessibleName(label->text());
    }

    DBGrid1 = new pastimo::FoodGrid(DataSource1, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Tabella degli alimenti"));
    DBGrid1->setGeometry(256, 72, 305, 313);
    DBGrid1->horizontalHeader()->setFont(font());
    c.add(DBGrid1);
    // Ctrl+F opens a search of the foods by any words of their name, under the grid.
    pastimo::enableTableSearch(this, DataSource1->table(), DBGrid1);

    DBNavigator1 = new pastimo::RecordNavigator(DataSource1, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(160, 40, 240, 25);
    DBNavigator1->setVisible(false);
    c.add(DBNavigator1);
}

void TAlimpers::bindEvents()
{
    using pastimo::invokeHandler;
    using Handler = void (TAlimpers::*)(QObject *);
    const std::pair<QPushButton *, Handler> clicks[] = {
        {down, &TAlimpers::downClick},
        {up, &TAlimpers::upClick},
        {btnnuovo, &TAlimpers::btnnuovoClick},
        {btndelete, &TAlimpers::btndeleteClick},
        {btnsalva, &TAlimpers::btnsalvaClick},
        {btnannulla, &TAlimpers::btnannullaClick},
        {LMDButton8, &TAlimpers::LMDButton8Click},
    };
    for (const auto &[button, handler] : clicks) {
        connect(button, &QPushButton::clicked, this, [this, button = button, handler = handler] {
            invokeHandler([&] { (this->*handler)(button); });
        });
    }
}

void TAlimpers::setTabOrder()
{
    QWidget *const order[] = {DBEdit1, DBEdit2,   DBEdit3,    DBEdit4,     DBEdit5,    DBEdit6,
                              DBEdit7, DBGrid1,   btnnuovo,   btnsalva,    LMDButton8, down,
                              up,      btndelete, btnannulla, DBNavigator1};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TAlimpers::keyPressEvent(QKeyEvent *event)
{
    // The window has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAlimpers::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Panel2->setGeometry(0, 0, width(), 41);
    LMDButton8->move(width() - (kDesignedWidth - kExitLeft), LMDButton8->y());
}

void TAlimpers::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        pastimo::keepOnScreen(this);
}

void TAlimpers::enableSaveCancel(bool enabled)
{
    btnsalva->setEnabled(enabled);
    btnannulla->setEnabled(enabled);
}

void TAlimpers::FormCreate(QObject *)
{
    pastimo::fromCode([this] { DataSource1->table()->first(); });
}

void TAlimpers::downClick(QObject *)
{
    DBNavigator1->prior();
}

void TAlimpers::upClick(QObject *)
{
    DBNavigator1->next();
}

void TAlimpers::btnnuovoClick(QObject *)
{
    DBNavigator1->insert();
    enableSaveCancel(true);
}

void TAlimpers::btndeleteClick(QObject *)
{
    // A food that recipes use goes only once the user has heard which.
    if (!pastimo::confirmIngredientRemoval(DataSource1->table()))
        return;
    DBNavigator1->remove();
}

void TAlimpers::btnsalvaClick(QObject *)
{
    DBNavigator1->post();
    enableSaveCancel(false);
}

void TAlimpers::btnannullaClick(QObject *)
{
    DBNavigator1->cancel();
    enableSaveCancel(false);
}

void TAlimpers::LMDButton8Click(QObject *)
{
    close();
}
