// The text-to-number conversions. The shared conversion and the file number reader agree, every
// value they give is finite, whatever a writer writes reads back and writes the same text again,
// and the shortest form reads back as the very same double. The first 8 bytes also serve as a
// double, so that every double meets the writers.
#include "fuzzing.h"

#include "engine/core/numtext.h"
#include "engine/core/stypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The writers of the system and the reader of what they write.
void WritersRoundTrip(double value)
{
    std::string (*const writers[])(double) = {FormatParamValue, FormatExp20Left, FormatExp20Right,
                                              FormatGeneral20,  FloatToText,     FormatShortest};
    for (const auto write : writers) {
        const std::string text = write(value);
        double read = 0;
        try {
            read = StrToFloat(text);
        } catch (const EConvertError&) {
            FuzzCheck(false, "whatever a writer writes reads back");
        }
        FuzzCheck(write(read) == text, "writing what was read back gives the same text");
    }
    FuzzCheck(StrToFloat(FormatShortest(value)) == value, "the shortest form reads back as the same double");
}

class ByteSource {
public:
    explicit ByteSource(std::string_view bytes) : bytes_(bytes) {}
    int Peek() const { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1; }
    void Next() { ++pos_; }
    std::size_t Position() const { return pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text = Bytes(data, size);

    std::optional<double> typed;
    try {
        typed = StrToFloat(text);
    } catch (const EConvertError&) {
    }
    if (typed) {
        FuzzCheck(std::isfinite(*typed), "every converted value is finite");
        WritersRoundTrip(*typed);
    }
    const bool token = !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return IsBlankOrControl(static_cast<unsigned char>(c));
    });
    if (token) {
        std::optional<double> read;
        try {
            read = ParseFileNumber(text);
        } catch (const EInOutError&) {
        }
        FuzzCheck(read.has_value() == typed.has_value() && (!read || *read == *typed),
                  "typed text and file text convert alike");
    }

    ByteSource in(text);
    try {
        while (in.Peek() >= 0) {
            const std::size_t before = in.Position();
            FuzzCheck(std::isfinite(ReadFileNumber(in)), "every number read from a file is finite");
            FuzzCheck(in.Position() > before || in.Peek() < 0, "the file number reader moves on");
        }
    } catch (const EInOutError&) {
    }

    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        if (std::isfinite(value))
            WritersRoundTrip(value);
    }
    return 0;
}
