/*
 * Skips blanks, takes one optional sign and gathers the digits as a positive value, negated at the
 * end: "  -42x" gives -42.
 */
#include "core/number_text.h"

#include <cctype>
#include <limits>

int64_t readLeadingInteger(std::string_view text) {
    size_t i = 0;
    // The cast matters: isspace is undefined for negative char values.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > (std::numeric_limits<int64_t>::max() - 9) / 10)
            break;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}
