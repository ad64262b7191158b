/*
 * Reads three pixel metrics from the given style, which must not be null, and lets CaptionOffsetOf
 * weigh them.
 */
#include "app/platform/Metrics.h"

#include <QStyle>

namespace korvale::app {

int StyleCaptionOffset(const QStyle* style)
{
    return CaptionOffsetOf(style->pixelMetric(QStyle::PM_TitleBarHeight),
                           style->pixelMetric(QStyle::PM_DefaultFrameWidth),
                           style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
}

}  // namespace korvale::app
