/*
 * Asks the user which sheet rows to make, in a text-input dialog whose answer RowSelection parses.
 * getText first asks one shared DialogScript for an answer and builds a real dialog only when it
 * has none; setNextAnswers and askedLabels reach that same script. ask_rows runs getText on the UI
 * thread through QtUi::on_ui and asks again after each list that does not parse.
 */
#include "app/rows_dialog.h"

#include "app/dialog_script.h"
#include "app/qt_ui.h"
#include "batch/show_info.h"
#include "office/text.h"

#include <QInputDialog>
#include <QPointer>

#include <string>

namespace vandrel {

namespace {

// Created on first use and shared by every getText, setNextAnswers and askedLabels call.
DialogScript& script()
{
    static DialogScript instance;
    return instance;
}

const QString prompt = QStringLiteral("要生成的行（Excel 中的行号，第 1 行是字段名）：\n例如 2-50,75,80-90");

} // namespace

QString RowsDialog::getText(QWidget* parent, const QString& label)
{
    if (std::optional<QString> answer = script().answer(label))
        return *answer;
    // Held through a guard: destroying the main window destroys the dialog too, even while it runs.
    QPointer<QInputDialog> dialog = new QInputDialog(parent);
    dialog->setWindowTitle(QStringLiteral("只生成部分行"));
    dialog->setLabelText(label);
    dialog->setOkButtonText(QStringLiteral("生成"));
    dialog->setCancelButtonText(QStringLiteral("取消"));
    dialog->setInputMode(QInputDialog::TextInput);
    QString text;
    // The guard is null when the main window went during exec; the text then stays empty, as on
    // cancel.
    if (dialog->exec() == QDialog::Accepted && dialog)
        text = dialog->textValue();
    delete dialog.data();
    return text;
}

void RowsDialog::setNextAnswers(const QStringList& answers)
{
    script().set(answers);
}

QStringList RowsDialog::askedLabels()
{
    return script().asked();
}

std::optional<RowSelection> ask_rows(QtUi& ui)
{
    QString label = prompt;
    for (;;) {
        const std::string list = ui.on_ui([&](GUI& gui) { return RowsDialog::getText(gui.root, label).toStdString(); });
        // A cancelled dialog gives empty text, so cancel and a blank or spaces-only list both mean
        // no selection.
        if (office::trimmed(list).empty())
            return std::nullopt;
        try {
            return RowSelection::parse(list);
        } catch (const RowSelectionError& e) {
            show_info(ui, std::string("要生成的行有误：") + e.what());
            // The dialog opens over the pane, so it says itself why it came back.
            label = QString::fromStdString(std::string(e.what()) + "\n\n") + prompt;
        }
    }
}

} // namespace vandrel
