#include "app/window_main.h"

#include "app/action.h"
#include "app/qt_translations.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vandrel {

void run_window(int& argc, char** argv, const std::function<void(Action&)>& started)
{
    // None of these is ever destroyed: command threads may still use them when the loop ends.
    auto* app = new QApplication(argc, argv);
    load_qt_translations();
    auto* root = new QMainWindow;
    // The title bar's close button destroys the window, as "退出程序" does.
    root->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(root, &QObject::destroyed, app, &QCoreApplication::quit);
    auto* action = new Action(root);
    root->show();
    if (started)
        started(*action);

    const int status = QApplication::exec();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // No static destructor or Qt teardown may run under a command thread that is still alive.
    // (_Exit, not quick_exit: nothing is registered with at_quick_exit, and mingw's C runtime
    // has no quick_exit.)
    std::_Exit(status);
}

} // namespace vandrel
