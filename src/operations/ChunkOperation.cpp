/*
 * Passes the current system time ticks to AbstractOperation for each chunk operation.
 */
#include "ChunkOperation.h"

#include "platform/time/FileTime.h"

ChunkOperation::ChunkOperation(std::shared_ptr<Device> device, const CString& profile)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()) {}
