#include "ui/main/a.h"
