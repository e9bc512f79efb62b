#include "app/choosers.h"

#include "app/qt_ui.h"
#include "batch/show_info.h"

#include <QFileDialog>
#include <QPointer>

#include <mutex>
#include <string>

namespace vandrel {

namespace {

struct Script {
    std::mutex mutex;
    bool active = false;
    QStringList answers;
    QStringList asked;
};

Script& script()
{
    static Script instance;
    return instance;
}

struct Chooser {
    const char* suffix;
    const char* chosen;
    const char* none;
    const char* wrong;
    void (QtUi::*show)(const std::string&);
};

void choose(QtUi& ui, const Chooser& kind)
{
    for (;;) {
        const std::string path = ui.choose_file(QStringLiteral("选择文件"));
        // The suffix is compared exactly: ".DOCX" is not a Word file here.
        if (path.ends_with(kind.suffix)) {
            (ui.*kind.show)(path);
            show_info(ui, kind.chosen + path);
            return;
        }
        if (path.empty()) {
            show_info(ui, kind.none);
            return;
        }
        show_info(ui, kind.wrong);
    }
}

} // namespace

QString FileChooser::getOpenFileName(QWidget* parent, const QString& title)
{
    {
        Script& s = script();
        const std::lock_guard lock(s.mutex);
        if (s.active) {
            s.asked.push_back(title);
            return s.answers.isEmpty() ? QString() : s.answers.takeFirst();
        }
    }
    // Held through a guard: destroying the main window destroys the dialog too, even while it runs.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QString path;
    if (dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    delete dialog.data();
    return path;
}

void FileChooser::setNextAnswers(const QStringList& answers)
{
    Script& s = script();
    const std::lock_guard lock(s.mutex);
    s.active = true;
    s.answers = answers;
    s.asked.clear();
}

QStringList FileChooser::askedTitles()
{
    Script& s = script();
    const std::lock_guard lock(s.mutex);
    return s.asked;
}

void choose_word(QtUi& ui)
{
    choose(ui, {".docx", "选定的Word模板文件为:  ", "未选择Word文件", "不是WORD文件,请重新选择", &QtUi::set_word_path});
}

void choose_excel(QtUi& ui)
{
    choose(ui, {".xlsx", "选定的Excel文件为:  ", "未选择Excel文件", "不是Excel文件,请重新选择", &QtUi::set_excel_path});
}

} // namespace vandrel
