// The diary window: days saved under their dates, the summary of a day and the charts of a span.
#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCalendarWidget;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace pastimo {

struct Composition;
struct Currency;
class DiaryCharts;
class DiarySession;
struct DaySummary;
struct ReportDay;

class DiaryWindow : public QWidget
{
    Q_OBJECT
public:
    DiaryWindow(DiarySession &session, QWidget *parent = nullptr);
    ~DiaryWindow() override;

    // Looks at the file anew and shows it: the days, the calendar's marks, the charts and the
    // summary of the entry chosen.
    void showAndRefresh();
    void refresh();

    // What the list's entries stand for.
    enum class Entry { Current, Last, Day };
    // The entry chosen in the list, with its date for a day.
    Entry chosenEntry() const;
    QDate chosenDay() const;
    // Chooses an entry: the summary shows it; a day's date becomes the calendar's. A date of the
    // calendar without a saved day is a Day entry too: the summary says that nothing is saved.
    void chooseEntry(Entry entry, QDate date = {});
    // The date a day is saved under: the calendar's.
    QDate saveDate() const;
    void setSaveDate(QDate date);
    // A date typed as dd/mm/yyyy (separators / . - or none): the calendar goes to it. A text that
    // is no such date is refused with a message, and the calendar stays where it is.
    bool goToTypedDate(const QString &typed);
    // What a screen reader says for a day of the calendar: its date, and whether a day is saved.
    QString calendarDayText(QDate date) const;
    // The date a text names, dd/mm/yyyy with or without separators; invalid when it names none.
    static QDate parseTypedDate(const QString &typed);

    // The actions of the buttons, for the keyboard and the tests alike.
    void saveDay();
    void openChosen();
    void removeChosen();
    // Copies a meal of the chosen day into the same rows of the main window, after asking which.
    void copyMealChosen();
    // Print, PDF and CSV of the entry chosen, or of the saved days of the charts' span when the
    // span is chosen for them.
    void printChosen();
    void exportPdfChosen();
    void exportCsvChosen();
    void setReportSpan(bool span);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void reading(const std::function<void()> &read);
    void fillList();
    void markMonth(int year, int month);
    void updateCharts();
    // The charts' span in date order, the fields swapped when "Dal" is after "Al".
    void orderSpan();
    // A date chosen in the calendar: its saved day, or no entry when none is saved.
    void calendarChose(QDate date);
    // After a day was put into the main window: the main window comes forward, and the foods
    // whose rows now give other kcal than were saved are named.
    void broughtBack(const Composition &saved);
    void showSummary();
    void fillSummary(const DaySummary &summary);
    void updateButtons();
    // The composition of the chosen entry; nullopt when the file no longer has it.
    std::optional<Composition> chosenComposition();
    // The chosen day's composition for the main window; none when the current one is chosen, or
    // when it does not read (said in the notice or a box) or is gone from the diary (said when
    // asked, and the list read again).
    std::optional<Composition> chosenForMainWindow(bool sayWhenGone);
    // The chosen entry as a question names it: "l'ultima composizione", "la giornata di ...".
    QString chosenWhat();
    QListWidgetItem *itemFor(Entry entry, QDate date) const;
    // Lists a day just saved, or its new total.
    void placeDay(QDate date, Currency kcal);
    // The days to print or export, and the file name to suggest; empty when there are none
    // (and the user was told).
    std::vector<ReportDay> reportDays(QString *suggestedName);

    DiarySession &session_;
    QLabel *notice_ = nullptr;
    QCalendarWidget *calendar_ = nullptr;
    QLabel *saveDateText_ = nullptr;
    QLineEdit *typedDate_ = nullptr;
    QListWidget *days_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *open_ = nullptr;
    QPushButton *remove_ = nullptr;
    QPushButton *copyMeal_ = nullptr;
    QLabel *title_ = nullptr;
    QTableWidget *rows_ = nullptr;
    QTableWidget *shares_ = nullptr;
    QLabel *requirement_ = nullptr;
    QLabel *dayTotal_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    DiaryCharts *charts_ = nullptr;
    QRadioButton *reportDay_ = nullptr;
    QRadioButton *reportSpan_ = nullptr;
    std::vector<QDate> marked_;
    bool placed_ = false;
};

} // namespace pastimo
