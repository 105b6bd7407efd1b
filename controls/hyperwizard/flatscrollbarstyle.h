#pragma once

#include <QProxyStyle>

// The look of a flat scroll bar: a plain trough, thumb and arrow boxes, each edged by one dark
// line, with no bevels. Sizes, hit-testing and everything else stay the application style's.
class FlatScrollBarStyle : public QProxyStyle
{
    Q_OBJECT

public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};
