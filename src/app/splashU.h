// The start-up splash: a poster shown while the windows are made.
#pragma once

#include <QRegion>
#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

class Tsplash : public QWidget
{
    Q_OBJECT
public:
    explicit Tsplash(QWidget *parent = nullptr);

    // Shows the splash and paints it completely before returning.
    void showPainted();
    void Timer1Timer(QObject *Sender);

    QTimer *timer() const { return Timer1; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What has been painted since the splash was shown.
    QRegion painted_;
    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QTimer *Timer1 = nullptr;
};

// The splash, only while the program starts.
extern Tsplash *splash;
