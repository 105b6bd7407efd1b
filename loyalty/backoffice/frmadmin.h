#pragma once

#include "desk/placeholderwindow.h"

// The back office's settings window. Opens empty for now.
class frmAdmin : public PlaceholderWindow
{
    Q_OBJECT
public:
    static frmAdmin *instance();
    static frmAdmin *existing();
    // Copies the database to a backup file the administrator chooses.
    bool Backup();
private:
    frmAdmin();
};
