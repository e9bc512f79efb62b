#pragma once
// "同时生成 PDF": a PDF beside each document of a batch, same name with ".pdf", made by
// LibreOffice while the batch goes on. Each converting process has a user profile of its own in
// a temporary folder, so a LibreOffice the user has open neither takes the work nor is
// disturbed; documents go to it in chunks as they are written, each chunk with a time limit.

#include "batch/log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vandrel {

class PdfExport {
public:
    struct Settings {
        // LibreOffice's soffice; empty when it is not installed.
        std::string program;
        // Converting processes at once.
        unsigned processes = 1;
        // Most documents one process is given at a time.
        std::size_t chunk = 50;
        // A chunk's time limit: this much, and per_document for each of its documents. The limit
        // is for a LibreOffice that hangs; its first start on a fresh profile takes a minute and
        // more on a busy or slow machine, as long as a conversion of the inputs may.
        std::chrono::milliseconds chunk_limit{std::chrono::seconds(180)};
        std::chrono::milliseconds per_document{std::chrono::seconds(20)};
    };

    // soffice as found on this machine, one process per core.
    static Settings installed();

    // Ready for up to total documents, the combined document among them when with_combined;
    // the processes start with the first one.
    PdfExport(Settings settings, std::size_t total, bool with_combined = false);
    // Stops what still runs (a failed batch) and removes the temporary folders.
    ~PdfExport();
    PdfExport(const PdfExport&) = delete;
    PdfExport& operator=(const PdfExport&) = delete;

    // A document written in full (the batch's thread, in row order).
    void add(const std::string& document);
    // One of the total documents that will not come (its row was skipped).
    void drop();
    // Shows the lines gathered since the last call, without waiting.
    void show_progress(Log& log);
    // Every document is added: waits for the last PDF, showing the lines as they come, then
    // says what was not made.
    void finish(Log& log);

    // After finish: the documents named as having no PDF.
    std::size_t not_made() const { return failed_.size(); }

    // Puts each whole PDF that a killed run left in dead (one of its temporary folders inside
    // folder) beside its document, when that is not newer than the PDF.
    static void rescue(const std::filesystem::path& dead, const std::filesystem::path& folder);

    // The line shown when LibreOffice is missing.
    static std::string missing_line();

private:
    struct Document {
        std::string path;
        // Whether an earlier chunk that held it was stopped before its turn.
        bool retried = false;
    };
    void work(unsigned worker);
    void convert(unsigned worker, unsigned& generation, std::vector<Document> chunk);
    void say(std::string line);
    void start();

    Settings settings_;
    std::size_t total_;
    bool with_combined_;
    std::filesystem::path temp_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Document> pending_;
    std::vector<std::string> lines_;
    std::vector<std::string> failed_;
    std::size_t done_ = 0;
    std::size_t added_ = 0;
    // Processes converting a chunk.
    unsigned busy_ = 0;
    bool closed_ = false;
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> workers_;
};

} // namespace vandrel
