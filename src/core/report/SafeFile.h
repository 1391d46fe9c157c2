// A file that appears under its name only once written whole: the report files' writer.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace pastimo {

// Writes the bytes to a new file beside the name, makes sure they are on the disk, then puts
// the file under the name in one step. Every failure (a write that stops short, a full disk, a
// size limit, a disk error at the sync, a refused rename) throws ReportError with an Italian
// message; the new file goes, and a file the name held stays byte for byte as it was. A file
// that cannot be written to (read-only) is not replaced.
void writeFileWhole(const QString &path, const QByteArray &bytes);

// Puts on the disk what the system still holds of a file, or of a folder's entries (so that a
// name just given lasts through a power loss); a path that does not open is let be.
void syncToDisk(const QString &path, bool folder);

// The steps of the writer, for tests that make one of them fail.
enum class WriteStep { Open, Write, Sync, Close, Rename };
// When set, asked before each step: a nonzero errno makes the step fail with that error.
extern std::function<int(WriteStep)> writeStepFailure;

} // namespace pastimo
