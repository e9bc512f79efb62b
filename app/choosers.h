#pragma once
// "选择 Word文件" and "选择Excel文件": pick the template and the workbook through the file-open
// dialog; a valid choice is shown in its path label, which is the only record of it.

#include <QString>
#include <QStringList>

class QWidget;

namespace vandrel {

class QtUi;

// The file-open dialog behind both choosers. Tests script its answers, so none ever opens a real one.
class FileChooser {
public:
    // Shows the dialog titled title over parent (no filter, no preset folder) and returns the
    // chosen path with "/" separators, or an empty text on cancel. UI thread only.
    static QString getOpenFileName(QWidget* parent, const QString& title);

    // From now on no dialog is shown: each call takes the next answer, and cancels once they run out.
    static void setNextAnswers(const QStringList& answers);

    // The titles of the scripted dialogs asked for so far.
    static QStringList askedTitles();
};

// func_word's work: asks until a ".docx" path or a cancel; a wrong type is logged and asked again.
void choose_word(QtUi& ui);

// func_excel's work, the same for a ".xlsx" workbook.
void choose_excel(QtUi& ui);

} // namespace vandrel
