#pragma once

#include "PopoverEdge.h"

#include <QRect>

namespace MenuBarPopover {

// The popover's frame for an item at `anchor` on a screen whose usable area is
// `available`: centred on the item, on the preferred side when it fits there,
// otherwise on the other, and always wholly on the screen.
QRect popoverFrame(const QRect& anchor, const QSize& size, const QRect& available, PopoverEdge preferredEdge,
                   int gap = 4);

// Where a tray that tells neither its item's place nor the pointer's has the item: at the
// right end of the panel the screen's usable area leaves room for (a bottom panel where only
// the bottom is taken, else the top bar), as a point just outside the usable area.
QRect panelCornerAnchor(const QRect& screen, const QRect& available);

} // namespace MenuBarPopover
