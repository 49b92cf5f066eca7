// Writes the example site's driver file: daily weather for a temperate deciduous forest at
// 42.5 degrees N, time 0 being the first of January; ten years and a day unless told otherwise.
//
// How the weather is made, all from one fixed seed so that every run writes the same file:
// - Wet and dry days follow a two-state Markov chain (a dry day is followed by a wet one with
//   probability 0.25, a wet day by another with 0.5); a wet day's precipitation is exponential
//   with mean 8.5 mm, about 1000 mm a year.
// - The mean temperature follows a cosine through the year (coldest near day 20 at -5 C, warmest
//   near day 203 at 20 C) plus a first-order autoregressive anomaly (r = 0.7, sd 2.5 C). The daily
//   range is 11 C on dry days and 7 C on wet ones.
// - Radiation is the clear-sky share (0.75) of the extraterrestrial radiation at the site's
//   latitude, times 0.85 on dry days and 0.4 on wet ones, with a little noise.
// - CO2 rises from 380 ppmV by 2 ppmV a year.
// Values are rounded to one decimal. The random numbers come from a xorshift generator and the
// normal deviates from the Box-Muller transform (examplerandom.h), so that no library's choice of
// algorithm can change the file.
//
#include "weather.h"

#include "examplerandom.h"

#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

double OneDecimal(double value) { return std::round(value * 10.0) / 10.0; }

// Extraterrestrial radiation (MJ m-2 day-1) on day of year `day` at latitude `latitude` (radians).
double ExtraterrestrialRadiation(double day, double latitude)
{
    const double solarConstant = 0.0820;  // MJ m-2 min-1
    const double angle = 2.0 * std::numbers::pi * day / 365.0;
    const double distance = 1.0 + 0.033 * std::cos(angle);
    const double declination = 0.409 * std::sin(angle - 1.39);
    const double sunset = std::acos(-std::tan(latitude) * std::tan(declination));
    return 24.0 * 60.0 / std::numbers::pi * solarConstant * distance *
           (sunset * std::sin(latitude) * std::sin(declination) +
            std::cos(latitude) * std::cos(declination) * std::sin(sunset));
}

}  // namespace

void WriteExampleWeather(const std::string& fileName, int years)
{
    TModelTables tables;
    StartUp(tables, "makeweather");
    const double latitude = 42.5 * std::numbers::pi / 180.0;
    const int days = static_cast<int>(std::ceil(years * 365.25));

    ExampleRandom random(20261214);
    bool wet = false;
    double anomaly = 0;
    drivertable record = tables.Drivers;
    TDriverFile file;
    OpenDriverFile(file, tables.ModelDef, fileName, tables.ModelDef.DriverCount, tables.Drivers, true, {});
    for (int t = 0; t <= days; ++t) {
        const double day = std::fmod(t, 365.25);
        wet = random.Uniform() < (wet ? 0.5 : 0.25);
        const double precipitation = wet ? -8.5 * std::log(random.Uniform()) : 0.0;
        anomaly = 0.7 * anomaly + 2.5 * std::sqrt(1.0 - 0.49) * random.Normal();
        const double mean = 7.5 - 12.5 * std::cos(2.0 * std::numbers::pi * (day - 20.0) / 365.25) + anomaly;
        const double range = (wet ? 7.0 : 11.0) + 1.0 * random.Normal();
        const double clearSky = 0.75 * ExtraterrestrialRadiation(day + 1.0, latitude);
        const double cloudiness = (wet ? 0.4 : 0.85) + 0.05 * random.Normal();
        record[1].Value = OneDecimal(mean - range / 2.0);
        record[2].Value = OneDecimal(mean + range / 2.0);
        record[3].Value = OneDecimal(precipitation);
        record[4].Value = OneDecimal(clearSky * cloudiness);
        record[5].Value = OneDecimal(380.0 + 2.0 * t / 365.25);
        WriteDriverRecord(file, t, tables.ModelDef.DriverCount, record);
    }
    CloseDriverFile(file);
}
