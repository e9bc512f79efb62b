#pragma once
// "只生成部分行": the small dialog that asks which sheet rows to make.

#include "batch/row_selection.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vandrel {

class QtUi;

// The text-input dialog behind the entry. Tests script its answers, so none ever opens a real one.
class RowsDialog {
public:
    // Shows the dialog over parent with label above its field, and returns the text typed, or
    // an empty text on cancel. UI thread only.
    static QString getText(QWidget* parent, const QString& label);

    // From now on no dialog is shown: each call takes the next answer, and cancels once they run out.
    static void setNextAnswers(const QStringList& answers);

    // The labels of the scripted dialogs asked for so far.
    static QStringList askedLabels();
};

// Asks until a list that reads or an empty answer (nothing); a list that does not read is
// logged and asked again under a label that says why.
std::optional<RowSelection> ask_rows(QtUi& ui);

} // namespace vandrel
