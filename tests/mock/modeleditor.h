#pragma once

#include "desk/core/sentenceeditor.h"
#include "hyperwizard/core/controlerror.h"
#include "hyperwizard/core/hyperwizardmodel.h"

// A sentence editor for the core's tests: the control library's own pattern language, without
// a window. Tests that use it link orvctlcore.
class ModelEditor : public SentenceEditor
{
public:
    explicit ModelEditor(const QString &pattern = QString())
    {
        if (!pattern.isEmpty())
            model.loadPattern(pattern);
    }

    std::optional<QString> Text(const QString &data, const QString &pattern = QString(), bool dump = false) override
    {
        try {
            return model.Text(data, pattern, dump);
        } catch (const ControlError &) {
            return std::nullopt;
        }
    }
    int DataCount() override { return model.DataCount(); }
    QString Data(int index) override { return model.Data(index); }

    HyperWizardModel model;
};
