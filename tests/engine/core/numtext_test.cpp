#include "engine/core/numtext.h"
#include "engine/core/stypes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

struct GeneralCase {
    double value;
    int digits;
    const char* text;
};

// Expected texts follow the general-format rule by hand; the digits of the hard cases were checked
// against the exact binary values (9.99995 is stored as 9.99995000000000001..., so it rounds up).
const GeneralCase GeneralCases[] = {
    {0.0, 15, "0"},
    {-0.0, 15, "0"},
    {0.0001, 15, "0.0001"},
    {0.00001, 15, "1E-5"},
    {-0.00001, 15, "-1E-5"},
    {12346, 4, "1.235E4"},
    {1234, 4, "1234"},
    {123456, 5, "1.2346E5"},
    {2.5, 15, "2.5"},
    {-5, 15, "-5"},
    {1E-6, 15, "1E-6"},
    {365, 15, "365"},
    {1.5E20, 15, "1.5E20"},
    {1E14, 15, "100000000000000"},
    {1E15, 15, "1E15"},
    {0.001234, 4, "0.001234"},
    {1.0 / 3.0, 15, "0.333333333333333"},
    {2.0 / 3.0, 5, "0.66667"},
    {9.99995, 5, "10"},
    {99999.5, 5, "1E5"},
    {0.00099999, 4, "0.001"},
    {9.9996E-5, 4, "0.0001"},
    {9.9999999999999995E+99, 13, "1E100"},
    {0.9999999999999999, 5, "1"},
    {4.9406564584124654E-324, 15, "4.94065645841247E-324"},
    {DBL_MAX, 15, "1.79769313486232E308"},
    {-DBL_MAX, 4, "-1.798E308"},
    {1.5E-10, 15, "1.5E-10"},
};

TEST(NumText, GeneralFormat)
{
    for (const GeneralCase& c : GeneralCases)
        EXPECT_EQ(FormatGeneral(c.value, c.digits), c.text) << c.value << " with " << c.digits << " digits";
}

TEST(NumText, FloatToTextUsesFifteenDigits)
{
    EXPECT_EQ(FloatToText(0.1), "0.1");
    EXPECT_EQ(FloatToText(123456789012345678.0), "1.23456789012346E17");
    EXPECT_EQ(FloatToText(0.1 + 0.2), "0.3");
}

struct PaddedCase {
    std::string actual;
    const char* expected;
};

