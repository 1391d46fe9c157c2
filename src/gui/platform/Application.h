// The application object: title, the windows it owns, the message loop and the end of the process.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace pastimo {

class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    void setTitle(const QString &title);
    QString title() const;

    // The windows' colours are drawn for the classic light palette: it becomes the application's,
    // whatever the desktop's colour scheme. Set before the windows are made, which take their
    // colours from it.
    static void useLightPalette();
    // That palette: the light one of the Fusion style, every colour of it set.
    static QPalette lightPalette();

    // Makes a window owned by this object. The reference is set before the window's
    // constructor runs and cleared again when the construction fails. The first window
    // made becomes the main window. Windows start hidden.
    template<class W, class... Args>
    void makeWindow(W *&reference, Args &&...args)
    {
        void *memory = ::operator new(sizeof(W));
        reference = static_cast<W *>(memory);
        try {
            new (memory) W(std::forward<Args>(args)...);
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        adopt(reference);
    }

    QWidget *mainWindow() const { return mainWindow_; }
    // Shows the main window and dispatches events until terminate(); gives the exit code.
    int run();
    // Asks the loop to end once the current handler has returned, unless the code run before
    // the end keeps the program running; whether the loop is to end.
    bool terminate();
    // Code run before the program ends; when it answers false, or raises an error, the
    // program keeps running.
    void setBeforeEnd(std::function<bool()> settle) { beforeEnd_ = std::move(settle); }

    // The "Application Error" box for an error that escaped the start-up; gives exit code 1.
    static int reportStartupError(const std::exception_ptr &error);
    // Its text, for an error of the given type name, raised at a relative code address.
    static QString startupErrorText(const QString &typeName, const QString &module,
                                    quintptr address, const QString &message);

    bool notify(QObject *receiver, QEvent *event) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void adopt(QWidget *window);
    void loadQtTranslations();

    std::vector<QPointer<QWidget>> windows_;
    QWidget *mainWindow_ = nullptr;
    std::function<bool()> beforeEnd_;
};

// Reads the decimal separator from the user's locale into the process-wide setting.
void readDecimalSeparatorFromLocale();
// Opens a web address in the default browser; the outcome is not looked at.
void openWebAddress(const QString &address);
// The default message beep.
void beep();
// Replaces the beep (tests count beeps with it); an empty function restores the real one.
void setBeepHandler(std::function<void()> handler);

} // namespace pastimo
