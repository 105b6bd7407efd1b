/*
 * Paints a scroll bar flat; any other control, or an option that is not a slider, goes to the
 * proxied style. The trough, both arrow boxes and the thumb are filled and edged with the
 * palette's dark colour, then arrows are drawn inset by three pixels, all inside a saved and
 * restored painter state.
 */
#include "flatscrollbarstyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

void FlatScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                            QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPalette &palette = bar->palette;
    const auto box = [&](const QRect &rect, const QBrush &fill) {
        // Zero-sized parts, such as a missing arrow box, draw nothing.
        if (rect.isEmpty())
            return;
        painter->fillRect(rect, fill);
        painter->setPen(palette.color(QPalette::Dark));
        // Shrunk by one pixel so the outline stays inside the filled rectangle.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    };

    painter->save();
    box(bar->rect, palette.light());
    const bool vertical = bar->orientation == Qt::Vertical;
    const QRect subLine = subControlRect(control, bar, SC_ScrollBarSubLine, widget);
    const QRect addLine = subControlRect(control, bar, SC_ScrollBarAddLine, widget);
    box(subLine, palette.button());
    box(addLine, palette.button());
    // No thumb when the range is empty, e.g. minimum and maximum both 0.
    if (bar->maximum > bar->minimum)
        box(subControlRect(control, bar, SC_ScrollBarSlider, widget), palette.button());

    QStyleOption arrow(*bar);
    // Only the enabled bit is kept, so the arrows never draw pressed or hovered.
    arrow.state = bar->state & State_Enabled;
    for (const auto &[rect, element] :
         {std::pair{subLine, vertical ? PE_IndicatorArrowUp : PE_IndicatorArrowLeft},
          std::pair{addLine, vertical ? PE_IndicatorArrowDown : PE_IndicatorArrowRight}}) {
        arrow.rect = rect.adjusted(3, 3, -3, -3);
        drawPrimitive(element, &arrow, painter, widget);
    }
    painter->restore();
}
