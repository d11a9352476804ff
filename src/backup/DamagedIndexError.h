#pragma once
// An index whose structure cannot be right: links or lengths beyond the end
// of the file, cyclic links, a record of an impossible shape, a file cut
// short before its root record. Storages live on shares and servers, so this
// is what a damaged or hostile index gives instead of a crash or a hang.
#include <stdexcept>

#include "platform/text/TextTranslator.h"

namespace Index {

// Its text is the user's words for the damage, in the current language.
class DamagedIndexError : public std::runtime_error {
public:
    DamagedIndexError() : std::runtime_error(platform::translateText(u"ErrIndexDamaged").toUtf8()) {}
};

}  // namespace Index
