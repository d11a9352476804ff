#pragma once
// The layer of the application object that will own the realtime monitors
// and the change collector.
#include "ServiceAppLayer.h"

namespace application {

class RealtimeAppLayer : public ServiceAppLayer {
public:
    using ServiceAppLayer::ServiceAppLayer;
};

}  // namespace application
