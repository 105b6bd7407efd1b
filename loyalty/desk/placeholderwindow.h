#pragma once

#include "formbase.h"

// An empty stand-in for a window that has not been built yet: it opens owned by its
// opener, says what it is, and gives the opener back when closed.
class PlaceholderWindow : public FormBase
{
    Q_OBJECT
public:
    PlaceholderWindow(const QString &objectName, const QString &heading);

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override { close(); }
};
