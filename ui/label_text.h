#pragma once
// The value texts of the control panels: a parameter's name, " = " and its
// value with at most three decimals ("Time Step = 0.250").
//
// The number is built from its integer part and its thousandths, rounded half
// up on the magnitude, so every panel shows a value the same way: exactly
// three decimals, except that a value whose thousandths round to 0 shows a
// single "0" ("X = 64.0", "X = -0.0"). The text has no length limit.
// Integer parts beyond the 32-bit range are printed in full in the same form
// ("X = 5000000000.0"); NaN and the infinities print as "X = NaN",
// "X = Infinity" and "X = -Infinity".
//
// Plain C++, shared by the desktop panels and the browser page.

#include <string>
#include <string_view>

namespace tivra {

// The text for `title` and the value `d`.
std::string LabelText(std::string_view title, double d);

}  // namespace tivra
