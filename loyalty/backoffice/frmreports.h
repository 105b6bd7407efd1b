#pragma once

#include "desk/placeholderwindow.h"

// The customer reports window. Opens empty for now.
class frmReports : public PlaceholderWindow
{
    Q_OBJECT
public:
    // The one window, created on first use.
    static frmReports *instance();
    // The window if it exists, else nullptr.
    static frmReports *existing();

private:
    frmReports();
};
