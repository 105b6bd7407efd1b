#pragma once

#include <QPixmap>

class HyButton;
class QLineEdit;
class QWidget;

// Dresses windows with the program's pictures (resources ":/B1L" ... ":/HAND", ":/LOGO1").

// Gives Btn skin Style (1 white with orange ends, 2 orange) and the hand pointer. The button
// then takes the middle picture's height.
void SkinButton(HyButton *Btn, int Style);
// The hand pointer over Ctl: through its MouseIcon and MousePointer when it has them,
// else as the widget's cursor.
void SetHandCursor(QWidget *Ctl);
// The bitmap "LOGO" + N (only N = 1 exists).
QPixmap LoadLogo(int N);
// Makes Box take its own style sheet's hints (the password mask character) now. A box created
// inside a window that already has a style sheet reads them only at the next style change.
void ApplyStyleHints(QLineEdit *Box);
