#include "quote/number_format.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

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

// The toolkit sets the C locale from the environment; a Spanish locale's decimal comma must
// not reach the program's texts or the totals read back from them.
TEST(FormatPlain, IgnoresTheUsersLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "es_AR.UTF-8"), nullptr)
        << "the set-up script generates es_AR.UTF-8";
    struct Case {
        double number;
        NumberFormat format;
        const char* plain;
        double readBack;
    };
    for (const Case& c :
         {Case{1234.5, pesos, "1234.50", 1234.5}, Case{999.999, pesos, "1000.00", 1000.0},
          Case{0.125, with(3), "0.125", 0.125}, Case{-2.5, pesos, "-2.50", -2.5}}) {
        EXPECT_EQ(formatPlain(c.number, c.format), c.plain);
        EXPECT_DOUBLE_EQ(readFixedText(c.plain), c.readBack);
    }
    EXPECT_EQ(formatMoney(1234.5, pesos), "$ 1.234,50");
    EXPECT_EQ(formatMoney(0.29, pesos), "$ 0,29");
    std::setlocale(LC_ALL, previous.c_str());
}
