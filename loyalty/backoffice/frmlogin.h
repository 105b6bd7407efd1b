#pragma once

#include "desk/placeholderwindow.h"

// The back office's administrator login window. Opens empty for now.
class frmLogin : public PlaceholderWindow
{
    Q_OBJECT
public:
    static frmLogin *instance();
    static frmLogin *existing();

private:
    frmLogin();
};
