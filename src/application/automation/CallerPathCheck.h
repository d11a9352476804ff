#pragma once
// What a caller over the bus may name as a path: an absolute, normalised
// path, or one of the program's item paths in the very form the program
// writes it. Anything else would reach the backup list and the operations
// as an item the user never chose.
#include <QString>

namespace application {

// Why `path` is none of those, for the caller's error; empty when it is one.
// A file path holds no "|": a list is no path.
QString CallerPathProblem(const QString& path);

}  // namespace application
