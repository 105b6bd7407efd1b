/*
 * Forwards the core's sentence-editor calls to the hosted control's wizard through the site,
 * returning no text when Text throws a runtime_error.
 */
#include "wizardeditor.h"

#include "controlsite.h"

#include <stdexcept>

std::optional<QString> WizardEditor::Text(const QString &data, const QString &pattern, bool dump)
{
    try {
        // Every runtime_error becomes nullopt, and the caller cannot tell which error it was;
        // other exception types reach the caller.
        return m_site->wizard()->Text(data, pattern, dump);
    } catch (const std::runtime_error &) {
        // The control raises its numbered errors as exceptions.
        return std::nullopt;
    }
}

int WizardEditor::DataCount()
{
    return m_site->wizard()->DataCount();
}

QString WizardEditor::Data(int index)
{
    return m_site->wizard()->Data(index);
}
