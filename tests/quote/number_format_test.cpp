#include "quote/number_format.h"

#include <gtest/gtest.h>

namespace {
const NumberFormat pesos{2, "$", ".", ","};

NumberFormat with(int numdec, std::string divisa = "$") {
    NumberFormat f = pesos;
    f.numdec = numdec;
    f.divisa = std::move(divisa);
    return f;
}
} // namespace

TEST(FormatMoney, CutsDecimalsGroupsThousandsAndPrefixesCurrency) {
    struct Case {
        double amount;
        NumberFormat format;
        const char* text;
    };
    const Case cases[] = {
        {0, pesos, "$ 0,00"},
        {1234.5, pesos, "$ 1.234,50"},
        {999.999, pesos, "$ 999,99"}, // cut, not rounded
        {0.29, pesos, "$ 0,29"},
        {2.9999999, pesos, "$ 3,00"},
        {1234.9, with(0), "$ 1.234"},
        {1234567, pesos, "$ 1.234.567,00"},
        {123456, pesos, "$ 123.456,00"},
        {5, with(2, ""), " 5,00"},    // the blank stays without currency
        {1.5, with(9), "$ 1,500000"}, // never more than six digits
        {1.5, with(-3), "$ 1"},       // below zero counts as zero
        {-1234.5, pesos, "$ -1.234,50"},
        {-0.001, pesos, "$ 0,00"}, // no minus before nothing but zeros
        {3000000000.25, pesos, "$ 3.000.000.000,25"},
        {9007199254740992.0, with(0), "$ 9.007.199.254.740.992"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMoney(c.amount, c.format), c.text) << c.amount;
}

TEST(FormatPlain, RoundsLikePrintfWhereMoneyCuts) {
    EXPECT_EQ(formatPlain(999.999, pesos), "1000.00");
    EXPECT_EQ(formatMoney(999.999, pesos), "$ 999,99");
    EXPECT_EQ(formatPlain(1234.5, pesos), "1234.50");
    EXPECT_EQ(formatPlain(0, pesos), "0.00");
    EXPECT_EQ(formatPlain(7.5, with(0)), "8");
    EXPECT_EQ(formatPlain(1.25, with(8)), "1.25000000"); // stays as given
    EXPECT_EQ(formatPlain(1.25, with(-2)), "1");
}
