#include "hyperwizard.h"

#include "registry/controlregistry.h"

#include <QList>

namespace {

[[maybe_unused]] const bool registered = [] {
    ControlRegistry::registerControl(QStringLiteral("OrvenControls.HyperWizard"),
                                     [](QWidget *parent) { return new HyperWizard(parent); });
    return true;
}();

// In the order they are written.
const QList<PersistedProperty> &persistedProperties()
{
    static const QList<PersistedProperty> table = {
        {"Text", QString()},
        {"Value", QString()},
        {"Pattern", QString()},
    };
    return table;
}

} // namespace

HyperWizard::HyperWizard(QWidget *parent) : QWidget(parent), m_model(new HyperWizardModel(this))
{
    connect(m_model, &HyperWizardModel::propertyChanged, this, &HyperWizard::propertyChanged);
    connect(m_model, &HyperWizardModel::repaintRequested, this, qOverload<>(&QWidget::update));
}

HyperWizard::~HyperWizard() = default;

QString HyperWizard::Text(const QString &data, const QString &pattern, bool dump)
{
    return m_model->Text(data, pattern, dump);
}

QString HyperWizard::Data(int index, const QString &newValue)
{
    return m_model->Data(index, newValue);
}

// Loading puts every value straight into place: nothing is marked changed or laid out.
void HyperWizard::ReadProperties(const PropertyBag &bag)
{
    for (const PersistedProperty &p : persistedProperties()) {
        const QString name = QString::fromLatin1(p.name);
        const QString value = bag.read(name, p.defaultValue).toString();
        if (name == u"Text")
            m_model->loadStoredText(value);
        else if (name == u"Value")
            m_model->loadValue(value);
        else if (name == u"Pattern")
            m_model->loadPattern(value);
    }
    update();
}

void HyperWizard::WriteProperties(PropertyBag &bag) const
{
    for (const PersistedProperty &p : persistedProperties()) {
        const QString name = QString::fromLatin1(p.name);
        QString value;
        if (name == u"Text")
            value = m_model->storedText();
        else if (name == u"Value")
            value = m_model->Value();
        else if (name == u"Pattern")
            value = m_model->Pattern();
        bag.write(name, value, p.defaultValue);
    }
}

void HyperWizard::InitProperties()
{
    PropertyBag defaults;
    ReadProperties(defaults);
}
