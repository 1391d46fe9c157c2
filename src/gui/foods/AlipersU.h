// The food editor window: browses, changes, adds and deletes foods on the main window's cursor.
#pragma once

#include "gui/platform/Components.h"

#include <QDialog>
#include <QPushButton>

class QFrame;
class QLabel;

namespace pastimo {
class BoundEdit;
class DataSource;
class FoodGrid;
class RecordNavigator;

// A tool bar button showing a picture. It takes the focus when clicked, so that the edit that
// had it writes its text first; when that edit refuses to let the focus go, the click does
// nothing.
class PictureButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
} // namespace pastimo

// Made hidden once at start-up and shown modally by the main window; closing only hides it, so
// it keeps its place, its buttons' states and a pending change between two showings.
class TAlimpers : public QDialog
{
    Q_OBJECT
public:
    // Binds every control to the main window's data source.
    explicit TAlimpers(pastimo::DataSource *source, QWidget *parent = nullptr);
    ~TAlimpers() override;

    const pastimo::ComponentList &components() const { return components_; }
    pastimo::DataSource *dataSource() const { return DataSource1; }

    // Event handlers; each takes the control that raised the event.
    void FormCreate(QObject *Sender);
    void downClick(QObject *Sender);
    void upClick(QObject *Sender);
    void btnnuovoClick(QObject *Sender);
    void btndeleteClick(QObject *Sender);
    void btnsalvaClick(QObject *Sender);
    void btnannullaClick(QObject *Sender);
    void LMDButton8Click(QObject *Sender);

    // The controls, reachable by the main window's after-edit handler.
    QFrame *Panel2 = nullptr;
    pastimo::PictureButton *down = nullptr;
    pastimo::PictureButton *up = nullptr;
    pastimo::PictureButton *btnnuovo = nullptr;
    pastimo::PictureButton *btndelete = nullptr;
    pastimo::PictureButton *btnsalva = nullptr;
    pastimo::PictureButton *btnannulla = nullptr;
    pastimo::PictureButton *LMDButton8 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    pastimo::BoundEdit *DBEdit1 = nullptr;
    pastimo::BoundEdit *DBEdit2 = nullptr;
    pastimo::BoundEdit *DBEdit3 = nullptr;
    pastimo::BoundEdit *DBEdit4 = nullptr;
    pastimo::BoundEdit *DBEdit5 = nullptr;
    pastimo::BoundEdit *DBEdit6 = nullptr;
    pastimo::BoundEdit *DBEdit7 = nullptr;
    pastimo::FoodGrid *DBGrid1 = nullptr;
    pastimo::RecordNavigator *DBNavigator1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Brought wholly onto a screen too small for its place.
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void bindEvents();
    void setTabOrder();
    void enableSaveCancel(bool enabled);

    pastimo::ComponentList components_;
    pastimo::DataSource *DataSource1;
};

// The food editor window, made right after the main window at start-up.
extern TAlimpers *Alimpers;
