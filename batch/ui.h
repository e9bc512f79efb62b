#pragma once
// The one way the commands reach the window: the Qt program implements it with blocking calls
// that the UI thread carries out, the headless program with standard output.

#include "batch/options.h"

#include <exception>
#include <string>
#include <string_view>

namespace vandrel {

class Ui {
public:
    virtual ~Ui() = default;

    // Appends text as it is at the end of the info pane and scrolls to the end.
    virtual void append(std::string_view text) = 0;
    // Current text of the template path label.
    virtual std::string word_path() = 0;
    // Current text of the workbook path label.
    virtual std::string excel_path() = 0;
    // Currently selected date/time format name.
    virtual std::string date_format() = 0;
    // The options turned on (the menu "选项" in the window); all off unless a Ui says otherwise.
    virtual Options options() { return {}; }
    // One diagnostic line for a developer (standard output in the window program).
    virtual void diagnostic(std::string_view line) = 0;
};

// Thrown by a Ui whose window is gone or whose event loop has stopped: the call was not
// carried out, and the command ends.
class UiClosed : public std::exception {
public:
    const char* what() const noexcept override { return "the window is closed"; }
};

} // namespace vandrel
