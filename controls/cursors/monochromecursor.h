#pragma once

#include <QCursor>
#include <QString>

// A cursor drawn in black, white and transparent pixels, with its hot spot kept in the PNG's
// "HotSpot" text ("x,y"). Decoded once per resource and then shared. A resource that does not
// load gives the pointing hand of the platform.
QCursor MonochromeCursor(const QString &resource);
