// Field observations of the example site, made by a run of the model.
#pragma once

#include <string>

// Writes soil water and snow pack observed every 14 days over the ten years of the example weather:
// the values of a run with three parameters changed from paramFile's (the site's "true" values that a
// calibration should find: kW 0.4, mQ 3.6, ar 1.2) plus seeded measurement noise, the same every time.
void WriteExampleObservations(const std::string& paramFile, const std::string& driverFile, const std::string& fileName);
