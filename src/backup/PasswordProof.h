#pragma once
// The fixed text that a storage's password check record holds enciphered
// under the storage password. It is part of the storage format: every
// storage, whoever wrote it, is checked against this one value.
#include <string_view>

inline constexpr std::string_view kPasswordProofText = "{E2BCD56D-3AF8-4008-8EEB-1B193D1493F4}";
static_assert(kPasswordProofText.size() == 38);
