// The exact bytes of examples/site.par, embedded at build time.
#pragma once

#include <string_view>

std::string_view ExampleSiteParams();
