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
    // Chooses an entry: the summary shows it; a day's date becomes the calendar's.
    void chooseEntry(Entry entry, QDate date = {});
    // The date a day is saved under: the calendar's.
    QDate saveDate() const;
    void setSaveDate(QDate date);

    // The actions of the buttons, for the keyboard and the tests alike.
    void saveDay();
    void openChosen();
    void removeChosen();
    // Print, PDF and CSV of the entry chosen, or of the saved days of the charts' span when the
    // span is chosen for them.
    void printChosen();
    void exportPdfChosen();
    void exportCsvChosen();
    void setReportSpan(bool span);

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void reading(const std::function<void()> &read);
    void fillList();
    void markMonth(int year, int month);
    void updateCharts();
    void showSummary();
    void fillSummary(const DaySummary &summary);
    void updateButtons();
    // The composition of the chosen entry; nullopt when the file no longer has it.
    std::optional<Composition> chosenComposition();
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
    QListWidget *days_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *open_ = nullptr;
    QPushButton *remove_ = nullptr;
    QLabel *title_ = nullptr;
    QTableWidget *rows_ = nullptr;
    QTableWidget *shares_ = nullptr;
    QLabel *requirement_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    DiaryCharts *charts_ = nullptr;
    QRadioButton *reportDay_ = nullptr;
    QRadioButton *reportSpan_ = nullptr;
    std::vector<QDate> marked_;
    bool placed_ = false;
};

} // namespace pastimo
