#pragma once
// What the zip library's errors mean, in Chinese: its own descriptions are English, and every
// message the user reads is Chinese.

#include <string_view>

namespace vandrel::office {

// The Chinese for one of the zip library's error codes (ZIP_ER_OK to ZIP_ER_CANCELLED); a
// general text for any other code.
std::string_view zip_error_text(int code);

} // namespace vandrel::office
