// The HTML viewer window: InitHTMLControl registers its class, DISPLAYCLASS,
// which answers the messages below.
//
// - WM_SETTEXT: replaces the source with the text and shows it at once; an
//   empty or null text clears the viewer.
// - DTM_ADDTEXTW: appends the NUL-terminated text that lParam points to;
//   wParam 0 means HTML, any other value plain text, whose '<' and '&' show as
//   they are.
// - DTM_ENDOFSOURCE: lays out the source collected so far and shows it from
//   its top. Text appended afterwards shows only after the next one.
// It owns its vertical scroll bar, scrolls with the wheel and the arrow, page,
// Home and End keys once it has the focus (a click gives it), and lays the
// document out again when its width changes.
//
// A tap on a link reaches the parent as WM_NOTIFY with code NM_HOTSPOT and an
// NMHOTSPOT; hdr.idFrom is the viewer's control identifier. target is the
// link's href as written in the document, entities decoded; it is valid only
// during the notification. The parent's result decides what follows: 0 lets
// the viewer handle the link itself (a target "#name" scrolls to the anchor
// <a name="name"> or id="name", any other target does nothing), non-zero
// means the parent has handled it.
#pragma once

#include "platform/Handheld.h"

// Registers DISPLAYCLASS for instance; registering it again is no failure.
BOOL InitHTMLControl(HINSTANCE instance);
