#include "gui/platform/Application.h"

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Handlers.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QUrl>
#include <clocale>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <typeinfo>

namespace pastimo {

namespace {

QString demangle(const char *name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && text ? text.get() : name);
}

// Start of the program's image in memory, for addresses relative to it.
quintptr imageBase()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&imageBase), &info) && info.dli_fbase)
        return reinterpret_cast<quintptr>(info.dli_fbase);
    return 0;
}

} // namespace

void readDecimalSeparatorFromLocale()
{
    const QString point = QLocale::system().decimalPoint();
    const QChar c = point.isEmpty() ? QChar(u'.') : point.front();
    setDecimalSeparator(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '.');
}

void openWebAddress(const QString &address)
{
    QDesktopServices::openUrl(QUrl(address));
}

namespace {
std::function<void()> g_beepHandler;
}

void beep()
{
    if (g_beepHandler)
        g_beepHandler();
    else
        QApplication::beep();
}

void setBeepHandler(std::function<void()> handler)
{
    g_beepHandler = std::move(handler);
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The constructor above took the user's locale for C functions; numbers never go through them.
    std::setlocale(LC_NUMERIC, "C");
    setOrganizationName(QStringLiteral("Orvi Software"));
    setApplicationName(QStringLiteral("Orvi Pastimo"));
    setApplicationVersion(QStringLiteral("1.1.0.0"));
    setQuitOnLastWindowClosed(false);
    readDecimalSeparatorFromLocale();
    loadQtTranslations();
    installEventFilter(this);
}

void Application::loadQtTranslations()
{
    // Qt's own windows (the file and print dialogs, the print preview's tool bar) speak the
    // user's language when Qt's translations for it are installed; the program's texts are
    // Italian whatever the language. One small file, mapped: it costs the start-up nothing
    // measurable.
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    else
        delete translator;
}

Application::~Application()
{
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        delete it->data();
}

void Application::setTitle(const QString &title)
{
    setApplicationTitle(title);
}

QString Application::title() const
{
    return applicationTitle();
}

QPalette Application::lightPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette standard = fusion ? fusion->standardPalette() : QPalette(QColor(239, 239, 239));
    // Every colour set, so that nothing of the desktop's palette shows through.
    QPalette light;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto g = QPalette::ColorGroup(group);
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            light.setBrush(g, r, standard.brush(g, r));
        }
    }
    return light;
}

void Application::useLightPalette()
{
    const QPalette light = lightPalette();
    // A desktop that gives these colours already keeps its palette: one set by the program is
    // copied into every control instead of shared, and the style then draws alike controls
    // once each instead of once for all.
    if (QApplication::palette() == light)
        return;
    // Setting the application's palette also drops the palettes a desktop theme gave to classes
    // of controls (edits, lists, labels, ...).
    QApplication::setPalette(light);
}

void Application::adopt(QWidget *window)
{
    windows_.emplace_back(window);
    if (!mainWindow_) {
        mainWindow_ = window;
        window->installEventFilter(this);
        window->winId(); // the main window gets its native window at once
    }
}

int Application::run()
{
    if (mainWindow_)
        mainWindow_->show();
    return exec();
}

bool Application::terminate()
{
    if (beforeEnd_ && !beforeEnd_())
        return false;
    exit(0);
    return true;
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LocaleChange) {
        readDecimalSeparatorFromLocale();
    } else if (watched == mainWindow_ && event->type() == QEvent::Close) {
        bool ended = false;
        invokeHandler([&] { ended = terminate(); });
        if (!ended) {
            event->ignore();
            return true;
        }
    }
    return QApplication::eventFilter(watched, event);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Last line of defence: an error escaping any event handler becomes the error box.
    bool result = false;
    std::exception_ptr error;
    try {
        result = QApplication::notify(receiver, event);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        invokeHandler([&] { std::rethrow_exception(error); });
    return result;
}

QString Application::startupErrorText(const QString &typeName, const QString &module,
                                      quintptr address, const QString &message)
{
    QString text =
        QStringLiteral("Exception %1 in module %2 at %3.\n")
            .arg(typeName, module, QStringLiteral("%1").arg(address, 8, 16, QChar(u'0')).toUpper());
    text += message;
    if (!message.isEmpty() && !message.endsWith(u'.'))
        text += u'.';
    return text;
}

int Application::reportStartupError(const std::exception_ptr &error)
{
    QString typeName = QStringLiteral("Exception");
    QString message;
    quintptr address = reinterpret_cast<quintptr>(__builtin_return_address(0));
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        typeName = demangle(typeid(e).name());
        message = QString::fromUtf8(messageOf(e));
        address = e.origin();
    } catch (const std::exception &e) {
        typeName = demangle(typeid(e).name());
        message = QString::fromUtf8(messageOf(e));
    } catch (...) {
    }
    const quintptr base = imageBase();
    const quintptr relative = address >= base ? address - base : address;
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    Dialogs::current().show({QStringLiteral("Application Error"),
                             startupErrorText(typeName, module, relative & 0xFFFFFFFFu, message),
                             BoxSpec::Icon::Stop, BoxSpec::Buttons::Ok});
    return 1;
}

} // namespace pastimo
