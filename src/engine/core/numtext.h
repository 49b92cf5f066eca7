// Every number text of the system: formatting, the user's text-to-number conversion and the
// file number reader. Nothing else formats or parses a number.
#pragma once

#include <span>
#include <string>
#include <string_view>

// General format with `digits` significant digits: fixed notation for decimal exponents -3..digits
// (in the 0.d1d2... x 10^e sense), otherwise d.dddE-x; trailing zeros dropped; 0 gives "0".
std::string FormatGeneral(double value, int digits);

// The shortest general text with up to 15 significant digits.
std::string FloatToText(double value);

// The general format with the fewest digits (at most 17) that read back as the same double.
std::string FormatShortest(double value);

// Scientific form "d.ddd...E+xxx" with `digits` significant digits and at least
// `minExponentDigits` exponent digits.
std::string FormatScientific(double value, int digits, int minExponentDigits);

// "%-W.Ws": cut to `width` characters, padded with spaces on the right.
std::string PadCutLeft(std::string_view text, int width);
// "%W.Ws": cut to `width` characters, padded with spaces on the left.
std::string PadCutRight(std::string_view text, int width);

// "%-20.13e" and "%20.13e".
std::string FormatExp20Left(double value);
std::string FormatExp20Right(double value);
// "%20.13e" always takes 20 characters: the exponent has three digits at most.
constexpr std::size_t Exp20Width = 20;
// Writes "%20.13e" to text[0, Exp20Width) and returns the end, for writers of many numbers.
char* WriteExp20Right(char* text, double value);
// Writes each value as "%20.13e" followed by a blank, and returns the end.
char* WriteExp20Fields(char* text, std::span<const double> values);
// Appends "%20.13e" to out.
void AppendExp20Right(std::string& out, double value);
// "%20g".
std::string FormatGeneral20(double value);
// Appends "%20g" to out.
void AppendGeneral20(std::string& out, double value);
// "%.4g".
std::string FormatGeneral4(double value);
// Appends "%.4g" to out, for tables of many numbers.
void AppendGeneral4(std::string& out, double value);
// The parameter file's 23-character value: sign position, 15 digits, 4-digit exponent.
std::string FormatParamValue(double value);

// The text without the blanks (spaces and tabs) around it, which the shared conversion ignores.
std::string_view TrimBlanks(std::string_view text);

// The shared conversion of typed text; raises EConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);

// Converts one number token read from a file; raises EInOutError "Invalid numeric input".
double ParseFileNumber(std::string_view token);

constexpr int MaxFileNumberLength = 64;

inline bool IsBlankOrControl(int c) { return c >= 0 && c <= ' '; }

// The file number rule: skip spaces and control characters; at the end of the file the number is
// 0; otherwise convert the following characters up to the next blank (at most 64).
// Source offers int Peek() (-1 at the end) and void Next().
template <class Source>
double ReadFileNumber(Source& in)
{
    while (IsBlankOrControl(in.Peek()))
        in.Next();
    if (in.Peek() < 0)
        return 0.0;
    char token[MaxFileNumberLength];
    int length = 0;
    while (length < MaxFileNumberLength && in.Peek() > ' ') {
        token[length++] = static_cast<char>(in.Peek());
        in.Next();
    }
    return ParseFileNumber(std::string_view(token, static_cast<std::size_t>(length)));
}
