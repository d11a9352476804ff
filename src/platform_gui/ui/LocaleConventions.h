#pragma once
// The conventions a Qt locale writes dates, times and numbers with, for the
// program's one place that makes such texts (platform/text/LocaleTexts.h).
#include <QLocale>

#include "platform/text/LocaleTexts.h"

namespace platform::gui {

platform::texts::Conventions localeConventions(const QLocale& locale);

}  // namespace platform::gui
