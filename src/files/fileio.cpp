#include "files/fileio.h"
