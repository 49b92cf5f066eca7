// The program's pictures, drawn rather than shipped.
#pragma once

#include <QPixmap>

// A small tree on a sky-blue tile.
QPixmap ProgramIcon(int size);
// A forest scene for the error window.
QPixmap TroublePicture(int width, int height);
