#pragma once

#include "desk/placeholderwindow.h"

// The reward-rule editor. Opens empty for now.
class frmRewards : public PlaceholderWindow
{
    Q_OBJECT
public:
    // The one window, created on first use.
    static frmRewards *instance();
    // The window if it exists, else nullptr.
    static frmRewards *existing();

private:
    frmRewards();
};
