#pragma once

#include "batch/batch_request.h"
#include "batch/log.h"

#include <cstddef>
#include <mutex>
#include <string>

namespace vandrel {

// Two batches never write beside their templates at the same time: a second one waits here
// for the first, and says so in log. Held by the front end while its batch runs; the date
// format is read once the turn has come, so a change made meanwhile counts.
class BatchTurn {
public:
    explicit BatchTurn(Log& log);

private:
    std::unique_lock<std::mutex> lock_;
};

// The main job behind "开始" and "预览第一份", as request asks. For all rows: one filled copy
// of the template per data row of the workbook, beside the template, the front end holding a
// BatchTurn. For the preview: the first data row's document alone, in a new temporary folder,
// whatever the options; returns its path, or empty when there is none (then log says why).
// Throws Failure.
struct BatchOutcome {
    // PDFs asked for (--pdf) that could not be made; each is named in log.
    std::size_t pdfs_not_made = 0;
};
std::string func_start(const BatchRequest& request, Log& log, BatchOutcome* outcome = nullptr);

} // namespace vandrel
