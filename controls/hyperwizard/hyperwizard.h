#pragma once

#include "hyperwizard/core/hyperwizardmodel.h"
#include "registry/propertybag.h"

#include <QString>
#include <QWidget>

// The sentence editor: a pattern with fields the user fills in place. Class identifier
// "OrvenControls.HyperWizard". The members the host calls live in the model, which hidden
// renderers may use alone; the surface does not paint the sentence yet.
class HyperWizard : public QWidget, public PersistentControl
{
    Q_OBJECT
    Q_PROPERTY(QString Pattern READ Pattern WRITE setPattern)
    Q_PROPERTY(QString Value READ Value)
    Q_PROPERTY(int DataCount READ DataCount)

public:
    explicit HyperWizard(QWidget *parent = nullptr);
    ~HyperWizard() override;

    // See HyperWizardModel: the pattern filled with data as plain text; with dump, loaded too.
    Q_INVOKABLE QString Text(const QString &data = QString(), const QString &pattern = QString(),
                             bool dump = false);
    Q_INVOKABLE QString Data(int index, const QString &newValue = QString());
    int DataCount() const { return m_model->DataCount(); }

    QString Pattern() const { return m_model->Pattern(); }
    void setPattern(const QString &pattern) { m_model->setPattern(pattern); }
    QString Value() const { return m_model->Value(); }

    HyperWizardModel &model() { return *m_model; }

    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;
    void InitProperties() override;

signals:
    // A persisted property was written and the host should save it.
    void propertyChanged(const QString &name);

private:
    HyperWizardModel *m_model;
};
