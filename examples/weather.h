// The example site's weather generator.
#pragma once

#include <string>

// How many years the example site's weather covers unless told otherwise.
constexpr int ExampleWeatherYears = 10;

// Writes `years` years and a day of daily driver records to fileName, the same every time.
void WriteExampleWeather(const std::string& fileName, int years);
