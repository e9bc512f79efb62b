// Renders the window as it opens into a PNG: vandrel-screenshot OUT.png
#include "app/action.h"

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vandrel-screenshot OUT.png\n", stderr);
        return 2;
    }
    auto* root = new QMainWindow;
    vandrel::Action action(root);
    root->show();
    if (!QTest::qWaitForWindowExposed(root)) {
        std::fputs("vandrel-screenshot: the window was not shown\n", stderr);
        return 1;
    }
    if (!root->grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "vandrel-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    delete root;
    return 0;
}
