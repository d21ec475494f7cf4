#pragma once

#include "records/records.h"

#include <string>

// "$ 1.234,50": currency, a blank, grouped integer digits and the decimals cut (not rounded)
// to numdec. Negative amounts carry a minus sign before the digits.
std::string formatMoney(double amount, const NumberFormat& format);
std::string formatMoney(double amount); // with currentNumberFormat

// printf's fixed-point text with numdec decimals: rounded, no grouping, no currency.
std::string formatPlain(double number, const NumberFormat& format);
std::string formatPlain(double number);

// The fixed-point text of a number with a decimal point whatever the user's locale, rounded
// like printf's "%.*f"; and its reading back, like strtod in the C locale.
std::string fixedText(double number, int decimals);
double readFixedText(const std::string& text);
