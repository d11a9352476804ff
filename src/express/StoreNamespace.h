#pragma once
// Whether the mail client's store namespace can be created.
//
// An installed mail environment (tests) answers first. Otherwise there is
// none: mail stores exist only where they are configured, and reading that
// configuration joins this function with the mail client's stores.
bool IsStoreNamespaceAvailable();
