#pragma once
// Where a command writes what it has to say: the info pane (or standard output without a
// window) and the diagnostic lines for a developer. A command only writes to it; what it needs
// to know comes in its request.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel {

class Log {
public:
    virtual ~Log() = default;

    // Appends text as it is at the end of the info pane and scrolls to the end.
    virtual void append(std::string_view text) = 0;
    // One diagnostic line for a developer (standard output in the window program).
    virtual void diagnostic(std::string_view line) = 0;
};

// Thrown by a Log whose window is gone or whose event loop has stopped: the text was not
// shown, and the command ends.
class UiClosed : public std::exception {
public:
    const char* what() const noexcept override { return "the window is closed"; }
};

// A Log that holds what it is given until it is replayed into another one, or that forgets it.
class HeldLog final : public Log {
public:
    enum class Keep : bool { nothing, everything };
    explicit HeldLog(Keep keep = Keep::everything) : keep_(keep) {}

    void append(std::string_view text) override { add(Kind::pane, text); }
    void diagnostic(std::string_view line) override { add(Kind::diagnostic, line); }

    // Writes everything held to log, in the order it came.
    void replay(Log& log) const
    {
        std::size_t at = 0;
        for (const auto& [kind, size] : events_) {
            const std::string_view text(text_.data() + at, size);
            at += size;
            if (kind == Kind::pane)
                log.append(text);
            else
                log.diagnostic(text);
        }
    }

    // Empty again, keeping the memory for what comes next.
    void clear()
    {
        events_.clear();
        text_.clear();
    }

private:
    enum class Kind : unsigned char { pane, diagnostic };
    // Pane lines that follow one another are replayed by one call: in the window each call is a
    // round trip to the UI thread, and a row gives dozens of lines.
    void add(Kind kind, std::string_view text)
    {
        if (keep_ == Keep::nothing)
            return;
        if (kind == Kind::pane && !events_.empty() && events_.back().first == Kind::pane)
            events_.back().second += text.size();
        else
            events_.emplace_back(kind, text.size());
        text_.append(text);
    }
    Keep keep_;
    std::vector<std::pair<Kind, std::size_t>> events_;
    std::string text_;
};

} // namespace vandrel
