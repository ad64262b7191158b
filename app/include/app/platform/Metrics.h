// CaptionOffset: the pixel value the plot window's pick pass subtracts from the
// pointer's y, made of the system's small-caption, border and dialog-frame
// heights. Qt has no system metrics of its own: the style's title-bar and
// frame metrics stand in for them.
#pragma once

class QStyle;

namespace korvale::app {

/// smallCaption + 2 x border + 4 x dialogFrame, pixels.
constexpr int CaptionOffsetOf(int smallCaption, int border, int dialogFrame)
{
    return smallCaption + 2 * border + 4 * dialogFrame;
}

/// CaptionOffsetOf the style's title-bar height, default frame width and
/// sub-window frame width.
int StyleCaptionOffset(const QStyle* style);

}  // namespace korvale::app
