#pragma once
// The layer of the application object between the platform steps and the
// realtime monitors; it adds nothing of its own.
#include "application/program/BrimvelAppBase.h"

namespace application {

class ServiceAppLayer : public CBrimvelAppBase {
public:
    using CBrimvelAppBase::CBrimvelAppBase;
};

}  // namespace application
