#pragma once
// The browser window the toolkit's dialogs show pages and fragments in: a
// window of the HTML view class ("BrimvelHtmlView"), bound to a template
// item of that class or made by Create, navigated by Navigate. The HTML view
// already is that wrapper, so the toolkit names it rather than wrapping it
// again.
#include "platform_gui/ui/CHtmlView.h"

using CIe = CHtmlView;
