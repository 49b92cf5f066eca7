// Usage: makeweather OUTFILE [YEARS]
// Writes the example site's driver file (ten years unless YEARS is given); see weather.cpp.

#include "weather.h"

#include "engine/core/numtext.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: makeweather OUTFILE [YEARS]\n";
        return 2;
    }
    try {
        const double years = argc == 3 ? StrToFloat(argv[2]) : ExampleWeatherYears;
        if (!(years >= 1 && years <= 1000)) {
            std::cerr << "YEARS must lie between 1 and 1000\n";
            return 2;
        }
        WriteExampleWeather(argv[1], static_cast<int>(years));
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
