#pragma once

#include "desk/core/sentenceeditor.h"

class ControlSite;

// A window's sentence editor as the core sees it: the hosted control's Text, DataCount and
// Data through its interface.
class WizardEditor : public SentenceEditor
{
public:
    explicit WizardEditor(ControlSite *site) : m_site(site) {}

    std::optional<QString> Text(const QString &data, const QString &pattern = QString(),
                                bool dump = false) override;
    int DataCount() override;
    QString Data(int index) override;

private:
    ControlSite *m_site;
};
