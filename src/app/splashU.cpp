#include "splashU.h"

#include "gui/platform/Handlers.h"
#include "gui/platform/Pictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

Tsplash *splash = nullptr;

Tsplash::Tsplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("splash"));
    setWindowTitle(QStringLiteral("Orvi Pastimo"));
    setFixedSize(494, 476);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(0, 0, 494, 476);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Stored as raw pixels, the poster is shown without decoding anything; on screens of ratio 2,
    // its twin drawn at twice the size.
    const QImage raw =
        pastimo::rawPicture(QStringLiteral(":/assets/splash.raw"), pastimo::pictureRatio());
    const QPixmap poster = raw.isNull() ? pastimo::picture(QStringLiteral(":/assets/splash.jpg"))
                                        : QPixmap::fromImage(raw);
    Image1->setGeometry(4, 4, 486, 468);
    // The poster fills the picture; drawn at that size already, it needs no scaling on paint.
    Image1->setScaledContents(poster.deviceIndependentSize().toSize() != Image1->size());
    Image1->setPixmap(poster);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { pastimo::invokeHandler([this] { Timer1Timer(Timer1); }); });
    Timer1->start();
}

void Tsplash::showPainted()
{
    painted_ = QRegion();
    show();
    // No event loop runs during the start-up: wait for the window to be on screen. Being shown
    // paints it; what that left unpainted is painted now. A second full paint would only wait
    // for the display to take the first.
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    const QRegion missing = QRegion(rect()).subtracted(painted_);
    if (!missing.isEmpty())
        repaint(missing);
}

void Tsplash::paintEvent(QPaintEvent *event)
{
    painted_ += event->region();
    QWidget::paintEvent(event);
}

void Tsplash::Timer1Timer(QObject *)
{
    Timer1->stop();
    close();
    deleteLater();
}
