#pragma once

#include <QString>

// One field of the laid-out sentence. Created on first use and kept for the life of the
// control, so a field keeps its value across layouts as long as its kind stays the same.
struct OHyperlink
{
    int PosX = 0;
    int PosY = 0; // top of the field's line, not shifted by scrolling
    int Width = 0;
    QString Kind; // "text", "number", "date" or "<select>;" and the option list as written
    QString Value;
};
