#pragma once
// LibreOffice as the converter behind PDFs and other formats: found where it is installed and
// started headless on a user profile of its own in a temporary folder, so that a LibreOffice the
// user has open neither takes the work nor is disturbed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::libreoffice {

// soffice as found on this machine; empty when it is not installed.
std::string find_soffice();

// The arguments that start soffice headless on the user profile in folder profile (made by
// soffice when missing); what it is to do follows them.
std::vector<std::string> headless_arguments(const std::filesystem::path& profile);

// The line shown when it is missing: what needs it ("生成 PDF") and the Debian package that
// brings the part needed.
std::string missing_line(std::string_view purpose, std::string_view package);

} // namespace vandrel::libreoffice
