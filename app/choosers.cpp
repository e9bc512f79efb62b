#include "app/choosers.h"

#include "app/dialog_script.h"
#include "app/qt_ui.h"
#include "batch/input_conversion.h"
#include "batch/lock_file.h"
#include "batch/prompts.h"
#include "batch/show_info.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

namespace {

DialogScript& script()
{
    static DialogScript instance;
    return instance;
}

struct Chooser {
    const char* suffix;
    // Taken too with "打开其他格式" on.
    const std::array<std::string_view, 4>& other_suffixes;
    const char* chosen;
    const char* none;
    const char* wrong;
    void (QtUi::*show)(const std::string&);
    // The other chooser's path label, and what it shows while nothing is chosen there.
    std::string (QtUi::*other_path)();
    std::string_view other_prompt;
    // Word's lock files ("~$" names) end in ".docx" too.
    bool refuses_lock_files;
};

// The folder of the file the other chooser holds, where this one's file is most likely found;
// empty while that one holds nothing.
QString other_folder(QtUi& ui, const Chooser& kind)
{
    const std::string other = (ui.*kind.other_path)();
    if (other.empty() || other == kind.other_prompt)
        return {};
    return QFileInfo(QString::fromStdString(other)).path();
}

void choose(QtUi& ui, const Chooser& kind)
{
    QString title = QStringLiteral("选择文件");
    for (;;) {
        const QString folder = other_folder(ui, kind);
        const std::string path =
            ui.on_ui([&](GUI& gui) { return FileChooser::getOpenFileName(gui.root, title, folder).toStdString(); });
        std::string refusal = kind.wrong;
        // The suffix is compared exactly: ".DOCX" is not a Word file here.
        if (path.ends_with(kind.suffix) || (!path.empty() && ui.options().convert && has_suffix(path, kind.other_suffixes))) {
            // Word's lock file of an open document is refused with the batch's own words for it.
            const std::string lock_file = kind.refuses_lock_files ? word_lock_file_message(path) : std::string();
            if (!lock_file.empty()) {
                refusal = lock_file;
            } else {
                (ui.*kind.show)(path);
                show_info(ui, kind.chosen + path);
                return;
            }
        } else if (path.empty()) {
            show_info(ui, kind.none);
            return;
        }
        show_info(ui, refusal);
        // The dialog opens over the pane, so it says itself why it came back.
        title = QString::fromStdString(refusal);
    }
}

} // namespace

QString FileChooser::getOpenFileName(QWidget* parent, const QString& title, const QString& folder)
{
    if (std::optional<QString> answer = script().answer(title, folder))
        return *answer;
    // Held through a guard: destroying the main window destroys the dialog too, even while it runs.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, folder);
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
    script().set(answers);
}

QStringList FileChooser::askedTitles()
{
    return script().asked();
}

QStringList FileChooser::askedFolders()
{
    return script().details();
}

void choose_word(QtUi& ui)
{
    choose(ui, {".docx", other_template_suffixes, "选定的Word模板文件为:  ", "未选择Word文件", "不是WORD文件,请重新选择", &QtUi::set_word_path,
                &QtUi::excel_path, excel_prompt, true});
}

void choose_excel(QtUi& ui)
{
    choose(ui, {".xlsx", other_workbook_suffixes, "选定的Excel文件为:  ", "未选择Excel文件", "不是Excel文件,请重新选择", &QtUi::set_excel_path,
                &QtUi::word_path, word_prompt, false});
}

} // namespace vandrel
