#pragma once
// The answers a test gives a dialog instead of a user (the choosers' file dialog, the rows
// dialog): once answers are set, no real dialog opens.

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace vandrel {

class DialogScript {
public:
    // The next answer (empty, a cancel, once they run out) when answers are set, recording what
    // the dialog was asked with; nothing when a real dialog is to open.
    std::optional<QString> answer(const QString& asked, const QString& detail = QString())
    {
        const std::lock_guard lock(mutex_);
        if (!active_)
            return std::nullopt;
        asked_.push_back(asked);
        details_.push_back(detail);
        return answers_.isEmpty() ? QString() : answers_.takeFirst();
    }

    // From now on each dialog takes the next of answers.
    void set(const QStringList& answers)
    {
        const std::lock_guard lock(mutex_);
        active_ = true;
        answers_ = answers;
        asked_.clear();
        details_.clear();
    }

    // What each scripted dialog was asked with so far, and its detail, in order.
    QStringList asked()
    {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    QStringList details()
    {
        const std::lock_guard lock(mutex_);
        return details_;
    }

private:
    std::mutex mutex_;
    bool active_ = false;
    QStringList answers_;
    QStringList asked_;
    QStringList details_;
};

} // namespace vandrel
