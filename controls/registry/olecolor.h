#pragma once

#include <QColor>
#include <QPalette>

// Colours as hosts pass them: OLE_COLOR, 0x00BBGGRR, or a system colour index with the high
// bit set, which takes its colour from the palette.
inline QColor FromOleColor(quint32 color, const QPalette &palette = QPalette())
{
    if (color & 0x80000000u) {
        switch (color & 0xFFu) {
        case 5: // COLOR_WINDOW
            return palette.color(QPalette::Base);
        case 8: // COLOR_WINDOWTEXT
            return palette.color(QPalette::Text);
        case 13: // COLOR_HIGHLIGHT
            return palette.color(QPalette::Highlight);
        case 14: // COLOR_HIGHLIGHTTEXT
            return palette.color(QPalette::HighlightedText);
        case 15: // COLOR_BTNFACE
            return palette.color(QPalette::Button);
        case 16: // COLOR_BTNSHADOW
            return palette.color(QPalette::Dark);
        case 17: // COLOR_GRAYTEXT
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 18: // COLOR_BTNTEXT
            return palette.color(QPalette::ButtonText);
        case 20: // COLOR_BTNHIGHLIGHT
            return palette.color(QPalette::Light);
        default:
            return palette.color(QPalette::WindowText);
        }
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}


// A plain colour as its OLE_COLOR number.
inline quint32 ToOleColor(const QColor &c)
{
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}
