#include "app/qt_ui.h"


#include <QTimer>

#include <cstdio>
#include <mutex>

namespace vandrel {

namespace {

QString from_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_utf8(const QString& text)
{
    return text.toStdString();
}

// A command logging line after line would otherwise have the pane repainted once per line, which
// costs more than the line itself; the text goes in at once, the picture follows within 30 ms.
void repaint_soon(QWidget* pane)
{
    if (!pane->updatesEnabled())
        return;
    pane->setUpdatesEnabled(false);
    QTimer::singleShot(30, pane, [pane] { pane->setUpdatesEnabled(true); });
}

} // namespace

QtUi::QtUi(GUI& gui) : window_(gui.root), gui_(gui) {}

void QtUi::append(std::string_view text)
{
    const QString shown = from_utf8(text);
    on_ui([&](GUI& gui) {
        repaint_soon(gui.info_window);
        gui.info_append(shown);
    });
}

std::string QtUi::word_path()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.word_text; }));
}

std::string QtUi::excel_path()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.excel_text; }));
}

std::string QtUi::date_format()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.lb_re_date_Combo->currentText(); }));
}

Options QtUi::options()
{
    return on_ui([](GUI& gui) {
        Options chosen;
        for (qsizetype i = 0; i < gui.option_actions.size(); ++i)
            chosen.*(option_entries[static_cast<std::size_t>(i)].member) = gui.option_actions[i]->isChecked();
        return chosen;
    });
}

void QtUi::diagnostic(std::string_view line)
{
    static std::mutex output;
    const std::lock_guard lock(output);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void QtUi::clear_info()
{
    on_ui([](GUI& gui) { gui.info_clear(); });
}

void QtUi::set_word_path(const std::string& path)
{
    const QString shown = from_utf8(path);
    on_ui([&](GUI& gui) { gui.word_change_textshow(shown); });
}

void QtUi::set_excel_path(const std::string& path)
{
    const QString shown = from_utf8(path);
    on_ui([&](GUI& gui) { gui.excel_change_textshow(shown); });
}

void QtUi::destroy_window()
{
    // Deleted from the event loop, never from inside a handler of one of its own widgets.
    on_ui([](GUI& gui) { gui.root->deleteLater(); });
}

} // namespace vandrel
