// Usage: makeobservations PARFILE DRIVERFILE OUTFILE
// Writes the example site's observations; see observations.cpp.

#include "observations.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: makeobservations PARFILE DRIVERFILE OUTFILE\n";
        return 2;
    }
    try {
        WriteExampleObservations(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
