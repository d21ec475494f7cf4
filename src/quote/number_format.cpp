/*
 * Writes numbers as text in two ways: formatMoney groups the digits and cuts the decimals, while
 * formatPlain rounds through fixedText. Each has a short form that uses currentNumberFormat.
 * readFixedText reads such a plain text back, so a price can be taken as the number it shows.
 */
#include "quote/number_format.h"

#include "store/config_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string groupDigits(const std::string& digits, const std::string& separator) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // 1234567 has seven digits: separators go in where six and three remain, giving 1.234.567
        // when the separator is a point.
        if (i >= 1 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

std::string fixedText(double number, int decimals) {
    // printf's "%.*f" follows LC_NUMERIC, which the toolkit sets from the user's locale; the
    // program's texts always use a point. to_chars rounds exactly as glibc's printf does.
    char buffer[512];
    // The largest double has 309 integer digits, so even with the 99 decimals formatPlain allows,
    // the text fits the buffer.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

double readFixedText(const std::string& text) {
    double value = 0.0;
    const char* begin = text.data();
    // from_chars does not accept a plus sign. Text it can't read leaves value at 0.
    if (!text.empty() && text[0] == '+')
        ++begin;
    std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
    return value;
}

std::string formatMoney(double amount, const NumberFormat& format) {
    const bool negative = amount < 0;
    const double x = std::fabs(amount);

    std::string integerDigits;
    std::string fraction = "000000";
    // Below this bound the whole part fits an int64_t.
    if (x < 9.0e18) {
        auto whole = static_cast<int64_t>(std::trunc(x));
        const std::string printed = fixedText(x - static_cast<double>(whole), 6);
        // For 2.9999999 the fraction prints as "1.000000": whole becomes 3 and the decimals stay
        // zeros.
        if (printed[0] == '1')
            ++whole; // the fraction rounded up to a whole unit
        else
            fraction.assign(printed, 2, 6);
        integerDigits = std::to_string(whole);
    } else if (std::isfinite(x)) {
        integerDigits = fixedText(std::trunc(x), 0);
    } else {
        integerDigits = "0";
    }

    const size_t kept = static_cast<size_t>(std::clamp(format.numdec, 0, 6));
    fraction.resize(kept);

    // -0.004 cut to two decimals shows zeros alone, so it is written without the minus.
    const bool allZero =
        integerDigits == "0" && fraction.find_first_not_of('0') == std::string::npos;
    std::string text = format.divisa + " ";
    if (negative && !allZero)
        text += "-";
    text += groupDigits(integerDigits, format.sepmil);
    if (format.numdec > 0)
        text += format.sepdec + fraction;
    return text;
}

std::string formatMoney(double amount) {
    return formatMoney(amount, currentNumberFormat);
}

std::string formatPlain(double number, const NumberFormat& format) {
    // Beyond the configuration's range; keeps a bad setting from asking for huge texts.
    return fixedText(number, std::clamp(format.numdec, 0, 99));
}

std::string formatPlain(double number) {
    return formatPlain(number, currentNumberFormat);
}