TEST(NumText, PaddedFormats)
{
    const PaddedCase cases[] = {
        // "%-20.20s", "%20.20s", "%-21.21s"
        {PadCutLeft("Water", 20), "Water               "},
        {PadCutLeft("g C resp g-1 C metabolized", 20), "g C resp g-1 C metab"},
        {PadCutRight("Time", 20), "                Time"},
        {PadCutRight("g C resp g-1 C metabolized", 20), "g C resp g-1 C metab"},
        {PadCutLeft("", 21), "                     "},
        {PadCutLeft("-1.23456789012345E-100", 21), "-1.23456789012345E-10"},
        // "%-20.13e" and "%20.13e"
        {FormatExp20Left(0), "0.000000000000E+000 "},
        {FormatExp20Left(-1.5), "-1.500000000000E+000"},
        {FormatExp20Right(1.5), " 1.500000000000E+000"},
        {FormatExp20Right(-1.5), "-1.500000000000E+000"},
        {FormatExp20Right(9.9999999999999995E+99), " 1.000000000000E+100"},
        {FormatExp20Right(1E-5), " 1.000000000000E-005"},
        {FormatExp20Right(4.9406564584124654E-324), " 4.940656458412E-324"},
        {FormatExp20Left(-DBL_MAX), "-1.797693134862E+308"},
        {FormatExp20Right(2.0 / 3.0), " 6.666666666667E-001"},
        // "%20g"
        {FormatGeneral20(0), "                   0"},
        {FormatGeneral20(1.5), "                 1.5"},
        {FormatGeneral20(0.9999999999999999), "                   1"},
        {FormatGeneral20(-DBL_MAX), "-1.79769313486232E308"},
        // "%.4g"
        {FormatGeneral4(12345.678), "1.235E4"},
        {FormatGeneral4(0.5), "0.5"},
        // the parameter file's 23-character form
        {FormatParamValue(100), " 1.00000000000000E+0002"},
        {FormatParamValue(-0.25), "-2.50000000000000E-0001"},
        {FormatParamValue(0), " 0.00000000000000E+0000"},
        {FormatParamValue(150), " 1.50000000000000E+0002"},
        {FormatParamValue(-1.0 / 3.0), "-3.33333333333333E-0001"},
        {FormatParamValue(DBL_MAX), " 1.79769313486232E+0308"},
        {FormatParamValue(4.9406564584124654E-324), " 4.94065645841247E-0324"},
        {FormatParamValue(9.9999999999999995), " 1.00000000000000E+0001"},
    };
    for (const PaddedCase& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// ---- The output file's fast texts against the exact routine ----

// Random samples per kind of number: a million in the Release build, fewer where the checks and
// sanitizers slow every call down.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr int Samples = 1000000;
#else
constexpr int Samples = 50000;
#endif

std::string PaddedTo20(const std::string& text)
{
    std::string padded(text.size() < 20 ? 20 - text.size() : 0, ' ');
    return padded += text;
}

// Infinities and NaN are never stored, but a text of one must not read past its digits.
TEST(NumText, NonFiniteValuesKeepTheirShortTexts)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct NonFiniteCase {
        double value;
        const char* text;
    };
    for (const NonFiniteCase& c : {NonFiniteCase{Inf, "inf"}, NonFiniteCase{-Inf, "-inf"}, NonFiniteCase{nan, "nan"},
                                   NonFiniteCase{-nan, "-nan"}}) {
        const std::string text = c.text;
        EXPECT_EQ(FormatScientific(c.value, 13, 3), text);
        EXPECT_EQ(FormatScientific(c.value, 15, 4), text);
        EXPECT_EQ(FormatExp20Right(c.value), PaddedTo20(text));
        EXPECT_EQ(FormatExp20Left(c.value), text + std::string(20 - text.size(), ' '));
        EXPECT_EQ(FormatGeneral(c.value, 4), text);
        EXPECT_EQ(FormatGeneral4(c.value), text);
        EXPECT_EQ(FormatGeneral20(c.value), PaddedTo20(text));
        EXPECT_EQ(FloatToText(c.value), text);
        EXPECT_EQ(FormatShortest(c.value), text);
    }
}

// True when "%20.13e" and "%20g" of v, and the table's "%.4g", are the exact routine's texts;
// reports the first difference.
bool OutputTextsAreExact(double v)
{
    const std::string exp20 = FormatExp20Right(v);
    const std::string exactExp20 = PaddedTo20(FormatScientific(v, 13, 3));
    const std::string general20 = FormatGeneral20(v);
    const std::string exactGeneral20 = PaddedTo20(FormatGeneral(v, 15));
    const std::string general4 = FormatGeneral4(v);
    const std::string exactGeneral4 = FormatGeneral(v, 4);
    if (exp20 == exactExp20 && general20 == exactGeneral20 && general4 == exactGeneral4)
        return true;
    ADD_FAILURE() << FormatShortest(v) << ": \"" << exp20 << "\" for \"" << exactExp20 << "\", \"" << general20
                  << "\" for \"" << exactGeneral20 << "\", \"" << general4 << "\" for \"" << exactGeneral4 << "\"";
    return false;
}

// The nearest double to a decimal text.
double Nearest(const std::string& text)
{
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// v and its finite neighbours a few places away on either side, each sign.
bool NeighbourhoodIsExact(double v)
{
    double below = v;
    double above = v;
    for (int step = 0; step < 3; ++step) {
        for (const double w : {below, above, -below, -above}) {
            if (std::isfinite(w) && !OutputTextsAreExact(w))
                return false;
        }
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, HUGE_VAL);
    }
    return true;
}

class FastOutputTexts : public ::testing::Test {
protected:
    std::mt19937_64 random{20240601};

    int64_t Between(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); }

    // A decimal integer of exactly `count` random digits.
    std::string Digits(int count)
    {
        std::string digits(1, static_cast<char>('0' + Between(1, 9)));
        for (int i = 1; i < count; ++i)
            digits += static_cast<char>('0' + Between(0, 9));
        return digits;
    }
};

