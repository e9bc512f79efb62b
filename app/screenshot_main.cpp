// Renders the window as it opens into a PNG: vandrel-screenshot OUT.png
// With --file-dialog FOLDER, renders the choosers' file dialog instead, opened in FOLDER; with
// --menu N, the menu bar's menu N (0 "文件", 1 "选项") as it drops down.
#include "app/action.h"
#include "app/choosers.h"
#include "app/qt_translations.h"

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool save(QWidget* widget, const char* path)
{
    if (!QTest::qWaitForWindowExposed(widget)) {
        std::fputs("vandrel-screenshot: the window was not shown\n", stderr);
        return false;
    }
    if (!widget->grab().save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "vandrel-screenshot: cannot write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Before the application, which needs a display.
    const char* const usage = "usage: vandrel-screenshot OUT.png\n"
                              "       vandrel-screenshot --file-dialog FOLDER OUT.png\n"
                              "       vandrel-screenshot --menu N OUT.png\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    QApplication app(argc, argv);
    vandrel::load_qt_translations();
    const bool dialog = argc == 4 && std::strcmp(argv[1], "--file-dialog") == 0;
    const bool menu = argc == 4 && std::strcmp(argv[1], "--menu") == 0;
    // A name beginning with "-" is an option mistyped, not a file to write.
    if ((argc != 2 || argv[1][0] == '-') && !dialog && !menu) {
        std::fputs(usage, stderr);
        return 2;
    }
    auto* root = new QMainWindow;
    vandrel::Action action(root);
    root->show();
    bool ok = false;
    if (dialog) {
        // The choosers' own dialog, grabbed once it is up and then cancelled.
        QTimer::singleShot(0, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            // The folder's listing is read on a thread of the dialog's own.
            QTest::qWait(500);
            ok = shown && save(shown, argv[3]);
            if (shown)
                shown->close();
        });
        vandrel::FileChooser::getOpenFileName(root, QStringLiteral("选择文件"), QString::fromLocal8Bit(argv[2]));
    } else if (menu) {
        const QList<QAction*> menus = action.gui->menuBar->actions();
        const int n = std::atoi(argv[2]);
        if (n >= 0 && n < menus.size() && QTest::qWaitForWindowExposed(root)) {
            QMenu* shown = menus[n]->menu();
            shown->popup(action.gui->menuBar->mapToGlobal(action.gui->menuBar->actionGeometry(menus[n]).bottomLeft()));
            ok = save(shown, argv[3]);
        }
    } else {
        ok = save(root, argv[1]);
    }
    delete root;
    return ok ? 0 : 1;
}
