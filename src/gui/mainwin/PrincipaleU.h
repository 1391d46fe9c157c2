// The main window: the day's meal rows, their totals, the personal profile and the food grid.
#pragma once

#include "core/startup/NameList.h"
#include "gui/platform/Components.h"

#include <QStringListModel>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QFrame;
class QGroupBox;
class QRadioButton;

namespace pastimo {
class FoodTable;
class DataSource;
class FoodGrid;
class ChoiceComboBox;
class ClickLabel;
class DiarySession;
struct Composition;
} // namespace pastimo

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // Opens the food table from the given database file and fills the food lists.
    // The food table's file, in the working directory.
    static QString databaseFile() { return QStringLiteral("alimenti.db"); }

    explicit TForm1(const QString &databasePath = databaseFile(), QWidget *parent = nullptr);
    ~TForm1() override;

    const pastimo::ComponentList &components() const { return components_; }
    pastimo::FoodTable *table() const { return alimenti; }
    pastimo::DataSource *dataSource() const { return DataSource1; }

    // Event handlers; each takes the control that raised the event.
    void FormCreate(QObject *Sender);
    void Label2Click(QObject *Sender);
    void infoClick(QObject *Sender);
    void esciClick(QObject *Sender);
    void ComboBox1Select(QObject *Sender);
    void gr1Change(QObject *Sender);
    void gr1KeyPress(QObject *Sender, QChar &Key);
    void LMDButton1Click(QObject *Sender);
    void LMDButton2Click(QObject *Sender);
    void LMDButton3Click(QObject *Sender);
    void LMDButton4Click(QObject *Sender);
    void alimentiAfterEdit(QObject *Sender);

    // Calculation routines on texts.
    QString calcolacalorie(const QString &grams, const QString &kcal100) const;
    QString somma(const QString &a, const QString &b, const QString &c, const QString &d,
                  const QString &e) const;
    QString fabbenerg(int sex, const QString &age, int activity, const QString &weight) const;
    QString pesoidea(const QString &height) const;
    QString calcoloBMi(const QString &height, const QString &weight) const;

    // Code run at the end of the creation handler, as if it were part of it; tests make the
    // handler fail with it. Empty by default.
    static void setCreationStep(std::function<void()> step);

    // The shared, sorted list of food names behind the nineteen food lists.
    pastimo::NameList *foodNames() const { return foodNames_; }
    // After many foods changed in the file at once (an import): the food table is read again
    // (a change pending in it is dropped: settle it first), the nineteen food lists hold the
    // file's foods, and each row keeps the text it shows. No row is computed again. Invokable
    // by name: the food editor's import asks for it without knowing this window.
    Q_INVOKABLE void reloadFoods();

    // The composition shown: the rows' texts, the profile's inputs and results, and the values
    // per 100 g of each food the rows name, from the food table as it is now.
    pastimo::Composition composition();
    // Puts a composition into the rows and the profile. Each text is set as the user's typing
    // would set it, so the rows compute from the food table as it is now; the totals follow.
    void putComposition(const pastimo::Composition &composition);
    // The diary of days: its file beside the food table, opened when first used.
    pastimo::DiarySession &diary() const { return *diary_; }
    // Shows the diary window (the "Diario" button, Ctrl+D).
    void showDiary();
    // The print preview of the composition shown, titled "Giornata corrente" (Ctrl+P).
    void printComposition();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Brought wholly onto a screen too small for its designed place.
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void bindEvents();
    void setTabOrder();
    // Names the controls for screen readers: what each is and where.
    void nameControls();
    // Runs the row update of the row whose food list is given.
    void updateRow(QComboBox *list);
    // Controls that are not in the component list: they sit in free space around it.
    void buildExtras();
    // The place of a name in the shared food list; -1 for none.
    int foodItem(const QString &name);

    pastimo::ComponentList components_;

    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    pastimo::ClickLabel *Label2 = nullptr;
    QLabel *Label17 = nullptr;
    QPushButton *info = nullptr;
    QPushButton *esci = nullptr;
    QScrollArea *LMDScrollBox1 = nullptr;
    QWidget *scrollContent_ = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *colazione = nullptr;
    QLabel *pranzo = nullptr;
    QLabel *cena = nullptr;
    QLabel *condspunt = nullptr;
    QLabel *calorietot = nullptr;
    QLabel *fabbisogno = nullptr;
    QLabel *pesoideale = nullptr;
    QLabel *BMI = nullptr;
    QPushButton *LMDButton1 = nullptr;
    QPushButton *LMDButton2 = nullptr;
    QPushButton *LMDButton3 = nullptr;
    QPushButton *LMDButton4 = nullptr;
    QLineEdit *peso = nullptr;
    QLineEdit *alt = nullptr;
    QLineEdit *eta = nullptr;
    pastimo::ChoiceComboBox *corporatura = nullptr;
    pastimo::ChoiceComboBox *attivita = nullptr;
    QGroupBox *sesso = nullptr;
    QRadioButton *sessoM_ = nullptr;
    QRadioButton *sessoF_ = nullptr;
    pastimo::FoodGrid *DBGrid1 = nullptr;
    pastimo::FoodTable *alimenti = nullptr;
    pastimo::DataSource *DataSource1 = nullptr;
    pastimo::NameList *foodNames_ = nullptr;
    QPushButton *diario_ = nullptr;
    pastimo::DiarySession *diary_ = nullptr;
};

// The main window, made first at start-up.
extern TForm1 *Form1;
