#pragma once
// A DC handle drawn on through CDC for a while; its owner keeps it.
#include "platform_gui/gdi/CDC.h"

namespace PrettyUI::Helpers {

class BorrowedDC : public CDC {
public:
    explicit BorrowedDC(HDC dc) { Attach(dc); }
    ~BorrowedDC() override { Detach(); }
};

}  // namespace PrettyUI::Helpers
