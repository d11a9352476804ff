#pragma once
// The filters of _Items::Restrict and Find: conditions "[Property] op value"
// joined by AND and OR (any letter case; AND binds tighter; parentheses).
// docs/architecture.md gives the grammar. Parsing is bounded (length and
// nesting) and evaluates nothing but conditions on the item's values.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/mail/pst/PropValue.h"

namespace platform::outlookom {

class ItemFilter {
public:
    static constexpr size_t kMaxLength = 4096;
    static constexpr int kMaxDepth = 32;

    // One value of the item by tag (stored form); nothing when it has none.
    using Reader = std::function<std::optional<pst::PropValue>(ULONG tag)>;

    // E_INVALIDARG for anything outside the grammar, an unknown property or a
    // value that does not fit the property's type. Dates are read with the
    // user's short-date pattern.
    static HRESULT parse(std::u16string_view text, std::shared_ptr<const ItemFilter>& filter);

    virtual ~ItemFilter() = default;
    virtual bool matches(const Reader& read) const = 0;
};

}  // namespace platform::outlookom
