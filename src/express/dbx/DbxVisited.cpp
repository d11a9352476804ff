/*
 * Checks each claim against the offsets met so far and the bytes left.
 */
#include "DbxVisited.h"

#include "DbxException.h"

namespace dbx_files {

void DbxVisited::claim(uint32_t offset, uint64_t length) {
    if (!offsets_.insert(offset).second) throw DbxException("Wrong object marker !");
    // claimed_ never passes fileSize_, so this subtraction cannot wrap.
    if (length > fileSize_ - claimed_) throw DbxException("Error reading from input stream !");
    claimed_ += length;
}

}  // namespace dbx_files
