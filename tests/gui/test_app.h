#pragma once
// The window program's objects on a window of their own, and a way to run a command's body on a
// thread of its own while the test's thread serves the UI calls it makes.

#include "app/action.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vandrel::test {

struct App {
    QPointer<QMainWindow> root = new QMainWindow;
    std::unique_ptr<Action> action = std::make_unique<Action>(root.data());

    ~App()
    {
        action.reset();
        delete root.data();
    }

    QtUi& ui() { return action->ui(); }
    GUI& gui() { return *action->gui; }
    // The whole pane, start-up notice included, once the lines still queued for it are in.
    QString pane()
    {
        ui().flush();
        return gui().info_window->toPlainText();
    }
};

inline void on_command_thread(const std::function<void()>& body)
{
    std::atomic<bool> done = false;
    std::thread command([&] {
        body();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    command.join();
}

} // namespace vandrel::test
