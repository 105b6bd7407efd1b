#pragma once

#include <QPixmap>

class ControlSite;
class QLineEdit;
class QWidget;

// Dresses windows with the program's pictures (resources ":/B1L" ... ":/HAND", ":/LOGO1").

// Gives the button Btn holds skin Style (1 white with orange ends, 2 orange) and the hand
// pointer; the pictures go in by dispatch identifier. The button then takes the middle
// picture's height.
void SkinButton(ControlSite *Btn, int Style);
// The hand pointer over Ctl: a hosted control's MouseIcon and MousePointer, set by name, when it
// has them, else the widget's cursor.
void SetHandCursor(QWidget *Ctl);
// The bitmap "LOGO" + N (only N = 1 exists).
QPixmap LoadLogo(int N);
// Makes Box take its own style sheet's hints (the password mask character) now. A box created
// inside a window that already has a style sheet reads them only at the next style change.
void ApplyStyleHints(QLineEdit *Box);
