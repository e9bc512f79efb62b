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
    // Shows the dialog titled title over parent, open in folder (the dialog's own choice when
    // empty), without a filter, and returns the chosen path with "/" separators, or an empty
    // text on cancel. UI thread only.
    static QString getOpenFileName(QWidget* parent, const QString& title, const QString& folder = QString());

    // From now on no dialog is shown: each call takes the next answer, and cancels once they run out.
    static void setNextAnswers(const QStringList& answers);

    // The titles of the scripted dialogs asked for so far.
    static QStringList askedTitles();

    // The folders they were to open in, in the same order.
    static QStringList askedFolders();
};

// func_word's work: asks until a ".docx" path (with "打开其他格式" on, also .doc, .wps, .odt or
// .rtf) or a cancel; a wrong type, or Word's lock file of an open document, is logged and asked
// again under a title that says why. The dialog opens in the chosen workbook's folder.
void choose_word(QtUi& ui);

// func_excel's work, the same for a ".xlsx" workbook (or .xls, .et, .ods, .csv), opening in the
// chosen template's folder.
void choose_excel(QtUi& ui);

} // namespace vandrel
