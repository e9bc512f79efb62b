#pragma once
// Failures end a command; their text is what the user reads, so it is Chinese and says what to
// change: the file, the part, the sheet and cell, the row, the key.

#include <stdexcept>
#include <string>

namespace vandrel {

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

} // namespace vandrel
