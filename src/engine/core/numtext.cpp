#include "engine/core/numtext.h"

#include "engine/core/stypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace {

// The exponent of to_chars' scientific text: "e+xx" or "e-xx" between `e` and `end`.
int ScientificExponent(const char* e, const char* end)
{
    const bool negative = e[1] == '-';
    int exponent = 0;
    std::from_chars(e + 2, end, exponent);
    return negative ? -exponent : exponent;
}

// The correctly rounded significant digits of |value| and its exponent e in the 0.d1d2... x 10^e
// sense, trailing zeros removed. value must not be zero.
struct Decimal {
    char digits[24];
    int count;
    int exponent;
};

// The digits of to_chars' scientific text d[.ddd]e[+-]xx.
Decimal DecimalOf(const char* text, const char* end)
{
    Decimal d{};
    const char* p = text;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits[d.count++] = *p;
    }
    const int scientificExponent = ScientificExponent(p, end);
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    d.exponent = scientificExponent + 1;
    return d;
}

Decimal ToDecimal(double value, int significant)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, significant - 1);
    return DecimalOf(buffer, result.ptr);
}

// The fewest digits that still read back as value.
Decimal ShortestDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    return DecimalOf(buffer, result.ptr);
}

// Infinities and NaN have no digits to lay out: they keep std::to_chars' text ("inf", "-nan").
std::string NonFiniteText(double value)
{
    char buffer[8];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Zero of either sign prints as zero: a "-0" would only puzzle the reader.
double NormalisedZero(double value) { return value == 0.0 ? 0.0 : value; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The writers round the largest double up when they cut it to 15 or 16 digits
// (1.79769313486232E+0308), just past the double range. A text of at least 15 significant digits
// (enough to name a double) that is the largest double so rounded names it. digits are the
// text's significant digits, trailing zeros kept; exponent that of the first one (d.ddd x 10^e).
bool IsRoundedLargest(std::string_view digits, long exponent)
{
    constexpr std::size_t NamingDigits = 15;
    constexpr std::size_t ExactDigits = 17;
    if (digits.size() < NamingDigits || digits.size() > ExactDigits)
        return false;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::numeric_limits<double>::max(),
                                      std::chars_format::scientific, static_cast<int>(digits.size()) - 1);
    std::string rounded;
    const char* p = buffer;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            rounded += *p;
    }
    return rounded == digits && ScientificExponent(p, result.ptr) == exponent;
}

