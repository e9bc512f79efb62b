#pragma once
// How a number cell reads in the documents.

#include <string>

namespace vandrel {

// The shortest decimal text that reads back as exactly value: positional when the exponent of
// its first digit is from -4 to 15, with at least one digit after the point (3000 gives
// "3000.0"), otherwise d.ddd, "e", the sign and a two-digit exponent at least ("1e-05",
// "1.5e+16"). Negative zero is "-0.0". value must be finite.
std::string number_text(double value);

} // namespace vandrel
