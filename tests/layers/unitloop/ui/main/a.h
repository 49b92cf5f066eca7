#include "ui/main/b.h"