double FromBits(uint64_t bits)
{
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

uint64_t BitsOf(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

TEST_F(FastOutputTexts, EveryBitPatternOfEveryMagnitude)
{
    for (int i = 0; i < Samples; ++i) {
        const double v = FromBits(random());
        if (std::isfinite(v) && !OutputTextsAreExact(v))
            return;
    }
}

// The magnitudes of a model's values and somewhat beyond, where the fast texts come from integers.
TEST_F(FastOutputTexts, EveryBitPatternOfTheModelsMagnitudes)
{
    // Positive doubles are ordered as their bit patterns.
    const auto low = static_cast<int64_t>(BitsOf(1e-12));
    const auto high = static_cast<int64_t>(BitsOf(1e16));
    for (int i = 0; i < Samples; ++i) {
        const double v = FromBits(static_cast<uint64_t>(Between(low, high)));
        if (!OutputTextsAreExact(random() % 2 ? v : -v))
            return;
    }
}

TEST_F(FastOutputTexts, Subnormals)
{
    for (int i = 0; i < Samples / 100; ++i) {
        if (!NeighbourhoodIsExact(FromBits(random() & ((uint64_t{1} << 52) - 1))))
            return;
    }
    for (const double v : {DBL_MIN, DBL_TRUE_MIN, DBL_MAX, 0.0})
        EXPECT_TRUE(NeighbourhoodIsExact(v));
}

// The decimal text d.ddd...e<exponent> of the digits given.
class ScientificText {
public:
    ScientificText(std::string digits, int64_t exponent) : text_(digits.substr(0, 1))
    {
        text_ += '.';
        text_ += digits.substr(1);
        text_ += 'e';
        text_ += std::to_string(exponent);
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Inputs and results of a model are mostly short decimals: 380, 12.2, 0.0005.
TEST_F(FastOutputTexts, ShortDecimals)
{
    for (int i = 0; i < Samples; ++i) {
        const ScientificText text(Digits(static_cast<int>(Between(1, 17))), Between(-16, 16));
        if (!OutputTextsAreExact(Nearest(text.Text())))
            return;
    }
}

// The 13 digits are written as one digit and two groups of six: every group of six, in either
// place, in integers that name their digits exactly.
TEST(NumText, EverySixDigitGroupOfTheOutputFile)
{
    constexpr int64_t Groups = 1000000;
    for (int64_t n = 0; n < Groups; ++n) {
        const auto v = static_cast<double>(7 * Groups * Groups + n * Groups + (Groups - 1 - n));
        if (FormatExp20Right(v) != PaddedTo20(FormatScientific(v, 13, 3))) {
            ADD_FAILURE() << FormatExp20Right(v) << " for " << FormatScientific(v, 13, 3);
            return;
        }
    }
}

TEST_F(FastOutputTexts, PowersOfTen)
{
    for (int e = -323; e <= 308; ++e) {
        if (!NeighbourhoodIsExact(Nearest(ScientificText("1", e).Text())))
            return;
    }
}

// Where a decimal exponent begins inside a binade: values a relative 2^-k above and below each power
// of ten, from half of it down to one unit in the last place.
TEST_F(FastOutputTexts, JustAboveAndBelowPowersOfTen)
{
    for (int e = -25; e <= 20; ++e) {
        const double power = Nearest(ScientificText("1", e).Text());
        for (int k = 1; k <= 53; ++k) {
            const double part = std::ldexp(power, -k);
            if (!NeighbourhoodIsExact(power + part) || !NeighbourhoodIsExact(power - part))
                return;
        }
    }
}

// Doubles nearest to a midpoint between two texts of 4, 13 or 15 digits, the carries of 9.999...5
// among them, at the magnitudes of the fast texts and beyond.
TEST_F(FastOutputTexts, NearMidpoints)
{
    for (int i = 0; i < Samples / 100; ++i) {
        const int64_t exponent = i % 10 == 0 ? Between(-307, 307) : Between(-20, 16);
        for (const int digits : {4, 13, 15}) {
            const std::string midpoint = Digits(digits) + "5";
            const std::string nines = std::string(static_cast<std::size_t>(digits), '9') + "5";
            const std::string beyond = midpoint + Digits(static_cast<int>(Between(1, 3)));
            for (const std::string& text : {midpoint, nines, beyond}) {
                if (!NeighbourhoodIsExact(Nearest(ScientificText(text, exponent).Text())))
                    return;
            }
        }
    }
}

// True ties, which the exact routine rounds to even: c / 2^t = c * 5^t / 10^t, whose decimal digits
// are those of c * 5^t, has its midpoint 5 one place after the 4th, 13th or 15th digit when c is
// odd and c * 5^t has 5, 14 or 16 digits (5^t below 10^(digits + 1)). From about 1e-7 to 1e15.
TEST_F(FastOutputTexts, ExactTies)
{
    struct TieDigits {
        int digits;
        int largestT;
    };
    for (int i = 0; i < Samples / 100; ++i) {
        for (const auto [digits, largestT] : {TieDigits{4, 7}, TieDigits{13, 19}, TieDigits{15, 22}}) {
            const int t = static_cast<int>(Between(1, largestT));
            const auto fivePower = static_cast<int64_t>(std::pow(5.0, t));
            const int64_t low = static_cast<int64_t>(std::pow(10.0, digits)) / fivePower + 1;
            const int64_t high = static_cast<int64_t>(std::pow(10.0, digits + 1)) / fivePower - 1;
            const double tie = std::ldexp(static_cast<double>(Between(low, high) | 1), -t);
            if (!NeighbourhoodIsExact(tie))
                return;
        }
    }
}

struct ConversionCase {
    const char* text;
    double value;
};

TEST(NumText, StrToFloatAcceptsNumbers)
{
    const ConversionCase cases[] = {
        {"0", 0.0},         {"  1.5  ", 1.5},   {"-2", -2.0},         {"+3.25", 3.25},
        {".5", 0.5},        {"5.", 5.0},        {"1e3", 1000.0},      {"1E-3", 0.001},
        {"-1.5e+2", -150},  {"\t7\t", 7.0},     {"1e-400", 0.0},      {"0.000e999", 0.0},
        {"1.7976931348623157e308", DBL_MAX},    {"4.9406564584124654e-324", 4.9406564584124654E-324},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(StrToFloat(c.text), c.value) << c.text;
}

TEST(NumText, StrToFloatRefusesOtherTexts)
{
    const char* texts[] = {"", " ", "abc", "1,5", "1.2.3", "e5", "1e", "1e+", "--1", "+", ".",
                           "1 2", "inf", "nan", "0x10", "1e400", "-1.8e308", "1d5"};
    for (const char* text : texts) {
        try {
            StrToFloat(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST(NumText, FormattedValuesReadBack)
{
    const double values[] = {1.0 / 3.0, -2.0 / 7.0, 6.02214076e23, 1.2345678901234567e-200, 4.9406564584124654E-324};
    for (double v : values) {
        EXPECT_EQ(StrToFloat(FormatParamValue(v)), StrToFloat(FormatGeneral(v, 15)));
        EXPECT_EQ(ParseFileNumber(FormatScientific(v, 17, 3)), v);
    }
}

TEST(NumText, ShortestTextReadsBackExactly)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.9999999999999999, "0.9999999999999999"}, {2, "2"}, {70.5, "70.5"}, {0.1, "0.1"}, {-0.0, "0"},
        {1e-5, "1E-5"}, {3e9, "3000000000"}, {1e16, "10000000000000000"}, {1e17, "1E17"},
        {123456789012345678.0, "1.2345678901234568E17"}, {4.9406564584124654E-324, "5E-324"},
        {DBL_MAX, "1.7976931348623157E308"}, {-1.0 / 3.0, "-0.3333333333333333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatShortest(c.value), c.text) << c.text;
        EXPECT_EQ(StrToFloat(FormatShortest(c.value)), c.value) << c.text;
    }
}

// Whatever a writer writes, its reader reads, and writing that again gives the same text.
TEST(NumText, EveryWrittenTextReadsBack)
{
    const double values[] = {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), -std::nextafter(DBL_MAX, 0.0),
                             9.99999999999999e307, DBL_MIN, 4.9406564584124654E-324, -1.0 / 3.0, 1e15, 0};
    const struct {
        const char* name;
        std::string (*write)(double);
    } writers[] = {
        {"parameter file", FormatParamValue}, {"driver file", FormatExp20Left},  {"output file", FormatExp20Right},
        {"output time", FormatGeneral20},     {"editing box", FloatToText},      {"command line", FormatShortest},
    };
    for (const auto& writer : writers) {
        for (const double v : values) {
            const std::string text = writer.write(v);
            double read = 0;
            ASSERT_NO_THROW(read = StrToFloat(text)) << writer.name << " " << text;
            EXPECT_EQ(writer.write(read), text) << writer.name;
            std::string token = text;
            token.erase(0, token.find_first_not_of(' '));
            token.erase(token.find_last_not_of(' ') + 1);
            EXPECT_EQ(ParseFileNumber(token), read) << writer.name << " " << text;
        }
    }
}

// Most numbers are converted without std::from_chars; each must be the double it gives. Random
// texts of every layout: leading and trailing zeros, points anywhere, up to 21 digits, exponents either side of
// the exact powers of ten, and the integers around 2^53.
TEST_F(FastOutputTexts, ReadNumbersAreTheNearestDoubles)
{
    const auto expectNearest = [](const std::string& text) {
        double expected = 0;
        const char* begin = text.data() + (text[0] == '-' || text[0] == '+');
        std::from_chars(begin, text.data() + text.size(), expected);
        if (text[0] == '-')
            expected = -expected;
        double read = 0;
        EXPECT_NO_THROW(read = ParseFileNumber(text)) << text;
        EXPECT_TRUE(read == expected && std::signbit(read) == std::signbit(expected))
            << text << " read as " << FormatShortest(read) << ", nearest " << FormatShortest(expected);
        return read == expected;
    };
    for (int i = 0; i < Samples; ++i) {
        std::string text(i % 2 == 1 ? "-" : "");
        text.append(static_cast<std::size_t>(Between(0, 2)), '0');
        text += Digits(static_cast<int>(Between(1, 21)));
        if (i % 4 == 0)
            text.append(static_cast<std::size_t>(Between(1, 3)), '0');
        if (i % 2 == 0)
            text.insert(static_cast<std::size_t>(Between(0, static_cast<int64_t>(text.size()))), 1, '.');
        if (i % 3 != 0) {
            const int64_t exponent = Between(-40, 40);
            text.push_back(i % 5 == 0 ? 'E' : 'e');
            if (exponent < 0 || i % 7 == 0)
                text.push_back(exponent < 0 ? '-' : '+');
            text += std::to_string(std::abs(exponent));
        }
        if (!expectNearest(text))
            return;
    }
    for (const char* text : {"9007199254740992", "9007199254740993", "9007199254740995", "-0", "0.0e-999",
                             "1e22", "1e23", "3e-22", "3e-23", "4.35e-10", "0.000000000000000000000001"})
        expectNearest(text);
}

// The output file's own numbers are converted by a path of their own: every one must be the
// double it gives, and a text that only looks like one is refused as any other bad text.
TEST_F(FastOutputTexts, WrittenOutputNumbersReadAsTheNearestDoubles)
{
    const auto nearest = [](std::string_view text) {
        double value = 0;
        std::from_chars(text.data() + (text[0] == '-'), text.data() + text.size(), value);
        return text[0] == '-' ? -value : value;
    };
    for (int i = 0; i < Samples; ++i) {
        // Every bit pattern, and nine times as often the magnitudes the path of their own covers.
        const auto low = static_cast<int64_t>(BitsOf(1e-12));
        const auto high = static_cast<int64_t>(BitsOf(1e36));
        const double v = i % 10 == 0 ? FromBits(random())
                                     : FromBits(static_cast<uint64_t>(Between(low, high))) * (i % 2 ? -1 : 1);
        if (!std::isfinite(v))
            continue;
        const std::string written = FormatExp20Right(v);
        const std::string_view token = std::string_view(written).substr(written.find_first_not_of(' '));
        const double read = ParseFileNumber(token);
        const double expected = nearest(token);
        if (BitsOf(read) != BitsOf(expected)) {
            ADD_FAILURE() << token << " read as " << FormatShortest(read) << ", nearest " << FormatShortest(expected);
            return;
        }
    }
    for (const char* text : {"1.234567890123E+0x0", "1.234567890123E*000", "1.234567890123e+000x",
                             "1.2345678901:3E+000", "1.2345/7890123E+000", "1.23456789012\x80" "E+000",
                             "1,234567890123E+000", "--1.34567890123E+000"}) {
        EXPECT_THROW(ParseFileNumber(text), EInOutError) << text;
    }
    const struct {
        const char* text;
        double value;
    } cases[] = {{"0.000000000000E+000", 0.0},  {"-0.000000000000E+000", -0.0}, {"9.999999999999E+034", 9.999999999999e34},
                 {"1.000000000000E-010", 1e-10}, {"1.000000000000E-011", 1e-11}, {"1.234567890123e+000", 1.234567890123}};
    for (const auto& c : cases) {
        const double read = ParseFileNumber(c.text);
        EXPECT_EQ(BitsOf(read), BitsOf(c.value)) << c.text;
    }
}

TEST(NumText, TextsJustPastTheDoubleRange)
{
    const struct {
        const char* text;
        bool read;  // as the largest double, with its sign
    } cases[] = {
        {"1.79769313486232E+0308", true},  {"-1.79769313486232E308", true},  {"1.797693134862316e308", true},
        {"179769313486232e294", true},     {"0.179769313486232E309", true},  {"1.79769313486233E308", false},
        {"1.797693134862320E308", false},  {"1.7976931348624E308", false},   {"1.8E308", false},
        {"2E308", false},                  {"1.79769313486232E309", false},
    };
    for (const auto& c : cases) {
        if (c.read) {
            EXPECT_EQ(std::fabs(StrToFloat(c.text)), DBL_MAX) << c.text;
            EXPECT_EQ(std::signbit(ParseFileNumber(c.text)), c.text[0] == '-') << c.text;
        } else {
            EXPECT_THROW(StrToFloat(c.text), EConvertError) << c.text;
            EXPECT_THROW(ParseFileNumber(c.text), EInOutError) << c.text;
        }
    }
}

// A string read as a file, with the reader's Peek/Next interface.
class StringSource {
public:
    explicit StringSource(std::string text) : text_(std::move(text)) {}
    int Peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void Next() { ++pos_; }
    std::string Rest() const { return text_.substr(pos_); }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

TEST(NumText, FileNumberReaderSkipsBlanksAndControls)
{
    StringSource in(" \t\r\n 1.5E+0002\x01-2 3");
    EXPECT_EQ(ReadFileNumber(in), 150.0);
    EXPECT_EQ(ReadFileNumber(in), -2.0);
    EXPECT_EQ(ReadFileNumber(in), 3.0);
    EXPECT_EQ(ReadFileNumber(in), 0.0);  // end of file reads 0 without error
    EXPECT_EQ(ReadFileNumber(in), 0.0);
}

TEST(NumText, FileNumberReaderTakesAtMost64Characters)
{
    const std::string longNumber = "1" + std::string(63, '0');
    StringSource in(longNumber + "5 7");
    EXPECT_EQ(ReadFileNumber(in), 1e63);
    EXPECT_EQ(in.Rest(), "5 7");
}

TEST(NumText, FileNumberReaderRefusesText)
{
    const char* texts[] = {"abc", "1.0.0", "12a", "\xe9", "nan", "1e999"};
    for (const char* text : texts) {
        StringSource in(text);
        try {
            ReadFileNumber(in);
            ADD_FAILURE() << "accepted " << text;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "Invalid numeric input");
        }
    }
}

}  // namespace
