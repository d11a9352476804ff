#pragma once
// The HRESULT a call raised as a _com_error; S_OK when it raised none.
#include "platform/com/ComError.h"

namespace outlooktest {

template <class F>
HRESULT comErrorOf(F&& call) {
    try {
        call();
    } catch (const _com_error& error) {
        return error.Error();
    }
    return S_OK;
}

}  // namespace outlooktest
