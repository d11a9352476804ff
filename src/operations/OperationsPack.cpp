/*
 * Runs several owned operations as one queue entry, passing the pack's sink, silent flag, report
 * and parent on to each member just before it runs. The last member supplies the type and the
 * result.
 */
#include "OperationsPack.h"

#include <stdexcept>

namespace backup {

OperationsPack::OperationsPack(std::shared_ptr<Device> device, const CString& profile, ULONGLONG created,
                               std::initializer_list<AbstractOperation*> given)
    : AbstractOperation(std::move(device), profile, created) {
    for (AbstractOperation* member : given) members.emplace_back(member);
    for (const std::unique_ptr<AbstractOperation>& member : members)
        if (!member) throw std::invalid_argument("Null pointer in 'push_back()'");
    // Without this check an empty pack would leave getOperationType and getResult with no last
    // member to ask.
    if (members.empty()) throw std::invalid_argument("[ OperationsPack ] a pack needs a member");
}

void OperationsPack::execute() {
    for (const std::unique_ptr<AbstractOperation>& member : members) {
        member->sink = sink;
        member->silent = silent;
        member->report = report;
        // A parent is passed on only when the pack has one, so otherwise a member keeps its own.
        if (parent) member->parent = parent;
        member->execute();
    }
}

void OperationsPack::abort() {
    for (auto member = members.rbegin(); member != members.rend(); ++member) (*member)->abort();
}

int OperationsPack::getOperationType() {
    return members.back()->getOperationType();
}

std::any OperationsPack::getResult() {
    return members.back()->getResult();
}

}  // namespace backup
