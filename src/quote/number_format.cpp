#include "quote/number_format.h"

#include "store/config_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string groupDigits(const std::string& digits, const std::string& separator) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i >= 1 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

std::string formatMoney(double amount, const NumberFormat& format) {
    const bool negative = amount < 0;
    const double x = std::fabs(amount);

    std::string integerDigits;
    std::string fraction = "000000";
    if (x < 9.0e18) {
        auto whole = static_cast<int64_t>(std::trunc(x));
        char printed[32];
        std::snprintf(printed, sizeof printed, "%f", x - static_cast<double>(whole));
        if (printed[0] == '1')
            ++whole; // the fraction rounded up to a whole unit
        else
            fraction.assign(printed + 2, 6);
        integerDigits = std::to_string(whole);
    } else if (std::isfinite(x)) {
        char printed[400];
        std::snprintf(printed, sizeof printed, "%.0f", std::trunc(x));
        integerDigits = printed;
    } else {
        integerDigits = "0";
    }

    const size_t kept = static_cast<size_t>(std::clamp(format.numdec, 0, 6));
    fraction.resize(kept);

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
    const int decimals = std::clamp(format.numdec, 0, 99);
    const int size = std::snprintf(nullptr, 0, "%.*f", decimals, number);
    std::string text(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, number);
    text.resize(text.size() - 1);
    return text;
}

std::string formatPlain(double number) {
    return formatPlain(number, currentNumberFormat);
}
