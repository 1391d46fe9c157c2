// The program's entry: the start-up sequence, the message loop and the exit code.
#include "Startup.h"
#include "platform/Application.h"

int main(int argc, char **argv)
{
    const pastimo::StartupReadAhead readAhead;
    pastimo::Application app(argc, argv);
    if (const std::exception_ptr failure = pastimo::startUp(app))
        return pastimo::Application::reportStartupError(failure);
    return app.run();
}