// The value of a decimal text (unsigned, syntax checked) beyond the double range: zero below it,
// the largest double where the text names it rounded; false above it.
bool BeyondRangeValue(std::string_view text, double& magnitude)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    int firstSignificant = 0;  // decimal position of the first non-zero digit
    int integerDigits = 0;
    bool seenNonZero = false;
    std::string significant;  // the digits from the first non-zero one on
    const auto takeDigit = [&](char c, int position) {
        if (c != '0' && !seenNonZero) {
            seenNonZero = true;
            firstSignificant = position;
        }
        if (seenNonZero && significant.size() <= 17)
            significant += c;
    };
    for (; i < n && IsDigit(text[i]); ++i) {
        takeDigit(text[i], integerDigits);
        ++integerDigits;
    }
    if (i < n && text[i] == '.') {
        int fractionDigits = 0;
        for (++i; i < n && IsDigit(text[i]); ++i) {
            ++fractionDigits;
            takeDigit(text[i], integerDigits + fractionDigits - 1);
        }
    }
    long exponent = 0;
    if (i < n) {  // the exponent: e or E, an optional sign, digits
        ++i;
        const bool negativeExponent = text[i] == '-';
        if (text[i] == '+' || text[i] == '-')
            ++i;
        for (; i < n; ++i) {
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (!seenNonZero) {
        magnitude = 0;
        return true;
    }
    // decimal exponent of the leading digit decides between underflow and overflow
    const long leading = static_cast<long>(integerDigits) - 1 - firstSignificant + exponent;
    if (leading <= 0)
        magnitude = 0;
    else if (IsRoundedLargest(significant, leading))
        magnitude = std::numeric_limits<double>::max();
    else
        return false;
    return true;
}

// Exact in a double: 10^22 = 2^22 * 5^22 with 5^22 < 2^53.
constexpr int ExactPowersOfTen = 22;
constexpr std::array<double, ExactPowersOfTen + 1> DoublePowersOfTen = [] {
    std::array<double, ExactPowersOfTen + 1> powers{};
    double power = 1;
    for (double& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// mantissa * 10^scale rounded once, as IEEE arithmetic rounds the multiplication or division of
// two exact doubles; false where mantissa (above 2^53) or 10^|scale| (past 10^22) is not exact.
bool ScaledExactly(uint64_t mantissa, long scale, double& magnitude)
{
    if (mantissa > (uint64_t{1} << 53) || scale < -ExactPowersOfTen || scale > ExactPowersOfTen)
        return false;
    const auto exact = static_cast<double>(mantissa);
    magnitude = scale < 0 ? exact / DoublePowersOfTen[static_cast<std::size_t>(-scale)]
                          : exact * DoublePowersOfTen[static_cast<std::size_t>(scale)];
    return true;
}

// Decimal number with optional sign, point and exponent; nothing else. Values beyond the double
// range are refused, values below it become zero. Every number of a driver or output file passes
// here, so the syntax is checked and the digits gathered in one pass: a number of at most 19
// digits and at most 2^53 without its point, scaled by at most 10^22, is converted by one
// multiplication or division of two exact doubles, which IEEE arithmetic rounds correctly, as
// std::from_chars does every other number.
bool ParseDecimal(std::string_view text, double& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* const numberStart = p;
    // The digits as one integer, exact while there are at most 19 of them.
    uint64_t mantissa = 0;
    const auto gather = [&p, end, &mantissa] {
        const char* const start = p;
        for (unsigned digit = 0; p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
            mantissa = mantissa * 10 + digit;
        return static_cast<int>(p - start);
    };
    const int integerDigits = gather();
    int fractionDigits = 0;
    if (p < end && *p == '.') {
        ++p;
        fractionDigits = gather();
    }
    const int mantissaDigits = integerDigits + fractionDigits;
    if (mantissaDigits == 0)
        return false;
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negativeExponent = *p == '-';
            ++p;
        }
        if (p == end || !IsDigit(*p))
            return false;
        for (; p < end && IsDigit(*p); ++p) {
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p != end)
        return false;

    double magnitude = 0;
    const long scale = exponent - fractionDigits;
    if (mantissaDigits > 19 || !ScaledExactly(mantissa, scale, magnitude)) {
        const auto result = std::from_chars(numberStart, end, magnitude, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            if (!BeyondRangeValue(std::string_view(numberStart, static_cast<std::size_t>(end - numberStart)),
                                  magnitude))
                return false;
        } else if (result.ec != std::errc() || result.ptr != end) {
            return false;
        }
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

namespace {

// Appends the general layout of d: fixed notation for exponents -3..digits, otherwise d.dddE-x.
void AppendGeneralText(std::string& text, bool negative, const Decimal& d, int digits)
{
    // Laid out in place and appended at once: a table appends millions of these.
    char out[64];
    char* p = out;
    const auto copy = [&p](const char* from, int count) {
        std::memcpy(p, from, static_cast<std::size_t>(count));
        p += count;
    };
    const auto zeros = [&p](int count) {
        std::memset(p, '0', static_cast<std::size_t>(count));
        p += count;
    };
    if (negative)
        *p++ = '-';
    if (d.exponent >= -3 && d.exponent <= digits) {
        if (d.exponent <= 0) {
            *p++ = '0';
            *p++ = '.';
            zeros(-d.exponent);
            copy(d.digits, d.count);
        } else if (d.exponent >= d.count) {
            copy(d.digits, d.count);
            zeros(d.exponent - d.count);
        } else {
            copy(d.digits, d.exponent);
            *p++ = '.';
            copy(d.digits + d.exponent, d.count - d.exponent);
        }
    } else {
        *p++ = d.digits[0];
        if (d.count > 1) {
            *p++ = '.';
            copy(d.digits + 1, d.count - 1);
        }
        // The exponent: "-" only when negative, no leading zeros.
        *p++ = 'E';
        const int exponent = d.exponent - 1;
        if (exponent < 0)
            *p++ = '-';
        p = std::to_chars(p, out + sizeof out, std::abs(exponent)).ptr;
    }
    text.append(out, static_cast<std::size_t>(p - out));
}

std::string GeneralText(bool negative, const Decimal& d, int digits)
{
    std::string text;
    AppendGeneralText(text, negative, d, digits);
    return text;
}

}  // namespace

std::string FormatGeneral(double value, int digits)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    value = NormalisedZero(value);
    if (value == 0.0)
        return "0";
    return GeneralText(value < 0, ToDecimal(value, digits), digits);
}

std::string FormatShortest(double value)
{
    constexpr int MostDigits = 17;
    if (!std::isfinite(value))
        return NonFiniteText(value);
    value = NormalisedZero(value);
    if (value == 0.0)
        return "0";
    return GeneralText(value < 0, ShortestDecimal(value), MostDigits);
}

std::string FloatToText(double value) { return FormatGeneral(value, 15); }

namespace {

// The scientific form laid out in a fixed buffer: formatting a record's numbers allocates nothing.
struct ScientificText {
    char text[48];
    std::size_t length;
};

ScientificText Scientific(double value, int digits, int minExponentDigits)
{
    ScientificText out{};
    if (!std::isfinite(value)) {
        const std::string text = NonFiniteText(value);
        std::memcpy(out.text, text.data(), text.size());
        out.length = text.size();
        return out;
    }
    value = NormalisedZero(value);
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    const char* e = std::find(buffer, result.ptr, 'e');
    std::size_t n = static_cast<std::size_t>(e - buffer);
    std::memcpy(out.text, buffer, n);
    out.text[n++] = 'E';
    out.text[n++] = e[1] == '-' ? '-' : '+';
    const char* exponent = e + 2;
    std::size_t count = static_cast<std::size_t>(result.ptr - exponent);
    while (count > 1 && *exponent == '0') {
        ++exponent;
        --count;
    }
    for (std::size_t i = count; i < static_cast<std::size_t>(minExponentDigits); ++i)
        out.text[n++] = '0';
    std::memcpy(out.text + n, exponent, count);
    out.length = n + count;
    return out;
}

// ---- The output file's and the table's digits, fast ----
//
// A normal double is x = m * 2^e with m < 2^53. Its N correctly rounded digits are x * 10^k rounded
// to an integer, k = N - 1 - floor(log10 x). For the model's usual values (from about 1e-10 to 1e12
// for 13 digits, 1e-19 to 1e15 for 4) e is negative and either m * 10^k fits in 128 bits or
// 10^-k * 2^-e does, so x * 10^k can be rounded exactly in integers, half to even as std::to_chars
// rounds. Other values go to the exact routine.

constexpr std::array<uint64_t, 20> PowersOfTen = [] {
    std::array<uint64_t, 20> powers{};
    uint64_t power = 1;
    for (uint64_t& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// "00" to "99", for writing two digits at once.
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the `count` lowest decimal digits of n, leading zeros included, to end - count .. end.
void WriteDigits(char* end, uint64_t n, int count)
{
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, &DigitPairs[static_cast<std::size_t>(2 * (n % 100))], 2);
        n /= 100;
    }
    if (count == 1)
        *--end = static_cast<char>('0' + n % 10);
}

// N significant digits of a value, as one integer: zero, or 10^(N-1) <= digits < 10^N.
struct RoundedDigits {
    uint64_t digits;
    int exponent;  // of the first digit: d.ddd x 10^exponent
};

using uint128 = unsigned __int128;

// m * 10^k exactly, for m < 2^53 and 0 <= k <= 22 (below 2^127).
uint128 TimesPowerOfTen(uint64_t m, int k)
{
    if (k <= 19)
        return static_cast<uint128>(m) * PowersOfTen[static_cast<std::size_t>(k)];
    return static_cast<uint128>(m * PowersOfTen[static_cast<std::size_t>(k - 19)]) * PowersOfTen[19];
}

// Digits cut short, rounded half to even: rest is what was cut off, half is half a unit of the last
// digit kept.
template <class Unsigned>
uint64_t RoundedHalfToEven(uint64_t digits, Unsigned rest, Unsigned half)
{
    // Without a branch that values would take at random.
    return digits + static_cast<uint64_t>((rest > half) | ((rest == half) & (digits % 2 == 1)));
}

// floor(log10 x) for every x of a binade [2^b, 2^(b+1)) from its significand m (2^52 <= m < 2^53,
// x = m * 2^(b-52)): Exponent, plus one from the significand Threshold on, where the binade holds a
// power of ten. Kept for the binades where fast digits can be had, 2^-64 to 2^53.
struct DecimalExponentOfBinade {
    uint64_t Threshold;
    int Exponent;
};

constexpr int LowestFastBinade = -64;
constexpr int HighestFastBinade = 52;

constexpr std::array<DecimalExponentOfBinade, HighestFastBinade - LowestFastBinade + 1> FastBinades = [] {
    std::array<DecimalExponentOfBinade, HighestFastBinade - LowestFastBinade + 1> binades{};
    constexpr uint64_t Never = uint64_t{1} << 53;
    for (int b = LowestFastBinade; b <= HighestFastBinade; ++b) {
        // floor(b log10 2): the multiplier 315653 / 2^20 gives it for every |b| < 1700.
        const int exponent = (b * 315653) >> 20;
        const int next = exponent + 1;  // 10^next lies above 2^b
        uint128 threshold = Never;
        // 10^next below 2^(b+1), as m >= 10^next * 2^(52-b), rounded up.
        if (next >= 0) {
            uint128 power = 1;
            for (int i = 0; i < next; ++i)
                power *= 10;
            if (b >= 0 && power < (uint128{1} << (b + 1)))
                threshold = power << (52 - b);
        } else {
            uint128 power = 1;
            for (int i = 0; i < -next; ++i)
                power *= 10;
            const uint128 scaled = uint128{1} << (52 - b);
            if ((uint128{1} << (-b - 1)) < power)
                threshold = (scaled + power - 1) / power;
        }
        binades[static_cast<std::size_t>(b - LowestFastBinade)] = {static_cast<uint64_t>(threshold), exponent};
    }
    return binades;
}();

// The correctly rounded N digits of magnitude (>= 0), or nothing where only the exact routine can
// tell them.
template <int N>
std::optional<RoundedDigits> FastRoundedDigits(double magnitude)
{
    static_assert(N >= 1 && N <= 15);
    if (magnitude == 0.0)
        return RoundedDigits{0, 0};
    uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binade = static_cast<int>(bits >> 52) - 1023;
    // Also leaves out subnormals and values that are not finite.
    if (binade < LowestFastBinade || binade > HighestFastBinade)
        return std::nullopt;
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int e = binade - 52;
    const DecimalExponentOfBinade& decimal = FastBinades[static_cast<std::size_t>(binade - LowestFastBinade)];
    int E = decimal.Exponent + static_cast<int>(m >= decimal.Threshold);
    uint64_t digits = 0;
    if (E >= N - 23 && E <= N - 2) {
        const int k = N - 1 - E;
        // 10^k is exact, so the product is x * 10^k rounded once. Rounding keeps order and the
        // midpoints between integers (below 2^52) are doubles: a product off a midpoint lies on
        // the same side of it as x * 10^k, and its nearest integer is the digits.
        const double product = magnitude * DoublePowersOfTen[static_cast<std::size_t>(k)];
        const auto whole = static_cast<uint64_t>(product);
        const double fraction = product - static_cast<double>(whole);
        if (fraction != 0.5) {
            digits = whole + static_cast<uint64_t>(fraction > 0.5);
        } else {
            // x * 10^k = m * 10^k / 2^-e with 0 <= k <= 22, below 2^127; E >= N - 23 keeps -e below
            // 128 and E <= N - 2 above 0.
            const int shift = -e;
            const uint128 scaled = TimesPowerOfTen(m, k);
            digits = static_cast<uint64_t>(scaled >> shift);
            const uint128 rest = scaled & ((uint128{1} << shift) - 1);
            digits = RoundedHalfToEven(digits, rest, uint128{1} << (shift - 1));
        }
    } else if (E >= N - 1) {
        // x / 10^j = (m >> s) / 10^j with j = -k >= 0 and s = -e >= 0 (x < 2^53); j stays below 17 - N.
        const int shift = -e;
        const uint64_t whole = m >> shift;
        const uint64_t fraction = m & ((uint64_t{1} << shift) - 1);
        const int j = E - N + 1;
        const uint64_t power = PowersOfTen[static_cast<std::size_t>(j)];
        digits = whole / power;
        // What is cut off, (whole mod 10^j) * 2^s + fraction, against half of 10^j * 2^s.
        const uint128 rest = (static_cast<uint128>(whole - digits * power) << shift) | fraction;
        digits = RoundedHalfToEven(digits, rest * 2, static_cast<uint128>(power) << shift);
    } else {
        return std::nullopt;
    }
    if (digits == PowersOfTen[N]) {
        digits = PowersOfTen[N - 1];
        ++E;
    }
    return RoundedDigits{digits, E};
}

// The digits as ToDecimal gives them.
Decimal DecimalOfDigits(RoundedDigits rounded, int significant)
{
    Decimal d{};
    WriteDigits(d.digits + significant, rounded.digits, significant);
    d.count = significant;
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    d.exponent = rounded.exponent + 1;
    return d;
}

// Writes n < 10^6 as six digits to text, pairs at a time: n * ceil(2^32 / 10^4) holds n / 10^4 in its
// upper half and the rest as a fraction below, from which each further pair is multiplied out; the
// error stays below one unit of the last pair for every n < 10^6 (a test writes each one).
void WriteSixDigits(char* text, uint32_t n)
{
    constexpr uint64_t Fraction = (uint64_t{1} << 32) - 1;
    uint64_t t = uint64_t{n} * 429497;
    std::memcpy(text, &DigitPairs[2 * (t >> 32)], 2);
    t = (t & Fraction) * 100;
    std::memcpy(text + 2, &DigitPairs[2 * (t >> 32)], 2);
    t = (t & Fraction) * 100;
    std::memcpy(text + 4, &DigitPairs[2 * (t >> 32)], 2);
}

// "%20.13e" from the 13 digits: always 20 characters, as the exponent has three digits.
void WriteExp20(char* text, bool negative, RoundedDigits rounded)
{
    text[0] = negative ? '-' : ' ';
    const uint64_t first = rounded.digits / PowersOfTen[12];
    const uint64_t rest = rounded.digits - first * PowersOfTen[12];
    text[1] = static_cast<char>('0' + first);
    text[2] = '.';
    const uint64_t upper = rest / PowersOfTen[6];
    WriteSixDigits(text + 3, static_cast<uint32_t>(upper));
    WriteSixDigits(text + 9, static_cast<uint32_t>(rest - upper * PowersOfTen[6]));
    text[15] = 'E';
    text[16] = rounded.exponent < 0 ? '-' : '+';
    // The fast digits lie within 10^-11 and 10^17: the exponent's first digit is always 0.
    text[17] = '0';
    std::memcpy(text + 18, &DigitPairs[static_cast<std::size_t>(2 * std::abs(rounded.exponent))], 2);
}

}  // namespace

std::string FormatScientific(double value, int digits, int minExponentDigits)
{
    const ScientificText s = Scientific(value, digits, minExponentDigits);
    return std::string(s.text, s.length);
}

char* WriteExp20Right(char* text, double value)
{
    value = NormalisedZero(value);
    if (const auto rounded = FastRoundedDigits<13>(std::fabs(value))) {
        WriteExp20(text, value < 0, *rounded);
        return text + Exp20Width;
    }
    const ScientificText s = Scientific(value, 13, 3);
    const std::size_t padding = Exp20Width - s.length;
    std::memset(text, ' ', padding);
    std::memcpy(text + padding, s.text, s.length);
    return text + Exp20Width;
}

char* WriteExp20Fields(char* text, std::span<const double> values)
{
    for (const double value : values) {
        text = WriteExp20Right(text, value);
        *text++ = ' ';
    }
    return text;
}

void AppendExp20Right(std::string& out, double value)
{
    const std::size_t start = out.size();
    out.resize(start + Exp20Width);
    WriteExp20Right(out.data() + start, value);
}

std::string PadCutLeft(std::string_view text, int width)
{
    std::string result(text.substr(0, static_cast<std::size_t>(width)));
    result.resize(static_cast<std::size_t>(width), ' ');
    return result;
}

std::string PadCutRight(std::string_view text, int width)
{
    const std::string_view cut = text.substr(0, static_cast<std::size_t>(width));
    std::string result(static_cast<std::size_t>(width) - cut.size(), ' ');
    result += cut;
    return result;
}

namespace {

// A number's width is a minimum: the text is never cut.
std::string PadRightTo(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::string FormatExp20Left(double value) { return PadRightTo(FormatScientific(value, 13, 3), 20); }

std::string FormatExp20Right(double value)
{
    std::string text;
    AppendExp20Right(text, value);
    return text;
}

void AppendGeneral20(std::string& out, double value)
{
    constexpr std::size_t Width = 20;
    const std::size_t start = out.size();
    value = NormalisedZero(value);
    if (const auto rounded = FastRoundedDigits<15>(std::fabs(value)))
        AppendGeneralText(out, value < 0, DecimalOfDigits(*rounded, 15), 15);
    else
        out += FormatGeneral(value, 15);
    const std::size_t length = out.size() - start;
    if (length < Width)
        out.insert(start, Width - length, ' ');
}

std::string FormatGeneral20(double value)
{
    std::string text;
    AppendGeneral20(text, value);
    return text;
}

namespace {

// The general layout of four rounded digits, as AppendGeneralText lays them out, without taking
// the digits apart first: a table appends millions of these.
void AppendGeneral4Text(std::string& out, bool negative, RoundedDigits rounded)
{
    // Room past the four digits: they are copied four bytes at a time from any of them.
    char digits[8] = {};
    std::memcpy(digits, &DigitPairs[static_cast<std::size_t>(2 * (rounded.digits / 100))], 2);
    std::memcpy(digits + 2, &DigitPairs[static_cast<std::size_t>(2 * (rounded.digits % 100))], 2);
    int count = 4;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const int exponent = rounded.exponent;
    char text[16];
    char* p = text;
    *p = '-';
    p += negative;
    if (exponent >= -4 && exponent < 0) {
        std::memcpy(p, "0.000", 5);
        p += 1 - exponent;
        std::memcpy(p, digits, 4);
        p += count;
    } else if (exponent >= 0 && exponent <= 3) {
        // The digits past the point that are left are the trailing zeros of a whole number.
        const int whole = exponent + 1;
        std::memcpy(p, digits, 4);
        p += whole;
        if (count > whole) {
            *p++ = '.';
            std::memcpy(p, digits + whole, 4);
            p += count - whole;
        }
    } else {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, 4);
            p += count - 1;
        }
        *p++ = 'E';
        *p = '-';
        p += exponent < 0;
        const int magnitude = std::abs(exponent);
        const int exponentDigits = magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1;
        WriteDigits(p + exponentDigits, static_cast<uint64_t>(magnitude), exponentDigits);
        p += exponentDigits;
    }
    out.append(text, static_cast<std::size_t>(p - text));
}

}  // namespace

void AppendGeneral4(std::string& out, double value)
{
    value = NormalisedZero(value);
    if (const auto rounded = FastRoundedDigits<4>(std::fabs(value)))
        AppendGeneral4Text(out, value < 0, *rounded);
    else
        out += FormatGeneral(value, 4);
}

std::string FormatGeneral4(double value)
{
    std::string text;
    AppendGeneral4(text, value);
    return text;
}

std::string FormatParamValue(double value)
{
    const std::string text = FormatScientific(value, 15, 4);
    return text[0] == '-' ? text : " " + text;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

double StrToFloat(std::string_view text)
{
    const std::string_view trimmed = TrimBlanks(text);
    double value = 0;
    if (!ParseDecimal(trimmed, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

namespace {

// Eight characters that are all digits, as the number they spell.
std::optional<uint64_t> EightDigits(const char* text)
{
    uint64_t eight = 0;
    std::memcpy(&eight, text, sizeof eight);
    constexpr uint64_t Zeros = 0x3030303030303030;
    constexpr uint64_t HighNibbles = 0xF0F0F0F0F0F0F0F0;
    // A byte below '0' or above '9' shows in its high nibble, at once or once 6 is added.
    if ((eight & HighNibbles) != Zeros || ((eight + 0x0606060606060606) & HighNibbles) != Zeros)
        return std::nullopt;
    static_assert(std::endian::native == std::endian::little);
    eight -= Zeros;
    eight = (eight * 10 + (eight >> 8)) & 0x00FF00FF00FF00FF;
    eight = (eight * 100 + (eight >> 16)) & 0x0000FFFF0000FFFF;
    return (eight * 10000 + (eight >> 32)) & 0xFFFFFFFF;
}

// The output file's "%20.13e" numbers, d.ddddddddddddE+ddd with an optional minus, converted as
// ParseDecimal converts them, bit for bit, with their digits taken eight at a time; false for any
// other text, and for exponents that ParseDecimal leaves to std::from_chars.
bool ParseWrittenScientific(std::string_view token, double& value)
{
    constexpr std::size_t Length = 19;
    constexpr int FractionDigits = 12;
    const bool negative = !token.empty() && token[0] == '-';
    const char* const t = token.data() + negative;
    if (token.size() != Length + negative || t[1] != '.' || t[14] != 'E' || (t[15] != '+' && t[15] != '-') ||
        !IsDigit(t[0]) || !IsDigit(t[10]) || !IsDigit(t[11]) || !IsDigit(t[12]) || !IsDigit(t[13]) ||
        !IsDigit(t[16]) || !IsDigit(t[17]) || !IsDigit(t[18]))
        return false;
    const std::optional<uint64_t> middle = EightDigits(t + 2);
    if (!middle)
        return false;
    const uint64_t last = static_cast<uint64_t>(((t[10] - '0') * 10 + (t[11] - '0')) * 100 + (t[12] - '0') * 10 +
                                                (t[13] - '0'));
    const uint64_t mantissa = (static_cast<uint64_t>(t[0] - '0') * 100000000 + *middle) * 10000 + last;
    const int exponent = ((t[16] - '0') * 10 + (t[17] - '0')) * 10 + (t[18] - '0');
    const int scale = (t[15] == '-' ? -exponent : exponent) - FractionDigits;
    double magnitude = 0;
    if (!ScaledExactly(mantissa, scale, magnitude))
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

double ParseFileNumber(std::string_view token)
{
    double value = 0;
    if (ParseWrittenScientific(token, value))
        return value;
    if (!ParseDecimal(token, value))
        throw EInOutError("Invalid numeric input");
    return value;
}
