// The example site's weather generator.
#pragma once

#include <string>

// Writes `years` years and a day of daily driver records to fileName, the same every time.
void WriteExampleWeather(const std::string& fileName, int years);
